#include "TraceFile.h"

#include "SafeFile.h"
#include "TextLines.h"

namespace velmora {

// Written before every statement the user's commands send: a plain overwrite, not the
// durable replacement of the files the user keeps. Waiting for the disk to confirm it
// (a save's sync) cost more than the statement itself on a busy disk, and the file only
// ever shows the last statement.
void writeTraceFile(const QStringList& lines) {
    overwriteFile(QStringLiteral("a.txt"), linesContent(lines));
}

} // namespace velmora
