#pragma once
#include <QColor>
#include <QList>
#include <QLocale>
#include <QRect>
#include <QString>
#include <QWidget>

namespace velmora {

// One species' bar: its name and its yield in percent.
struct YieldBar {
    QString name;
    double value = 0;
};

// The percent axis: from 0 to `top`, a tick every 10 %.
struct PercentAxis {
    double top = 100;
    int tickCount = 11;
};

// At least 0-100 %, else up to the next ten above the highest yield. A yield beyond
// reason (a typing error in the register) stops the axis at 10,000 % so that it keeps a
// countable number of ticks; its bar reaches the end and its label tells the figure.
PercentAxis percentAxis(const QList<YieldBar>& bars);

// A bar's label: up to 4 significant digits in `locale` ("87,35" under Czech).
QString yieldLabel(double value, const QLocale& locale);
// A tick's label: a whole number in `locale`.
QString tickLabel(double value, const QLocale& locale);
// What a screen reader reads: the title, then every bar ("pšenice 87,35 %; oves 60,5 %").
QString yieldDescription(const QString& title, const QList<YieldBar>& bars, const QLocale& locale);

// Sizes of the texts the chart places, in pixels.
struct ChartMetrics {
    int titleHeight = 0; // one line of the title
    int lineHeight = 0;  // one line of the axis' texts
    int labelHeight = 0; // one line of the names and figures
    int nameWidth = 0;   // the widest species name
    int tickWidth = 0;   // the widest tick label
};

// Where the parts go in a widget of a given size. 0 % lies at `zeroX`, the axis' top
// at `zeroX + axisLength`; species i takes the band from `plotTop + i * band`.
struct ChartGeometry {
    QRect title;
    int namesLeft = 0;
    int namesWidth = 0; // longer names are elided
    int zeroX = 0;
    int axisLength = 0;
    int plotTop = 0;
    int plotBottom = 0; // the percent axis' line
    double band = 0;
    int nameStep = 1; // every nameStep-th species is named, so that names do not overlap
    int tickStep = 1; // every tickStep-th tick is labelled, so that labels do not overlap
    int gridStep = 1; // every gridStep-th tick has its grid line
    int tickLabelTop = 0;
    QRect axisTitle;
};

ChartGeometry chartGeometry(QSize size, const ChartMetrics& metrics, int barCount,
                            const PercentAxis& axis);
// The bar of species `index`: half its band high and centred in it, from 0 % to its value
// (none for 0 % or less), in whole pixels.
QRect barRect(const ChartGeometry& geometry, int index, double value, const PercentAxis& axis);
// The x of tick `tick` (0 at 0 %).
int tickX(const ChartGeometry& geometry, int tick, const PercentAxis& axis);

// A horizontal bar chart of the yield of each species, the first species at the top,
// painted by hand. Hovering over a bar shows its species and figure.
class YieldChart : public QWidget {
    Q_OBJECT
public:
    explicit YieldChart(QWidget* parent = nullptr);

    // Species top down with their yields (the caller leaves out a species without one).
    void setData(const QString& title, QList<YieldBar> bars);

    const QString& title() const { return m_title; }
    const QList<YieldBar>& bars() const { return m_bars; }
    PercentAxis axis() const { return m_axis; }
    // The layout of the widget at its present size and font.
    ChartGeometry geometryNow() const;
    // The font of the names and figures: the widget's, smaller (down to 6 pt) where the
    // species' bands are too narrow for it.
    QFont labelFontNow() const;

    static QColor barColour() { return QColor(0x20, 0x9f, 0xdf); }
    static QColor axisColour() { return QColor(0x55, 0x55, 0x55); }
    static QColor gridColour() { return QColor(0xdd, 0xdd, 0xdd); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout {
        ChartGeometry geometry;
        QFont labels;
    };
    Layout layoutNow() const;
    QFont titleFont() const;
    ChartMetrics metrics(const QFont& labels) const;

    QString m_title;
    QList<YieldBar> m_bars;
    PercentAxis m_axis;
};

} // namespace velmora
