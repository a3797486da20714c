#include "support/QtPrinters.h"

#include <services/DateInput.h>

#include <QLocale>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

class TypedDates : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    const QDate today{2026, 12, 13};
};

TEST_F(TypedDates, CzechFormsReadAsTheDateMeant) {
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    struct {
        const char* typed;
        QDate date;
    } cases[] = {
        {"01.03.25", {2025, 3, 1}},
        {"1.3.25", {2025, 3, 1}},
        {"1.3.2025", {2025, 3, 1}},
        {"15.09.2025", {2025, 9, 15}},
        {"1.3.", {2026, 3, 1}},
        {"1.3", {2026, 3, 1}},
        {" 1. 3. 25 ", {2025, 3, 1}},
        {"1/3/25", {2025, 3, 1}},
        {"2025-03-01", {2025, 3, 1}},
        {"1.3.76", {2076, 3, 1}},
        {"1.3.77", {1977, 3, 1}},
        {"1.3.99", {1999, 3, 1}},
        {"1.3.00", {2000, 3, 1}},
        {"1.3.1925", {1925, 3, 1}},
        {"29.2.28", {2028, 2, 29}},
        {"29.2.25", {}},
        {"31.13.2025", {}},
        {"1.3.125", {}},
        {"", {}},
        {"abc", {}},
        {"1..3", {}},
        {"123.3.25", {}},
        {"1.3.25.", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readTypedDate(QString::fromUtf8(c.typed), today), c.date) << c.typed;
}

TEST_F(TypedDates, OtherLocalesKeepTheirOrder) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(readTypedDate("3/1/25", today), QDate(2025, 3, 1));
    EXPECT_EQ(readTypedDate("3/1", today), QDate(2026, 3, 1));
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    EXPECT_EQ(readTypedDate("2025-03-01", today), QDate(2025, 3, 1));
}

TEST_F(TypedDates, TwoDigitYearsStayWithinFiftyYears) {
    EXPECT_EQ(expandTwoDigitYear(25, QDate(2026, 1, 1)), 2025);
    EXPECT_EQ(expandTwoDigitYear(76, QDate(2026, 1, 1)), 2076);
    EXPECT_EQ(expandTwoDigitYear(77, QDate(2026, 1, 1)), 1977);
    EXPECT_EQ(expandTwoDigitYear(10, QDate(2080, 1, 1)), 2110);
    EXPECT_EQ(expandTwoDigitYear(95, QDate(2080, 1, 1)), 2095);
}

} // namespace

namespace {

TEST(TypedDatesOwnForm, TheWorkstationsShortFormReadsBackAsItself) {
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Czech, QLocale::CzechRepublic),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        QString format = locale.dateFormat(QLocale::ShortFormat);
        if (!format.contains(QStringLiteral("yyyy")))
            format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
        const QDate date(2025, 3, 1);
        EXPECT_EQ(readTypedDate(locale.toString(date, format)), date)
            << locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::c());
}

} // namespace
