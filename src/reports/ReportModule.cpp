#include "../reports/ReportModule.h"
#include "../services/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace velmora {

namespace {
const ReportModule* module = nullptr;
} // namespace

void useReportModule(const ReportModule& linked) { module = &linked; }

// The program loads its report module beside itself (a build) or where an installation
// puts it, the first time a report is asked for.
const ReportModule& reportModule() {
    if (module)
        return *module;
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString fileName = QStringLiteral("libvelmora_reports.so");
    for (const QString& path :
         {programFolder.filePath(fileName),
          programFolder.filePath(QStringLiteral(VELMORA_MODULE_DIR_FROM_PROGRAM "/") + fileName)}) {
        if (!QFile::exists(path))
            continue;
        QLibrary library(path);
        // Every symbol now: a missing one is this message, not a crash at a report's use.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        using Entry = const ReportModule* (*)();
        if (const auto entry = reinterpret_cast<Entry>(library.resolve("velmora_report_module"))) {
            module = entry(); // the library stays loaded: nothing unloads it
            return *module;
        }
        throw Error(QStringLiteral("Sestavy nelze otevřít: modul programu %1 nelze načíst (%2). "
                                   "Nainstalujte prosím program znovu.")
                        .arg(path, library.errorString()));
    }
    throw Error(QStringLiteral("Sestavy nelze otevřít: program nenašel svůj modul %1 ve složce "
                               "%2. Nainstalujte prosím program znovu.")
                    .arg(fileName, programFolder.path()));
}

} // namespace velmora
