#pragma once
#include "../services/Desktop.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace velmora {

class DataGrid;
class ListWindow;
struct ExportNames;
struct ReportHeading;

// The reports that need the big libraries, the print preview and the Excel workbook, and
// the season overview beside them. The program keeps them in a module of its own
// (libvelmora_reports.so), loaded at their first use, so that its start does not wait for
// those libraries; tests and benchmarks link them in.
struct ReportModule {
    // exportXlsx() of ExcelExport.h.
    void (*exportXlsx)(const DataGrid& grid, const ExportNames& names, const QString& filter,
                       const QString& path, QWidget* parent);
    // SeasonReport(grid, heading).preview().
    void (*previewSeasonReport)(const DataGrid& grid, const ReportHeading& heading);
    // A new SeasonOverview over `lots`.
    QWidget* (*newSeasonOverview)(ListWindow& lots, std::function<QString()> season,
                                  QWidget* parent);
    // Qt's print preview over the active window (QtDesktop::printPreview).
    void (*printPreview)(QPrinter& printer, const QString& name, const QString& title,
                         const Desktop::Paint& paint);
    // For the installation's check: a call into the module that calls back into the
    // program (a date in the grid's form).
    QString (*selfCheck)();
};

// The module's functions; the first call loads it. Throws Error naming the module's file
// when it cannot be loaded (an installation that lacks it, a module of another build).
const ReportModule& reportModule();
// For a program that links the reports in (tests, benchmarks): reportModule() gives
// `linked` and loads nothing.
void useReportModule(const ReportModule& linked);
QString reportModuleFileName();

} // namespace velmora

// The module's entries, looked up by name where the module is loaded: the mark of the
// build it belongs to, and its functions.
extern "C" const char* velmora_report_module_build();
extern "C" const velmora::ReportModule* velmora_report_module();
