#pragma once
// How the program writes its files (settings, traces, exports, layouts, histories) so that
// none of them can be turned against the user: nothing is written through a symbolic link
// (someone who can write the folder could point one at any file of the user's), a file the
// user may not write is not replaced, and a file that must survive a full disk or a crash
// is written beside its target and put in its place whole.
#include <QFile>
#include <QFileDevice>
#include <QString>

namespace velmora {

// The process's file-creation mask, read once while the program starts, before any other
// thread runs: reading it means setting it, which another thread's new file would meet.
void rememberFileCreationMask();
// What a new file of the user gets: read and write as that mask allows.
QFileDevice::Permissions newFilePermissions();

// Throws an Error naming the file when `path` is a symbolic link (on Windows any reparse
// point), or a file there that the user may not write (its owner's mark counts too, since
// an administrator may write anything).
void refuseUnsafeTarget(const QString& path);

// Puts the finished file `from` in the place of `to` in one step, replacing what is there
// (a link there is replaced, never followed).
void placeFile(const QString& from, const QString& to);

// A file written beside its target and put in its place whole by commit(): a full disk or
// a crash leaves the old file. Refuses an unsafe target (see refuseUnsafeTarget) when
// opened and again when put in place. Each write() is flushed, so that a short write at a
// full disk shows at once.
class FileReplacement {
public:
    explicit FileReplacement(QString path);
    ~FileReplacement(); // a file not committed is removed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Throws an Error naming the target where it may not or cannot be written.
    void open();
    QIODevice& device() { return m_file; }
    void write(const QByteArray& bytes);
    // Throws an Error naming the target where the file could not be finished or placed.
    void commit();

private:
    QString m_path;
    // Not a QTemporaryFile: on Windows it keeps its handle after close(), and an open file
    // can be neither flushed through another handle nor moved.
    QFile m_file;
    bool m_placed = false;
};

// Writes `bytes` over the file `path` in place (created when missing), without following a
// link and only into a plain file. For the trace file, rewritten before every statement:
// a durable replacement would cost more than the statement.
void overwriteFile(const QString& path, const QByteArray& bytes);

} // namespace velmora
