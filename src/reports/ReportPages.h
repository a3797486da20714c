#pragma once
#include <QFont>
#include <QString>
#include <vector>

class QFontMetricsF;
class QPaintDevice;
class QPainter;

namespace velmora {

class SeasonReport;

// One column of the report as it is laid out on the page.
struct PrintedColumn {
    QString title;
    Qt::Alignment titleAlignment;
    Qt::Alignment alignment;
    int field = -1;     // result column; -1 when the list has no such field
    bool whole = false; // numbers and dates are never cut
    int widest = -1;    // record with the longest value, -1 when none
    qsizetype widestLength = 0;
    double designed = 0; // the grid's width
    double x = 0, width = 0;
};

// "Evidence čištění – sezóna N": the report's title, also the PDF's.
QString reportTitle(const QString& season);

// How the report falls into pages on one device, and the painting of each page.
class ReportPages {
public:
    ReportPages(const SeasonReport& report, QPaintDevice& device);
    int pageCount() const { return m_pages; }
    int rowCount() const;
    void paintPage(QPainter& painter, int page) const;

private:
    double pt(double points) const { return points * m_dpi / 72.0; }
    void layOutHeading();
    void layOutColumns();
    void paintHeading(QPainter& painter, int page) const;
    void paintRow(QPainter& painter, int row, double top) const;
    void paintTotals(QPainter& painter, double top) const;
    void paintText(QPainter& painter, const QFontMetricsF& metrics, const PrintedColumn& column,
                   double top, const QString& text, Qt::Alignment alignment, bool cut) const;

    const SeasonReport& m_report;
    QPaintDevice& m_device;
    double m_dpi, m_width, m_height;
    QFont m_titleFont, m_headFont, m_bodyFont, m_boldFont, m_footFont;
    std::vector<PrintedColumn> m_columns;
    QString m_filterText, m_totalsText;
    double m_titleHeight = 0, m_filterHeight = 0, m_rowHeight = 0;
    double m_columnTitlesTop = 0, m_bodyTop = 0, m_footTop = 0;
    int m_rowsPerPage = 1, m_pages = 1;
};

} // namespace velmora
