#include <widgets/DateEdit.h>
#include <widgets/NumberEdit.h>

#include "support/CzechLocale.h"
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

class CzechControls : public ::testing::Test {
protected:
    const CzechLocale czech;
    const QString nbsp = QString(QChar(0x00A0));
};

TEST_F(CzechControls, NumberFieldsGroupThousandsAwayFromTheFocusAndShowPlainDigitsForTyping) {
    QWidget window;
    NumberEdit whole(0, &window), money(2, &window);
    QLineEdit other(&window);
    window.show();
    whole.setValue(-12345);
    money.setValue(12345.5);
    EXPECT_EQ(whole.text(), "-12" + nbsp + "345");
    EXPECT_EQ(money.text(), "12" + nbsp + "345,50");
    money.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(money.text(), "12345,5");
    money.setValue(0);
    EXPECT_EQ(money.text(), "") << "zero shows as an empty field";
}

TEST_F(CzechControls, TypingAcceptsTheDecimalCommaAndOnlyAsManyDecimalsAsTheFieldHas) {
    struct {
        int decimals;
        const char* typed;
        double value;
    } cases[] = {
        {2, "12,5", 12.5}, {2, "12.5", 12.5}, {2, "-3", -3},     {2, "7,129", 7.12},
        {0, "12,5", 125},  {0, "abc", 0},     {0, "4711", 4711}, {2, "", 0},
    };
    for (const auto& c : cases) {
        QWidget window;
        NumberEdit edit(c.decimals, &window);
        window.show();
        edit.setFocus();
        QTest::keyClicks(&edit, c.typed);
        EXPECT_DOUBLE_EQ(edit.value(), c.value) << c.typed << " in " << c.decimals << " decimals";
    }
}

TEST_F(CzechControls, DateFieldReadsTheShortDateFormatAndGivesNoDateForEmptyOrBadText) {
    DateEdit edit;
    edit.setDate(QDate(2025, 4, 1));
    EXPECT_EQ(edit.text(), "01.04.2025");
    const std::pair<const char*, QDate> cases[] = {
        {"15.09.2025", QDate(2025, 9, 15)},
        {"1.4.2025", QDate(2025, 4, 1)},
        {"", QDate()},
        {"31.02.2025", QDate()},
        {"1.4.", QDate(QDate::currentDate().year(), 4, 1)},
        {"01.04.25", QDate(2025, 4, 1)},
        {"zítra", QDate()}};
    for (const auto& [text, date] : cases) {
        edit.setText(text);
        EXPECT_EQ(edit.date(), date) << text;
    }
}

TEST_F(CzechControls, DateFieldShowsTheFourDigitYearOnceTypingEnds) {
    QWidget window;
    DateEdit edit(&window);
    QLineEdit other(&window);
    window.show();
    edit.setFocus();
    QTest::keyClicks(edit.lineEdit(), "1.3.25");
    EXPECT_EQ(edit.text(), "1.3.25") << "nothing changes under the user's fingers";
    QTest::keyClick(edit.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(edit.text(), "01.03.2025");
    edit.setText("31.02.");
    other.setFocus();
    EXPECT_EQ(edit.text(), "31.02.") << "a text that is no date stays for the user to mend";
}

} // namespace
