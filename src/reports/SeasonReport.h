#pragma once
#include "../widgets/DataGrid.h"

#include <QDateTime>
#include <QPageLayout>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace velmora {

class DataGrid;
class DataSet;

// What the report says of the list besides its rows.
struct ReportHeading {
    QString season;
    QString filter; // the readable filter; empty when the list is not filtered
    QDateTime printed;
};

// "Tisk sezóny": the register as it is shown, on landscape A4 pages. Each page has a
// heading (season, filter, time printed), the column titles and a foot "strana N z M";
// the visible columns keep their order and share the page width in proportion to their
// widths, numbers and dates always whole. A totals line follows the last lot: lots,
// finished lots, MNOZVU, MNOZCI and the weighted yield.
class SeasonReport {
public:
    // Takes the grid's visible columns and the rows of its data set as they stand.
    SeasonReport(const DataGrid& grid, ReportHeading heading);

    const ReportHeading& heading() const { return m_heading; }
    // Landscape A4 with 10 mm margins.
    static QPageLayout pageLayout();
    // The pages the report takes on the device as it is set up.
    int pageCount(QPagedPaintDevice& device) const;
    // Paints pages `first` to `last` (counted from 1; 0 and 0 for all) on the device.
    // Over 10,000 lots a progress dialog over `parent` can stop it; returns false then.
    // Throws Error when the device cannot be painted on.
    bool paint(QPagedPaintDevice& device, QWidget* parent, int first = 0, int last = 0) const;
    // Writes the whole report to a PDF file, or leaves the file as it was when the user
    // stops it. Throws Error naming the file when it cannot be written.
    void writePdf(const QString& path, QWidget* parent) const;

    // Shows the report in the desktop's print preview, from which it goes to a printer or,
    // where the workstation has none, to a PDF file proposed in the documents folder.
    void preview() const;

private:
    friend class ReportPages;
    const DataSet& m_rows;
    std::vector<ShownColumn> m_columns; // visible, in display order
    ReportHeading m_heading;
};

} // namespace velmora
