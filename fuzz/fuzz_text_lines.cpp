// The filter history files and the version file: lines of any content; written back, they
// read as the same lines.
#include <services/TextLines.h>

#include <QStringEncoder>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList lines =
        velmora::parseLines(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    if (velmora::parseLines(QStringEncoder(QStringConverter::System).encode(text)) != lines)
        std::abort();
    return 0;
}
