// The shared settings reader and the velmora.ini updater: any content.
#include <services/IniFile.h>

// Each call runs on whatever bytes arrive; the results are dropped, so only a crash or a hang
// counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    velmora::iniValue(content, QStringLiteral("LogON"), QStringLiteral("IP"), QStringLiteral("-"));
    const QByteArray updated = velmora::updateIniText(
        content, "TForm1", {{"FormVersion", "0"}, {"RxSpinEditROKS_Value", "2027"}});
    // The updater's own output is read again, so text it produced also passes through the reader.
    velmora::iniValue(updated, QStringLiteral("TForm1"), QStringLiteral("FormVersion"), {});
    return 0;
}
