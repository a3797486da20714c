#include "SeasonReport.h"

#include "../services/Desktop.h"
#include "../services/Error.h"
#include "../services/Platform.h"
#include "../services/SafeFile.h"
#include "../widgets/DataGrid.h"
#include "../widgets/DataSet.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/WaitCursor.h"
#include "ReportPages.h"
#include "RowsProgress.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <numeric>

namespace velmora {

SeasonReport::SeasonReport(const DataGrid& grid, ReportHeading heading)
    : m_rows(grid.dataSet()), m_heading(std::move(heading)) {
    m_rows.requireOpen(QStringLiteral("není co tisknout."));
    m_columns = grid.shownColumns();
}

QPageLayout SeasonReport::pageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

int SeasonReport::pageCount(QPagedPaintDevice& device) const {
    return ReportPages(*this, device).pageCount();
}

bool SeasonReport::paint(QPagedPaintDevice& device, QWidget* parent, int first, int last) const {
    const WaitCursor wait;
    const ReportPages pages(*this, device);
    first = first > 0 ? std::min(first, pages.pageCount()) : 1;
    last = last > 0 ? std::clamp(last, first, pages.pageCount()) : pages.pageCount();
    RowsProgress progress(QStringLiteral("Tisk sezóny…"), pages.rowCount(), last - first + 1,
                          parent);
    QPainter painter;
    if (!painter.begin(&device))
        throw Error(QStringLiteral("Na zvolenou tiskárnu nebo do souboru nelze tisknout."));
    for (int page = first - 1; page < last; ++page) {
        if (!progress.carryOn(page - (first - 1)))
            return false;
        if (page > first - 1)
            device.newPage();
        pages.paintPage(painter, page);
    }
    return painter.end();
}

void SeasonReport::writePdf(const QString& path, QWidget* parent) const {
    FileReplacement file(path);
    file.open();
    bool done = false;
    {
        QPdfWriter writer(&file.device());
        writer.setPageLayout(pageLayout());
        writer.setTitle(reportTitle(m_heading.season));
        writer.setCreator(QStringLiteral("Velmora"));
        done = paint(writer, parent);
    } // the writer finishes the file as it goes
    if (done)
        file.commit(); // a cancelled report leaves what was there
}

void SeasonReport::preview() const {
    const QString name = QStringLiteral("velmora-") + m_heading.season;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayout());
    printer.setDocName(name);
    if (QPrinterInfo::availablePrinters().isEmpty()) // the print dialog offers a PDF file
        printer.setOutputFileName(platform::documentsFile(name + QStringLiteral(".pdf")));
    desktop().printPreview(
        printer, QStringLiteral("TiskSezony"), QStringLiteral("Tisk sezóny ") + m_heading.season,
        [this](QPrinter& target) {
            const bool range = target.printRange() == QPrinter::PageRange;
            reportErrors([&] {
                paint(target, QApplication::activeWindow(), range ? target.fromPage() : 0,
                      range ? target.toPage() : 0);
            });
        });
}

} // namespace velmora
