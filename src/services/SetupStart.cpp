#include "SetupStart.h"

#include "Error.h"
#include "Platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

Error holdError(const QString& path, const QString& reason) {
    return Error(QStringLiteral("Stažený instalační program %1 nelze otevřít ke kontrole: %2")
                     .arg(QDir::toNativeSeparators(path), reason));
}

#ifndef _WIN32

// Copies the whole file into a memory file and seals it against any change. The
// descriptor returned is read-only and stays open in programs started later, so that
// "/proc/self/fd/N" names the same sealed file there (an interpreter opens it by name).
int sealedCopy(const QString& path) {
    const int source = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        throw holdError(path, platform::systemErrorText());
    const int memory = ::memfd_create("veverizeve.exe", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0) {
        const QString reason = platform::systemErrorText();
        ::close(source);
        throw holdError(path, reason);
    }
    const auto fail = [&] {
        const QString reason = platform::systemErrorText();
        ::close(source);
        ::close(memory);
        throw holdError(path, reason);
    };
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail();
        if (got == 0)
            break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(memory, buffer + written, size_t(got - written));
            if (put < 0 && errno != EINTR)
                fail();
            written += put > 0 ? put : 0;
        }
    }
    if (::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL))
        fail();
    // A program cannot be started from a file open for writing anywhere: the writable
    // descriptor goes, a read-only one of the same sealed file stays.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(memory);
    const int held = ::open(self.constData(), O_RDONLY);
    if (held < 0)
        fail();
    ::close(source);
    ::close(memory);
    return held;
}
#endif

} // namespace

HeldSetup::HeldSetup(const QString& fetched, std::unique_ptr<QTemporaryDir> folder)
    : m_fetched(fetched), m_folder(std::move(folder)) {}

std::unique_ptr<HeldSetup> HeldSetup::hold(const QString& path,
                                           std::unique_ptr<QTemporaryDir> folder) {
    std::unique_ptr<HeldSetup> setup(new HeldSetup(path, std::move(folder)));
#ifdef _WIN32
    // Reading is shared (the start reads it); writing, renaming and deleting are denied
    // for as long as the handle is open. The handle is not inheritable.
    HANDLE handle = CreateFileW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
        FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw holdError(path, platform::systemErrorText());
    setup->m_handle = handle;
#else
    setup->m_fd = sealedCopy(path);
#endif
    return setup;
}

HeldSetup::~HeldSetup() {
#ifdef _WIN32
    if (m_handle)
        CloseHandle(m_handle);
#else
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

QByteArray HeldSetup::content() const {
    QByteArray bytes;
    char buffer[65536];
#ifdef _WIN32
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(m_handle, start, nullptr, FILE_BEGIN))
        throw holdError(m_fetched, platform::systemErrorText());
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(m_handle, buffer, sizeof buffer, &got, nullptr))
            throw holdError(m_fetched, platform::systemErrorText());
        if (got == 0)
            break;
        bytes.append(buffer, qsizetype(got));
    }
#else
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(m_fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw holdError(m_fetched, platform::systemErrorText());
        if (got == 0)
            break;
        bytes.append(buffer, got);
        at += got;
    }
#endif
    return bytes;
}

QString HeldSetup::startPath() const {
#ifdef _WIN32
    return QDir::toNativeSeparators(m_fetched);
#else
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
#endif
}

#ifdef _WIN32
bool startProgramAlone(const QString& program, const QString& arguments) {
    std::wstring commandLine = L"\"" + QDir::toNativeSeparators(program).toStdWString() + L"\"";
    if (!arguments.isEmpty())
        commandLine += L" " + arguments.toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(program).utf16()),
                        commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}
#endif

} // namespace velmora
