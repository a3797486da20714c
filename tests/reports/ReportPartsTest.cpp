/*
 * Checks two helpers against tables worked out by hand: fitColumnWidths, which shares an available
 * width among columns in proportion to their designed widths while keeping each at its minimum,
 * and displayAmount, which shows an integer amount in ten-thousandths, rounded to hundredths, in
 * the default locale's format.
 */
#include <reports/ColumnFit.h>
#include <widgets/Formats.h>

#include <QLocale>
#include <gtest/gtest.h>
#include <numeric>

using namespace velmora;

namespace {

TEST(ColumnFit, SharesThePageInProportionNoneBelowItsMinimum) {
    struct Case {
        const char* what;
        std::vector<double> designed, minimum;
        double available;
        std::vector<double> expected;
    };
    // For example, 10, 100 and 100 in 100 would give the first about 4.8, below its 30; it keeps
    // 30 and the other two share the remaining 70 as 35 each.
    const Case cases[] = {
        {"in proportion", {100, 300}, {10, 10}, 200, {50, 150}},
        {"a squeezed column keeps its minimum", {10, 100, 100}, {30, 10, 10}, 100, {30, 35, 35}},
        // The first round fixes the first; what is left then squeezes the second.
        {"one after the other", {10, 60, 130}, {50, 25, 10}, 100, {50, 25, 25}},
        {"minima that do not fit are scaled", {50, 50}, {100, 300}, 200, {50, 150}},
        {"room beyond every minimum goes to the last", {0, 0}, {10, 10}, 100, {10, 90}},
        {"no columns", {}, {}, 100, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> widths = fitColumnWidths(c.designed, c.minimum, c.available);
        ASSERT_EQ(widths.size(), c.expected.size()) << c.what;
        for (size_t index = 0; index < widths.size(); ++index)
            EXPECT_NEAR(widths[index], c.expected[index], 1e-9) << c.what << ", column " << index;
        // Whatever the case, the widths fill the available width exactly; only the empty case has
        // nothing to add up.
        if (!widths.empty()) {
            EXPECT_NEAR(std::accumulate(widths.begin(), widths.end(), 0.0), c.available, 1e-9)
                << c.what;
        }
    }
}

TEST(DisplayAmount, ExactTotalsInTheWorkstationsFormat) {
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    const QString space(QChar(0xA0)); // the Czech digit grouping
    // 123456450 is 12345.645, so it shows as 12 345,65.
    const std::pair<qint64, QString> cases[] = {
        {0, "0"},
        {12345675000, "1" + space + "234" + space + "567,5"},
        {12345670000, "1" + space + "234" + space + "567"},
        {123456500, "12" + space + "345,65"},
        {123456450, "12" + space + "345,65"}, // half a hundredth rounds away from zero
        {123456449, "12" + space + "345,64"},
        {-5000, "-0,5"},
        {-123456450, "-12" + space + "345,65"},
    };
    for (const auto& [amount, shown] : cases)
        EXPECT_EQ(displayAmount(amount), shown) << amount;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(displayAmount(12345675000), "1,234,567.5");
    // The C locale is set again so that later tests do not format in English.
    QLocale::setDefault(QLocale::c());
}

} // namespace
