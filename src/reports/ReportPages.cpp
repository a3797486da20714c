#include "ReportPages.h"

#include "../services/SqlValues.h"
#include "../widgets/DataSet.h"
#include "../widgets/Formats.h"
#include "ColumnFit.h"
#include "SeasonReport.h"
#include "SeasonTotals.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <numeric>

namespace velmora {
namespace {

// Body text sizes in points, the largest first: the first whose columns fit is taken.
constexpr double bodySizes[] = {7.0, 6.5, 6.0, 5.5};
constexpr int filterLines = 3; // at most; a longer filter ends in "…"
constexpr int totalsSlots = 3; // rows the totals take after the last lot

QFont reportFont(double points, bool bold = false) {
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The length a value takes when shown, without building its text.
qsizetype shownLength(const db::ResultSet& rows, int record, int column) {
    if (rows.isNull(record, column))
        return 0;
    const db::FieldInfo& info = rows.field(column);
    if (info.type == db::FieldType::Date)
        return 10;
    if (info.type == db::FieldType::DateTime)
        return 19;
    return qsizetype(info.numeric ? withoutTrailingZeros(rows.raw(record, column)).size()
                                  : rows.raw(record, column).size());
}

QString totalsLine(const LotTotals& totals) {
    const QLocale locale;
    const std::optional<qint64> yield = totals.yieldHundredths();
    return QStringLiteral("Celkem partií: %1, ukončených: %2   do velmrora: %3 kg   "
                          "čistého: %4 kg   výnos: %5")
        .arg(locale.toString(totals.lots), locale.toString(totals.finished),
             displayAmount(totals.intake), displayAmount(totals.clean),
             yield ? displayAmount(*yield * 100) + QStringLiteral(" %") : QStringLiteral("–"));
}

} // namespace

QString reportTitle(const QString& season) {
    return QStringLiteral("Evidence čištění – sezóna ") + season;
}

int ReportPages::rowCount() const { return m_report.m_rows.rowCount(); }

ReportPages::ReportPages(const SeasonReport& report, QPaintDevice& device)
    : m_report(report), m_device(device), m_dpi(device.logicalDpiY()), m_width(device.width()),
      m_height(device.height()), m_titleFont(reportFont(11, true)), m_headFont(reportFont(8)),
      m_footFont(reportFont(7)) {
    const db::ResultSet& rows = report.m_rows.records();
    LotTotaller totaller(rows);
    for (int row = 0; row < report.m_rows.rowCount(); ++row)
        totaller.add(report.m_rows.record(row));
    m_totalsText = totalsLine(totaller.totals());
    layOutHeading();
    layOutColumns();

    m_rowHeight = QFontMetricsF(m_bodyFont, &device).height() * 1.35;
    m_columnTitlesTop = m_titleHeight + pt(2) + m_filterHeight + pt(6);
    m_bodyTop = m_columnTitlesTop + m_rowHeight;
    m_footTop = m_height - QFontMetricsF(m_footFont, &device).height() - pt(4);
    m_rowsPerPage = std::max(totalsSlots, int((m_footTop - m_bodyTop) / m_rowHeight));
    m_pages = (rowCount() + totalsSlots + m_rowsPerPage - 1) / m_rowsPerPage;
}

void ReportPages::layOutHeading() {
    m_titleHeight = QFontMetricsF(m_titleFont, &m_device).height();
    const QFontMetricsF metrics(m_headFont, &m_device);
    const QString filter = m_report.m_heading.filter.trimmed();
    m_filterText =
        filter.isEmpty() ? QStringLiteral("Filtr: žádný") : QStringLiteral("Filtr: ") + filter;
    const auto heightOf = [&](const QString& text) {
        return metrics.boundingRect(QRectF(0, 0, m_width, 1e9), Qt::TextWordWrap, text).height();
    };
    const double most = metrics.lineSpacing() * filterLines + 1;
    if (heightOf(m_filterText) > most) {
        qsizetype low = 0, high = m_filterText.size(); // the longest start that fits
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (heightOf(m_filterText.left(middle) + u'…') <= most)
                low = middle;
            else
                high = middle - 1;
        }
        m_filterText = m_filterText.left(low) + u'…';
    }
    m_filterHeight = heightOf(m_filterText);
}

void ReportPages::layOutColumns() {
    const DataSet& list = m_report.m_rows;
    const db::ResultSet& rows = list.records();
    for (const auto& [column, recordColumn] : m_report.m_columns) {
        PrintedColumn printed;
        printed.title = column.caption();
        printed.titleAlignment = column.titleAlignment;
        printed.designed = column.width;
        printed.field = recordColumn;
        if (printed.field >= 0) {
            const db::FieldInfo& info = rows.field(printed.field);
            printed.whole = info.numeric || info.type != db::FieldType::Other;
            printed.alignment = column.cellAlignment(info.numeric);
            for (int row = 0; row < list.rowCount(); ++row) {
                const int record = list.record(row);
                const qsizetype length = shownLength(rows, record, printed.field);
                if (length > printed.widestLength)
                    printed.widest = record, printed.widestLength = length;
            }
        } else {
            printed.alignment = column.cellAlignment(false);
        }
        m_columns.push_back(printed);
    }

    // The largest body size at which every number and date fits whole.
    std::vector<double> designed, minimum;
    for (const double size : bodySizes) {
        m_bodyFont = reportFont(size);
        m_boldFont = reportFont(size, true);
        const QFontMetricsF body(m_bodyFont, &m_device), bold(m_boldFont, &m_device);
        // Both margins of a cell, and a hair more so that a text exactly as wide as its
        // room is not cut for a rounding.
        const double padding = 2 * pt(2) + pt(0.5), digit = body.horizontalAdvance(u'0');
        designed.clear();
        minimum.clear();
        for (const PrintedColumn& column : m_columns) {
            const double title = bold.horizontalAdvance(column.title);
            double value = 0;
            if (column.widest >= 0)
                value = body.horizontalAdvance(displayValue(rows, column.widest, column.field));
            if (column.whole)
                value = std::max(value, digit * double(column.widestLength));
            // Codes (a lot, a grower's number) stay whole; only longer texts such as names
            // are cut, and never below what still tells one from another.
            const double cutFrom = 14 * digit;
            designed.push_back(column.designed);
            minimum.push_back(padding + (column.whole ? std::max(value, title)
                                                      : std::min(std::max(value, title), cutFrom)));
        }
        if (std::accumulate(minimum.begin(), minimum.end(), 0.0) <= m_width)
            break;
    }
    const std::vector<double> widths = fitColumnWidths(designed, minimum, m_width);
    double x = 0;
    for (size_t index = 0; index < m_columns.size(); ++index) {
        m_columns[index].x = x;
        m_columns[index].width = widths[index];
        x += widths[index];
    }
}

void ReportPages::paintPage(QPainter& painter, int page) const {
    paintHeading(painter, page);
    const int first = page * m_rowsPerPage;
    const int end = std::min(rowCount(), first + m_rowsPerPage);
    for (int row = first; row < end; ++row)
        paintRow(painter, row, m_bodyTop + (row - first) * m_rowHeight);
    // The totals may have a page of their own, when the last lots leave too little room.
    if (page == m_pages - 1)
        paintTotals(painter, m_bodyTop + std::max(0, end - first) * m_rowHeight);
}

void ReportPages::paintHeading(QPainter& painter, int page) const {
    const ReportHeading& heading = m_report.m_heading;
    painter.setPen(Qt::black);
    painter.setFont(m_titleFont);
    const QRectF title(0, 0, m_width, m_titleHeight);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, reportTitle(heading.season));
    painter.setFont(m_headFont);
    painter.drawText(title, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("vytištěno ") + displayDate(heading.printed.date()) +
                         heading.printed.toString(QStringLiteral(" H:mm")));
    painter.drawText(QRectF(0, m_titleHeight + pt(2), m_width, m_filterHeight),
                     Qt::AlignLeft | Qt::TextWordWrap, m_filterText);

