// The column layout file: any content is read or refused with a message, never more.
#include <services/Error.h>
#include <widgets/ColumnLayout.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        velmora::parseColumnLayout(
            QStringLiteral("velmora.slo"),
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const velmora::Error&) {
    }
    return 0;
}
