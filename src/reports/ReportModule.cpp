#include "ReportModule.h"

#include "../services/Error.h"
#include "../widgets/WaitCursor.h"
#include "velmora_build.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <optional>

namespace velmora {
namespace {

const ReportModule* module = nullptr;

// The module beside the program (a build, and every Windows installation), then where an
// installation on Linux puts it. Never a folder of the search path: a module of that name
// elsewhere is not the program's.
QStringList moduleCandidates() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    QStringList candidates{
        QDir::toNativeSeparators(programFolder.filePath(reportModuleFileName()))};
#ifndef _WIN32
    candidates << QDir::cleanPath(programFolder.filePath(
        QStringLiteral(VELMORA_MODULE_DIR_FROM_PROGRAM "/") + reportModuleFileName()));
#endif
    return candidates;
}

QString refusal(const QString& reason) {
    return QStringLiteral("Sestavy nelze otevřít: %1 Nainstalujte prosím program znovu.")
        .arg(reason);
}

} // namespace

QString reportModuleFileName() {
#ifdef _WIN32
    return QStringLiteral("velmora_reports.dll");
#else
    return QStringLiteral("libvelmora_reports.so");
#endif
}

void useReportModule(const ReportModule& linked) { module = &linked; }

const ReportModule& reportModule() {
    if (module)
        return *module;
    // Its libraries take a moment to load at the first report (no cursor without windows:
    // the installation's check).
    std::optional<WaitCursor> wait;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        wait.emplace();
    const QStringList candidates = moduleCandidates();
    for (const QString& path : candidates) {
        if (!QFile::exists(path))
            continue;
        QLibrary library(path);
        // Every symbol now: a missing one is this message, not a crash at a report's use.
        // Kept loaded to the end: the windows it made may outlive the library object.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
        using Mark = const char* (*)();
        const auto mark = reinterpret_cast<Mark>(library.resolve("velmora_report_module_build"));
        if (!mark)
            throw Error(refusal(QStringLiteral("modul programu %1 nelze načíst (%2).")
                                    .arg(path, library.errorString())));
        // A module of another build (an update that brought one file of the two) would
        // misread the program's data: it is refused, not used.
        if (qstrcmp(mark(), VELMORA_BUILD_MARK) != 0)
            throw Error(refusal(
                QStringLiteral("modul programu %1 patří k jinému sestavení "
                               "programu (%2, program %3).")
                    .arg(path, QString::fromLatin1(mark()), QStringLiteral(VELMORA_BUILD_MARK))));
        using Entry = const ReportModule* (*)();
        module = reinterpret_cast<Entry>(library.resolve("velmora_report_module"))();
        return *module;
    }
    throw Error(refusal(QStringLiteral("program nenašel svůj modul %1 (hledal %2).")
                            .arg(reportModuleFileName(), candidates.join(QStringLiteral(", ")))));
}

} // namespace velmora
