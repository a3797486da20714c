#include "BarPicture.h"
#include "support/CzechLocale.h"

#include <reports/YieldChart.h>

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace velmora;

namespace {

QList<YieldBar> species(std::initializer_list<double> values) {
    QList<YieldBar> bars;
    for (const double value : values)
        bars.append({QStringLiteral("druh %1").arg(bars.size() + 1), value});
    return bars;
}

TEST(YieldChart, ThePercentAxisReachesTheNextTenAboveTheHighestYield) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct {
        QList<YieldBar> bars;
        double top;
        int ticks;
    } cases[] = {
        {{}, 100, 11},
        {species({87.35, 45.5}), 100, 11},
        {species({100}), 100, 11},
        {species({100.01}), 110, 12},
        {species({112.5, 30}), 120, 13},
        {species({-5}), 100, 11},
        {species({nan, infinity, 50}), 100, 11},
        {species({1e9}), 10000, 1001}, // a typing error keeps a countable axis
    };
    for (const auto& each : cases) {
        const PercentAxis axis = percentAxis(each.bars);
        EXPECT_EQ(axis.top, each.top) << each.bars.value(0).value;
        EXPECT_EQ(axis.tickCount, each.ticks) << each.bars.value(0).value;
    }
}

TEST(YieldChart, FiguresReadInTheUsersLocale) {
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    const struct {
        QLocale locale;
        double value;
        const char* bar;
        const char* tick;
    } cases[] = {
        {czech, 87.35, "87,35", "87"},     {czech, 76.666, "76,67", "77"},
        {czech, 60.5, "60,5", "61"},       {czech, 99.999, "100", "100"},
        {czech, 0.25, "0,25", "0"},        {czech, 120, "120", "120"},
        {czech, 1234.5, "1 235", "1 235"}, {QLocale::c(), 87.35, "87.35", "87"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(yieldLabel(each.value, each.locale).replace(QChar(0xA0), ' '), each.bar)
            << each.value;
        EXPECT_EQ(tickLabel(each.value, each.locale).replace(QChar(0xA0), ' '), each.tick)
            << each.value;
    }
    EXPECT_EQ(yieldDescription("Výnos", {{"pšenice", 87.35}, {"oves", 60.5}}, czech),
              "Výnos: pšenice 87,35 %; oves 60,5 %");
    EXPECT_EQ(yieldDescription("Výnos: žádné partie", {}, czech), "Výnos: žádné partie");
}

// A mistyped yield stretches the axis to thousands of percent: the axis still carries
// figures along its length, not only its "0".
TEST(YieldChart, AVeryLongAxisKeepsItsFigures) {
    YieldChart chart;
    for (const double highest : {950.0, 5000.0, 10000.0}) {
        chart.setData(QStringLiteral("Výnos podle druhů (ukončené partie)"),
                      {{QStringLiteral("oves"), 60.5}, {QStringLiteral("ječmen"), highest}});
        for (const QSize size : {QSize(744, 372), QSize(420, 240)}) {
            chart.resize(size);
            const ChartGeometry geometry = chart.geometryNow();
            int labelled = 0;
            for (int tick = 0; tick < chart.axis().tickCount; tick += geometry.gridStep)
                labelled += tick % geometry.tickStep == 0;
            EXPECT_GE(labelled, 3) << highest << " % at " << size.width();
        }
    }
}

// The layout at the window's size, at a small size and at the widget's smallest, for no,
// a few and many species: names, ticks and bars never overlap, and everything stays inside.
TEST(YieldChart, NothingOverlapsHoweverManySpecies) {
    const CzechLocale czech;
    YieldChart chart;
    const QString longName = QStringLiteral("pšenice ozimá osivo certifikované C1 Julie");
    for (const int count : {0, 1, 4, 30, 200}) {
        QList<YieldBar> bars;
        for (int index = 0; index < count; ++index)
            bars.append({index % 2 ? longName : QStringLiteral("oves"), 40.0 + index % 70});
        chart.setData(QStringLiteral("Výnos podle druhů (ukončené partie)"), bars);
        for (const QSize size : {QSize(744, 372), QSize(420, 240), QSize(160, 120)}) {
            chart.resize(size);
            const ChartGeometry geometry = chart.geometryNow();
            const QFontMetrics text(chart.font());
            const auto where = [&] {
                return std::to_string(count) + " species at " + std::to_string(size.width());
            };
            EXPECT_LE(geometry.namesWidth, size.width() / 3) << where();
            EXPECT_LE(geometry.zeroX + geometry.axisLength, size.width()) << where();
            EXPECT_LE(geometry.plotBottom, geometry.tickLabelTop) << where();
            EXPECT_LE(geometry.title.bottom(), geometry.plotTop) << where();
            const QFont labels = chart.labelFontNow();
            EXPECT_GE(labels.pointSizeF(), 6) << where();
            if (count > 0 && size.height() > 200) {
                EXPECT_GE(geometry.nameStep * geometry.band, QFontMetrics(labels).height())
                    << where();
            }
            if (count <= 30 && size.height() > 300) { // the window's chart names each species
                EXPECT_EQ(geometry.nameStep, 1) << where();
            }
            const double tickSpacing = double(geometry.axisLength) / (chart.axis().tickCount - 1);
            EXPECT_GE(geometry.tickStep * tickSpacing,
                      text.horizontalAdvance(tickLabel(chart.axis().top, chart.locale())))
                << where();
            // Bars of whole pixels stay apart while a band has two pixels at least.
            QRect previous;
            for (int index = 0; index < count && geometry.band >= 2; ++index) {
                const QRect bar = barRect(geometry, index, bars[index].value, chart.axis());
                EXPECT_GE(bar.top(), geometry.plotTop) << where();
                EXPECT_LT(bar.bottom(), geometry.plotBottom) << where();
                EXPECT_FALSE(bar.intersects(previous)) << where() << " bar " << index;
                previous = bar;
            }
            EXPECT_FALSE(chart.grab().isNull()) << where();
        }
    }
}

// Pictures of the chart alone, measured as in the window's test: each bar's length is its
// share of the axis worked out by hand, also after the widget was made smaller.
TEST(YieldChart, BarLengthsAreTheirShareOfTheAxis) {
    const CzechLocale czech;
    QList<YieldBar> many;
    for (int index = 1; index <= 30; ++index) // 3, 6, ..., 90 %
        many.append({QStringLiteral("druh %1").arg(index), 3.0 * index});
    const struct {
        const char* name;
        QList<YieldBar> bars;
        double top;
    } cases[] = {
        // 112.5 % (a typing error) takes the axis to 120: 93.75 % and 25 % of its length.
        {"above-100", {{"pšenice ozimá", 112.5}, {"oves", 30}}, 120},
        {"long-names",
         {{"pšenice ozimá osivo certifikované C1 Julie Kroměříž", 87.35}, {"ječmen", 45.5}},
         100},
        {"many", many, 100},
        {"none", {}, 100},
    };
    QDir().mkpath(QStringLiteral(VELMORA_PICTURE_DIR));
    YieldChart chart;
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    for (const auto& each : cases) {
        chart.setData(QStringLiteral("Výnos podle druhů (ukončené partie)"), each.bars);
        ASSERT_EQ(chart.axis().top, each.top) << each.name;
        for (const QSize size : {QSize(744, 372), QSize(420, 240)}) {
            chart.resize(size);
            const QImage picture = chart.grab().toImage();
            const QString file = QStringLiteral(VELMORA_PICTURE_DIR "/yield-chart-%1-%2.png")
                                     .arg(QLatin1String(each.name))
                                     .arg(size.width());
            EXPECT_TRUE(picture.save(file)) << file.toStdString();
            const BarPicture measured(picture);
            const std::string where =
                each.name + std::string(" at ") + std::to_string(size.width());
            EXPECT_GT(measured.axisLength, size.width() / 2) << where;
            ASSERT_EQ(measured.bars.size(), size_t(each.bars.size())) << where;
            for (size_t index = 0; index < measured.bars.size(); ++index) {
                EXPECT_EQ(measured.bars[index].left, measured.zeroX) << where << " " << index;
                EXPECT_NEAR(measured.bars[index].length,
                            measured.axisLength * each.bars[qsizetype(index)].value / each.top, 1)
                    << where << " " << index;
            }
        }
    }
}

TEST(YieldChart, TheMouseOverABarTellsItsSpeciesAndFigure) {
    const CzechLocale czech;
    YieldChart chart;
    chart.setData(QStringLiteral("Výnos"), {{"pšenice ozimá", 87.35}, {"oves", 60.5}});
    chart.resize(600, 300);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    const ChartGeometry geometry = chart.geometryNow();
    const QPoint overOats(geometry.zeroX + 10, int(geometry.plotTop + 1.5 * geometry.band));
    QHelpEvent help(QEvent::ToolTip, overOats, chart.mapToGlobal(overOats));
    QApplication::sendEvent(&chart, &help);
    EXPECT_EQ(QToolTip::text(), "oves 60,5 %");
    QToolTip::hideText();
}

} // namespace