    painter.fillRect(QRectF(0, m_columnTitlesTop, m_width, m_rowHeight), QColor(224, 224, 224));
    painter.setFont(m_boldFont);
    const QFontMetricsF bold(m_boldFont, &m_device);
    for (const PrintedColumn& column : m_columns)
        paintText(painter, bold, column, m_columnTitlesTop, column.title, column.titleAlignment,
                  true);
    painter.setPen(QPen(QColor(120, 120, 120), pt(0.5)));
    painter.drawLine(QPointF(0, m_bodyTop), QPointF(m_width, m_bodyTop));

    painter.setPen(Qt::black);
    painter.setFont(m_footFont);
    const QRectF foot(0, m_footTop + pt(4), m_width, m_height - m_footTop - pt(4));
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Velmora – evidence čištění, sezóna ") + heading.season);
    painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("strana %1 z %2").arg(page + 1).arg(m_pages));
}

void ReportPages::paintRow(QPainter& painter, int row, double top) const {
    if (row % 2 == 1) // shaded every other row, so the eye keeps to its line
        painter.fillRect(QRectF(0, top, m_width, m_rowHeight), QColor(242, 242, 242));
    painter.setFont(m_bodyFont);
    const QFontMetricsF body(m_bodyFont, &m_device);
    const db::ResultSet& rows = m_report.m_rows.records();
    const int record = m_report.m_rows.record(row);
    for (const PrintedColumn& column : m_columns)
        if (column.field >= 0)
            paintText(painter, body, column, top, displayValue(rows, record, column.field),
                      column.alignment, !column.whole);
}

void ReportPages::paintTotals(QPainter& painter, double top) const {
    const double line = top + m_rowHeight * 0.4;
    painter.setPen(QPen(QColor(120, 120, 120), pt(0.5)));
    painter.drawLine(QPointF(0, line), QPointF(m_width, line));
    painter.setPen(Qt::black);
    painter.setFont(reportFont(m_bodyFont.pointSizeF() + 1, true));
    painter.drawText(QRectF(0, line, m_width, m_rowHeight * 1.3), Qt::AlignLeft | Qt::AlignVCenter,
                     m_totalsText);
    painter.setFont(m_footFont);
    painter.drawText(QRectF(0, line + m_rowHeight * 1.3, m_width, m_rowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Výnos je průměr výnosů ukončených partií vážený sumou PP."));
}

void ReportPages::paintText(QPainter& painter, const QFontMetricsF& metrics,
                            const PrintedColumn& column, double top, const QString& text,
                            Qt::Alignment alignment, bool cut) const {
    if (text.isEmpty())
        return;
    const double padding = pt(2);
    const double room = column.width - 2 * padding;
    QString shown = text;
    double width = metrics.horizontalAdvance(shown);
    if (cut && width > room) {
        shown = metrics.elidedText(text, Qt::ElideRight, room);
        width = metrics.horizontalAdvance(shown);
    }
    double x = column.x + padding;
    if (alignment & Qt::AlignRight)
        x = column.x + column.width - padding - width;
    else if (alignment & Qt::AlignHCenter)
        x = column.x + (column.width - width) / 2;
    const double baseline = top + (m_rowHeight + metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(x, baseline), shown);
}

} // namespace velmora
