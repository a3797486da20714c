#pragma once
#include <QStringList>

// Plain text files of lines as the plant's programs write them: the system's 8-bit code
// page, each line ended by CR LF, no byte-order mark.
namespace velmora {

// The lines of a file (CR LF or LF); throws Error naming the file when it cannot be read.
QStringList readLines(const QString& path);
// The lines of a file's content.
QStringList parseLines(const QByteArray& content);
// Replaces the file by the lines at once (a half-written file is never left); throws
// Error naming the file when it cannot be written.
void writeLines(const QString& path, const QStringList& lines);
// The file's content for the lines.
QByteArray linesContent(const QStringList& lines);

} // namespace velmora
