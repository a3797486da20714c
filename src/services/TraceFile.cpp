#include "TraceFile.h"

#include "Error.h"
#include "TextLines.h"

#include <QFile>

namespace velmora {

// Written before every statement the user's commands send: a plain overwrite, not the
// durable replacement of the files the user keeps. Waiting for the disk to confirm it
// (a save's sync) cost more than the statement itself on a busy disk, and the file only
// ever shows the last statement.
void writeTraceFile(const QStringList& lines) {
    const QString path = QStringLiteral("a.txt");
    const QByteArray bytes = linesContent(lines);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw fileWriteError(path, file.errorString());
    file.close(); // a network share may report its failure only here
    if (file.error() != QFileDevice::NoError)
        throw fileWriteError(path, file.errorString());
}

} // namespace velmora
