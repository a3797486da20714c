#include "Error.h"

#include <QDir>

namespace velmora {

Error fileWriteError(const QString& path, const QString& reason) {
    return Error(
        QStringLiteral("Soubor %1 nelze zapsat: %2").arg(QDir::toNativeSeparators(path), reason));
}

Error fileReadError(const QString& path, const QString& reason) {
    return Error(
        QStringLiteral("Soubor %1 nelze přečíst: %2").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace velmora
