#include "Platform.h"

#include <QDir>
#include <QStandardPaths>

#include <QCoreApplication>
#include <QSysInfo>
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

QString documentsFile(const QString& name) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
}

} // namespace velmora::platform
