#pragma once
#include <QStringList>

namespace velmora {

// Writes the last composed statement to "a.txt" in the working directory, replacing it:
// each line followed by CR LF, in the system's 8-bit code page, without a byte-order mark.
// Throws Error when the file cannot be written.
void writeTraceFile(const QStringList& lines);

} // namespace velmora
