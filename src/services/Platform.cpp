#include "Platform.h"

#include <QDir>
#include <QStandardPaths>

#include <QCoreApplication>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace velmora::platform {

QString environmentValue(const char* name) { return qEnvironmentVariable(name); }

QString userName() {
    if (qEnvironmentVariableIsSet("USERNAME"))
        return environmentValue("USERNAME");
#ifdef _WIN32
    wchar_t name[256 + 1] = {};
    DWORD size = DWORD(std::size(name));
    if (GetUserNameW(name, &size))
        return QString::fromWCharArray(name);
    return {};
#else
    if (const passwd* entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return environmentValue("USER");
#endif
}

QString computerName() {
    if (qEnvironmentVariableIsSet("COMPUTERNAME"))
        return environmentValue("COMPUTERNAME");
#ifdef _WIN32
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = DWORD(std::size(name));
    if (GetComputerNameW(name, &size))
        return QString::fromWCharArray(name);
#endif
    return QSysInfo::machineHostName();
}

std::optional<std::array<std::uint16_t, 4>> programFileVersion() {
#ifdef _WIN32
    // The version resource the build puts into the program file (src/app/velmora.rc.in),
    // as Explorer shows it.
    const std::wstring path = QDir::toNativeSeparators(programFilePath()).toStdWString();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
        length < sizeof *info || info->dwSignature != 0xFEEF04BD)
        return std::nullopt;
    return std::array<std::uint16_t, 4>{
        HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
        LOWORD(info->dwFileVersionLS)};
#else
    return std::nullopt; // ELF files carry no version; the build's own numbers stand
#endif
}

QString programFilePath() { return QCoreApplication::applicationFilePath(); }

QString systemErrorText(unsigned long code) {
#ifdef _WIN32
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString message = length ? QString::fromWCharArray(text, int(length)).trimmed()
                                   : QStringLiteral("chyba %1").arg(code);
    LocalFree(text);
    return message;
#else
    return QString::fromLocal8Bit(std::strerror(int(code)));
#endif
}

QString systemErrorText() {
#ifdef _WIN32
    return systemErrorText(GetLastError());
#else
    return systemErrorText(static_cast<unsigned long>(errno));
#endif
}

QString documentsFile(const QString& name) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
}

} // namespace velmora::platform
