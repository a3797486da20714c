// The version file's second line: the build time is found in any text, quickly.
#include <services/VersionCheck.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    velmora::webBuildTime(line, QStringLiteral("velmora.exe"));
    velmora::webBuildTime(line, QString()); // a program name that is empty
    return 0;
}
