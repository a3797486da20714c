#include "YieldChart.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr int tickLength = 4;
constexpr int labelPadding = 4;

// The smallest step k for which k spaces of `spacing` hold `needed` pixels.
int stepFor(double spacing, double needed, int count) {
    if (!(spacing > 0))
        return std::max(count, 1);
    return int(std::clamp(std::ceil(needed / spacing), 1.0, double(std::max(count, 1))));
}

} // namespace

PercentAxis percentAxis(const QList<YieldBar>& bars) {
    constexpr double beyondReason = 10000;
    double highest = 100;
    for (const YieldBar& bar : bars)
        if (std::isfinite(bar.value))
            highest = std::max(highest, bar.value);
    const int tens = int(std::ceil(std::min(highest, beyondReason) / 10));
    return {tens * 10.0, tens + 1};
}

QString yieldLabel(double value, const QLocale& locale) { return locale.toString(value, 'g', 4); }

QString tickLabel(double value, const QLocale& locale) { return locale.toString(value, 'f', 0); }

QString yieldDescription(const QString& title, const QList<YieldBar>& bars, const QLocale& locale) {
    QStringList figures;
    for (const YieldBar& bar : bars)
        figures << bar.name + QLatin1Char(' ') + yieldLabel(bar.value, locale) +
                       QStringLiteral(" %");
    return figures.isEmpty() ? title
                             : title + QStringLiteral(": ") + figures.join(QStringLiteral("; "));
}

ChartGeometry chartGeometry(QSize size, const ChartMetrics& metrics, int barCount,
                            const PercentAxis& axis) {
    ChartGeometry geometry;
    const int width = std::max(size.width(), 0);
    const int height = std::max(size.height(), 0);
    const int margin = std::max(4, metrics.lineHeight / 2);
    const int gap = std::max(3, metrics.lineHeight / 3);
    const int inner = std::max(width - 2 * margin, 0);

    geometry.title = QRect(margin, margin, inner, metrics.titleHeight);
    geometry.plotTop = margin + metrics.titleHeight + 2 * gap;
    geometry.axisTitle =
        QRect(margin, height - margin - metrics.lineHeight, inner, metrics.lineHeight);
    geometry.tickLabelTop = geometry.axisTitle.top() - gap - metrics.lineHeight;
    geometry.plotBottom = std::max(geometry.plotTop, geometry.tickLabelTop - tickLength - 2);

    // The names take at most a third of the width; the "0" under the axis' start needs
    // half its width to the left.
    geometry.namesLeft = margin;
    geometry.namesWidth = barCount > 0 ? std::min(metrics.nameWidth, width / 3) : 0;
    geometry.zeroX = std::max(margin + geometry.namesWidth + (barCount > 0 ? 2 * gap : 0),
                              margin + (metrics.tickWidth + 1) / 2);
    const int axisEnd = width - margin - (metrics.tickWidth + 1) / 2;
    geometry.axisLength = std::max(axisEnd - geometry.zeroX, 0);
    // The axis' title stands under the axis' middle, as wide as the widget lets it.
    const int titleHalf = std::min(geometry.zeroX + geometry.axisLength / 2 - margin,
                                   width - margin - geometry.zeroX - geometry.axisLength / 2);
    geometry.axisTitle.setLeft(geometry.zeroX + geometry.axisLength / 2 - std::max(titleHalf, 0));
    geometry.axisTitle.setWidth(2 * std::max(titleHalf, 0));

    const int plotHeight = geometry.plotBottom - geometry.plotTop;
    geometry.band = barCount > 0 ? double(plotHeight) / barCount : 0;
    geometry.nameStep = stepFor(geometry.band, metrics.labelHeight, barCount);
    const double tickSpacing =
        axis.tickCount > 1 ? double(geometry.axisLength) / (axis.tickCount - 1) : 0;
    geometry.gridStep = stepFor(tickSpacing, 4, axis.tickCount);
    // Figures stand at ticks that have their line: a whole number of grid steps apart.
    const int labelSpace = stepFor(tickSpacing, metrics.tickWidth + 2 * gap, axis.tickCount);
    geometry.tickStep =
        (labelSpace + geometry.gridStep - 1) / geometry.gridStep * geometry.gridStep;
    return geometry;
}

