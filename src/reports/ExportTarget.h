#pragma once
#include <QString>

namespace velmora {

// Refuses, with an Error naming the file, an export onto a file that is there and
// write-protected: its owner may not write it, or this login may not. Both exports ask
// first, so that a protected file stays as it is, for an administrator too.
void refuseWriteProtected(const QString& path);

} // namespace velmora
