#include "TraceFile.h"

#include "TextLines.h"

namespace velmora {

void writeTraceFile(const QStringList& lines) { writeLines(QStringLiteral("a.txt"), lines); }

} // namespace velmora
