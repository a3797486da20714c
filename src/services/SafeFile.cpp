#include "SafeFile.h"

#include "Error.h"
#include "Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

using platform::systemErrorText;

const QString linkRefusal =
    QStringLiteral("je to symbolický odkaz na jiný soubor; program přes odkazy nezapisuje");
const QString protectedRefusal = QStringLiteral("soubor je chráněn proti zápisu");

#ifdef _WIN32
const wchar_t* nativePath(const QString& path, std::wstring& keep) {
    keep = QDir::toNativeSeparators(path).toStdWString();
    return keep.c_str();
}
// A link or a junction, which leads elsewhere. Other reparse points (a OneDrive file, a
// deduplicated one) are the file itself.
bool leadsElsewhere(const QString& path) {
    std::wstring keep;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(nativePath(path, keep), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           IsReparseTagNameSurrogate(found.dwReserved0);
}
// Writes what Windows holds of the file to the disk; any handle of the file will do, and
// another program's (an indexer's) is no reason to fail. The error where it fails.
DWORD flushToDisk(const QString& path) {
    std::wstring keep;
    const HANDLE file = CreateFileW(nativePath(path, keep), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    const DWORD error = FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    return error;
}
#endif

// -1 until read.
std::atomic<int> creationMask{-1};

} // namespace

void rememberFileCreationMask() {
#ifndef _WIN32
    if (creationMask.load() >= 0)
        return;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    creationMask = int(mask);
#endif
}

QFileDevice::Permissions newFilePermissions() {
#ifdef _WIN32
    // Windows keeps only "read-only" of these; access is the folder's to grant.
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
           QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
#else
    // A program that did not read the mask at its start gets the cautious default.
    const int mask = creationMask.load();
    const mode_t mode = 0666 & ~mode_t(mask >= 0 ? mask : 077);
    QFileDevice::Permissions permissions;
    if (mode & 0400)
        permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200)
        permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0040)
        permissions |= QFileDevice::ReadGroup;
    if (mode & 0020)
        permissions |= QFileDevice::WriteGroup;
    if (mode & 0004)
        permissions |= QFileDevice::ReadOther;
    if (mode & 0002)
        permissions |= QFileDevice::WriteOther;
    return permissions;
#endif
}

void refuseUnsafeTarget(const QString& path) {
#ifdef _WIN32
    std::wstring keep;
    const DWORD attributes = GetFileAttributesW(nativePath(path, keep));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return; // nothing there yet, or a folder that cannot be read: the write tells
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && leadsElsewhere(path))
        throw fileWriteError(path, linkRefusal);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_READONLY))
        throw fileWriteError(path, protectedRefusal);
#else
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return; // nothing there yet
    if (S_ISLNK(status.st_mode))
        throw fileWriteError(path, linkRefusal);
    if (S_ISDIR(status.st_mode))
        return; // a folder fails as the write does
    // access() lets an administrator write anything: the owner's mark counts as well.
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0 || !(status.st_mode & S_IWUSR))
        throw fileWriteError(path, protectedRefusal);
#endif
}

void placeFile(const QString& from, const QString& to) {
#ifdef _WIN32
    // Windows' rename() refuses a target that exists; this replaces it in one step. A
    // target another program has open for a moment (a virus scanner, a second copy of this
    // one reading velmora.ini) is waited for, a second at most.
    std::wstring fromKeep, toKeep;
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(nativePath(from, fromKeep), nativePath(to, toKeep),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        const DWORD error = GetLastError();
        if (attempt == 10 || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED))
            throw fileWriteError(to, systemErrorText(error));
        Sleep(100);
    }
#else
    // rename() replaces a link that is there, never its target.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw fileWriteError(to, systemErrorText());
#endif
}

FileReplacement::FileReplacement(QString path) : m_path(std::move(path)) {}

FileReplacement::~FileReplacement() {
    if (!m_placed && !m_file.fileName().isEmpty()) {
        m_file.close();
        m_file.remove();
    }
}

