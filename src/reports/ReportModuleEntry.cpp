#include "../widgets/Formats.h"
#include "ExcelExport.h"
#include "PrintPreview.h"
#include "ReportModule.h"
#include "SeasonOverview.h"
#include "SeasonReport.h"
#include "velmora_build.h"

namespace {

using namespace velmora;

void previewSeasonReport(const DataGrid& grid, const ReportHeading& heading) {
    SeasonReport(grid, heading).preview();
}

QWidget* newSeasonOverview(ListWindow& lots, std::function<QString()> season, QWidget* parent) {
    return new SeasonOverview(lots, std::move(season), parent);
}

QString selfCheck() { return displayDate(QDate(2025, 9, 15)); }

} // namespace

const char* velmora_report_module_build() { return VELMORA_BUILD_MARK; }

const velmora::ReportModule* velmora_report_module() {
    static const ReportModule module{&exportXlsx, &previewSeasonReport, &newSeasonOverview,
                                     &showPrintPreview, &selfCheck};
    return &module;
}