QRect barRect(const ChartGeometry& geometry, int index, double value, const PercentAxis& axis) {
    if (!(value > 0) || !(axis.top > 0))
        return {};
    const double share = std::min(value / axis.top, 1.0);
    const int length = int(std::lround(geometry.axisLength * share));
    const double top = geometry.plotTop + index * geometry.band + geometry.band / 4;
    const int firstRow = int(std::lround(top));
    const int pastLastRow = std::max(int(std::lround(top + geometry.band / 2)), firstRow + 1);
    if (length <= 0)
        return {};
    return QRect(geometry.zeroX, firstRow, length, pastLastRow - firstRow);
}

int tickX(const ChartGeometry& geometry, int tick, const PercentAxis& axis) {
    if (axis.tickCount <= 1)
        return geometry.zeroX;
    return geometry.zeroX +
           int(std::lround(double(geometry.axisLength) * tick / (axis.tickCount - 1)));
}

YieldChart::YieldChart(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 120);
    setAttribute(Qt::WA_OpaquePaintEvent); // the background is painted with the rest
    setData(QString(), {});
}

void YieldChart::setData(const QString& title, QList<YieldBar> bars) {
    m_title = title;
    m_bars = std::move(bars);
    m_axis = percentAxis(m_bars);
    setAccessibleDescription(yieldDescription(m_title, m_bars, locale()));
    update();
}

QFont YieldChart::titleFont() const {
    QFont title = font();
    title.setBold(true);
    if (title.pointSizeF() > 0)
        title.setPointSizeF(title.pointSizeF() * 1.2);
    else
        title.setPixelSize(title.pixelSize() * 6 / 5);
    return title;
}

ChartMetrics YieldChart::metrics(const QFont& labels) const {
    const QFontMetrics text(font());
    const QFontMetrics label(labels);
    ChartMetrics sizes;
    sizes.titleHeight = m_title.isEmpty() ? 0 : QFontMetrics(titleFont()).height();
    sizes.lineHeight = text.height();
    sizes.labelHeight = label.height();
    // Whole pixels rounded up: a name measured a fraction short would be elided.
    const QFontMetricsF exact(labels);
    for (const YieldBar& bar : m_bars)
        sizes.nameWidth =
            std::max(sizes.nameWidth, int(std::ceil(exact.horizontalAdvance(bar.name))) + 1);
    sizes.tickWidth = text.horizontalAdvance(tickLabel(m_axis.top, locale()));
    return sizes;
}

YieldChart::Layout YieldChart::layoutNow() const {
    // The bands do not depend on the names' font, so the first layout gives its size.
    const int count = int(m_bars.size());
    const double band = chartGeometry(size(), metrics(font()), count, m_axis).band;
    QFont labels = font();
    const double smallest = std::min(6.0, labels.pointSizeF());
    while (band > 0 && labels.pointSizeF() - 0.5 >= smallest &&
           QFontMetrics(labels).height() > band)
        labels.setPointSizeF(labels.pointSizeF() - 0.5);
    return {chartGeometry(size(), metrics(labels), count, m_axis), labels};
}

ChartGeometry YieldChart::geometryNow() const { return layoutNow().geometry; }

QFont YieldChart::labelFontNow() const { return layoutNow().labels; }

void YieldChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), palette().base());
    const Layout layout = layoutNow();
    const ChartGeometry& geometry = layout.geometry;
    const QLocale here = locale();
    const QColor textColour = palette().color(QPalette::Text);
    const QFontMetrics text(font());
    const int lineHeight = text.height();

    painter.setPen(textColour);
    painter.setFont(titleFont());
    painter.drawText(
        geometry.title, Qt::AlignCenter,
        QFontMetrics(titleFont()).elidedText(m_title, Qt::ElideRight, geometry.title.width()));
    painter.setFont(font());

    // Lines are whole-pixel rectangles, so that they stay sharp under antialiasing.
    const int plotHeight = geometry.plotBottom - geometry.plotTop;
    for (int tick = geometry.gridStep; tick < m_axis.tickCount; tick += geometry.gridStep)
        painter.fillRect(QRect(tickX(geometry, tick, m_axis), geometry.plotTop, 1, plotHeight),
                         gridColour());
    painter.fillRect(QRect(geometry.zeroX, geometry.plotTop, 1, plotHeight), axisColour());
    for (int index = 0; index < m_bars.size(); ++index)
        painter.fillRect(barRect(geometry, index, m_bars[index].value, m_axis), barColour());
    painter.fillRect(QRect(geometry.zeroX, geometry.plotBottom, geometry.axisLength + 1, 1),
                     axisColour());

    const int tickWidth = text.horizontalAdvance(tickLabel(m_axis.top, here));
    for (int tick = 0; tick < m_axis.tickCount; tick += geometry.gridStep) {
        const int x = tickX(geometry, tick, m_axis);
        painter.fillRect(QRect(x, geometry.plotBottom + 1, 1, tickLength), axisColour());
        if (tick % geometry.tickStep == 0)
            painter.drawText(
                QRect(x - tickWidth, geometry.tickLabelTop, 2 * tickWidth + 1, lineHeight),
                Qt::AlignHCenter | Qt::AlignTop, tickLabel(tick * 10.0, here));
    }
    painter.drawText(geometry.axisTitle, Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("výnos %"));

    // Where the bands are too narrow even for the smallest names, every nameStep-th species
    // is named and the figures are left to the mouse and the description: a figure's line
    // would cross the neighbouring bars.
    painter.setFont(layout.labels);
    const QFontMetrics labelText(layout.labels);
    const int labelHeight = labelText.height();
    for (int index = 0; index < m_bars.size(); index += geometry.nameStep) {
        const YieldBar& bar = m_bars[index];
        const int middle = int(geometry.plotTop + (index + 0.5) * geometry.band);
        const int lineTop = middle - labelHeight / 2;
        painter.setPen(textColour);
        painter.drawText(QRect(geometry.namesLeft, lineTop, geometry.namesWidth, labelHeight),
                         Qt::AlignRight | Qt::AlignVCenter,
                         labelText.elidedText(bar.name, Qt::ElideRight, geometry.namesWidth));
        if (geometry.nameStep > 1)
            continue;
        // The figure sits inside the bar's end; a bar too short or too thin for it has it
        // just beyond.
        const QString label = yieldLabel(bar.value, here);
        const int labelWidth = labelText.horizontalAdvance(label);
        const QRect shown = barRect(geometry, index, bar.value, m_axis);
        const bool inside =
            shown.width() >= labelWidth + 2 * labelPadding && shown.height() >= labelText.ascent();
        const int labelLeft = inside ? shown.right() + 1 - labelPadding - labelWidth
                                     : geometry.zeroX + shown.width() + labelPadding;
        painter.setPen(inside ? QColor(Qt::black) : textColour);
        painter.drawText(QRect(labelLeft, lineTop, labelWidth + 1, labelHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

bool YieldChart::event(QEvent* event) {
    if (event->type() == QEvent::LocaleChange)
        setAccessibleDescription(yieldDescription(m_title, m_bars, locale()));
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // The species under the mouse with its figure: names may be elided or left out.
    const auto* help = static_cast<QHelpEvent*>(event);
    const ChartGeometry geometry = geometryNow();
    const int y = help->pos().y();
    if (geometry.band > 0 && y >= geometry.plotTop && y < geometry.plotBottom) {
        const int index = int((y - geometry.plotTop) / geometry.band);
        if (index >= 0 && index < m_bars.size()) {
            const YieldBar& bar = m_bars[index];
            QToolTip::showText(help->globalPos(),
                               bar.name + QLatin1Char(' ') + yieldLabel(bar.value, locale()) +
                                   QStringLiteral(" %"),
                               this);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

} // namespace velmora
