#include "TraceFile.h"

#include "Error.h"

#include <QFile>
#include <QStringEncoder>

namespace velmora {

void writeTraceFile(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    QStringEncoder toSystem(QStringConverter::System);
    const QByteArray bytes = toSystem.encode(text);
    QFile file(QStringLiteral("a.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw Error(QStringLiteral("Soubor a.txt nelze zapsat: %1").arg(file.errorString()));
}

} // namespace velmora