void FileReplacement::open() {
    refuseUnsafeTarget(m_path);
    // Made anew under a name of its own (never an existing file nor a link, which an
    // exclusive creation does not follow), for the user alone until it is finished.
    const QFileInfo target(m_path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_file.setFileName(
            target.dir().filePath(u'.' + target.fileName() + u'.' +
                                  QString::number(QRandomGenerator::global()->generate(), 36)));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return;
        if (!QFile::exists(m_file.fileName()))
            break; // not a name taken: the folder refuses
    }
    const QString reason = m_file.errorString();
    m_file.setFileName({});
    throw fileWriteError(m_path, reason);
}

void FileReplacement::write(const QByteArray& bytes) {
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        throw fileWriteError(m_path, m_file.errorString());
}

void FileReplacement::commit() {
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        throw fileWriteError(m_path, m_file.errorString());
#ifndef _WIN32
    // On the disk before it takes the old file's place: a crash leaves one or the other.
    if (::fsync(m_file.handle()) != 0)
        throw fileWriteError(m_path, systemErrorText());
#endif
    refuseUnsafeTarget(m_path);
    m_file.setPermissions(QFile::exists(m_path) ? QFile::permissions(m_path)
                                                : newFilePermissions());
    m_file.close(); // Windows moves no open file
    if (m_file.error() != QFileDevice::NoError)
        throw fileWriteError(m_path, m_file.errorString());
#ifdef _WIN32
    // On the disk before it takes the old file's place: a crash leaves one or the other.
    if (const DWORD error = flushToDisk(m_file.fileName()); error != ERROR_SUCCESS)
        throw fileWriteError(m_path, systemErrorText(error));
#endif
    placeFile(m_file.fileName(), m_path); // what fails here is removed with the replacement
    m_placed = true;
}

void overwriteFile(const QString& path, const QByteArray& bytes) {
#ifdef _WIN32
    std::wstring keep;
    // Opened as the name is, a link itself rather than what it points at.
    const HANDLE file =
        CreateFileW(nativePath(path, keep), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw fileWriteError(path, systemErrorText());
    BY_HANDLE_FILE_INFORMATION information{};
    QString refusal;
    if (!GetFileInformationByHandle(file, &information))
        refusal = systemErrorText();
    else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && leadsElsewhere(path))
        refusal = linkRefusal;
    else if (GetFileType(file) != FILE_TYPE_DISK)
        refusal = QStringLiteral("není to obyčejný soubor");
    DWORD written = 0;
    if (refusal.isEmpty() &&
        (!SetEndOfFile(file) ||
         !WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) ||
         written != DWORD(bytes.size())))
        refusal = systemErrorText();
    if (!CloseHandle(file) && refusal.isEmpty())
        refusal = systemErrorText();
    if (!refusal.isEmpty())
        throw fileWriteError(path, refusal);
#else
    // Not blocking: a pipe put in the file's place would wait for a reader for ever.
    const int file = ::open(QFile::encodeName(path).constData(),
                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (file < 0)
        throw fileWriteError(path, errno == ELOOP ? linkRefusal : systemErrorText());
    struct stat status {};
    QString refusal;
    if (::fstat(file, &status) != 0)
        refusal = systemErrorText();
    else if (!S_ISREG(status.st_mode))
        refusal = QStringLiteral("není to obyčejný soubor");
    else if (!(status.st_mode & S_IWUSR)) // as refuseUnsafeTarget, for an administrator too
        refusal = protectedRefusal;
    else if (::ftruncate(file, 0) != 0)
        refusal = systemErrorText();
    for (qsizetype done = 0; refusal.isEmpty() && done < bytes.size();) {
        const ssize_t wrote = ::write(file, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            refusal = systemErrorText(wrote < 0 ? errno : ENOSPC);
        else
            done += wrote;
    }
    // A network share may report its failure only here.
    if (::close(file) != 0 && refusal.isEmpty())
        refusal = systemErrorText();
    if (!refusal.isEmpty())
        throw fileWriteError(path, refusal);
#endif
}

} // namespace velmora
