#include "ExportTarget.h"

#include "../services/Error.h"

#include <QFileInfo>

namespace velmora {

void refuseWriteProtected(const QString& path) {
    const QFileInfo target(path);
    if (!target.exists() || target.isDir())
        return; // a folder fails as the write does
    // access() lets an administrator write anything: the owner's mark counts as well.
    if (!target.isWritable() || !(target.permissions() & QFileDevice::WriteOwner))
        throw fileWriteError(path, QStringLiteral("soubor je chráněn proti zápisu"));
}

} // namespace velmora
