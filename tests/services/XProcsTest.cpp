#include <services/XProcs.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

struct TextCase {
    const char* name;
    QString result;
    QString expected;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class TextRoutines : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextRoutines, GiveTheExpectedText) { EXPECT_EQ(GetParam().result, GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TextRoutines,
    ::testing::Values(
        TextCase{"left shorter", strLeft("2512345", 2), "25"},
        TextCase{"left longer than text", strLeft("25", 7), "25"},
        TextCase{"right of 5 by 2", strRight("5", 2), "5"},
        TextCase{"right of 05 by 2", strRight("05", 2), "05"},
        TextCase{"right of 012 by 2", strRight("012", 2), "12"},
        TextCase{"token 0 without separators", strTokenAt("1.26.1.3", ';', 0), "1.26.1.3"},
        TextCase{"token 1 without separators", strTokenAt("abc", ';', 1), ""},
        TextCase{"token 2", strTokenAt("a;b;c", ';', 2), "c"},
        TextCase{"empty token between separators", strTokenAt("a;;c", ';', 1), ""},
        TextCase{"token past the end", strTokenAt("a;b", ';', 5), ""},
        TextCase{"upper with diacritics", strUpper(QString::fromUtf8("řepka ozimá")),
                 QString::fromUtf8("ŘEPKA OZIMÁ")},
        TextCase{"decimal comma to point", strReplace("1,5", ',', "."), "1.5"},
        TextCase{"no comma unchanged", strReplace("15", ',', "."), "15"},
        TextCase{"change ignoring case", strChangeU("Setup.EXE a setup.exe", "setup.exe", "x"),
                 "x a x"},
        TextCase{"change to the same part ends", strChangeU("aXa", "x", "X"), "aXa"},
        TextCase{"change to a text containing the part ends", strChangeU("ab", "a", "aa"), "aab"},
        TextCase{"change of an empty part", strChangeU("abc", "", "z"), "abc"},
        TextCase{"date as yyyy-mm-dd", VratDatumMy(QDate(2025, 3, 1)), "2025-03-01"},
        TextCase{"invalid date is day zero", VratDatumMy(QDate()), "1899-12-30"},
        TextCase{"date-time on the 24-hour clock",
                 VratDatumCasMy(QDateTime(QDate(2025, 3, 1), QTime(17, 5, 9))),
                 "2025-03-01 17:05:09"},
        TextCase{"zero time", VratDatumCasMy(dayZero()), "1899-12-30 00:00:00"}));

TEST(TextPositions, CountFromOneAndReportZeroWhenAbsent) {
    struct {
        const char* part;
        const char* text;
        int start;
        int expected;
    } cases[] = {
        {"-", "25-123-12345", 0, 3}, {"-", "25-123-12345", 4, 7}, {"-", "2512345", 1, 0},
        {"-", "25-1", 99, 0},        {"", "abc", 1, 0},           {"c", "abc", 3, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strPos(c.part, c.text, c.start), c.expected) << c.part << " in " << c.text;
}

TEST(TextPositions, ContainsIsCaseSensitiveAndNeverFindsEmptyPart) {
    EXPECT_TRUE(strContains("Jul", "Julie"));
    EXPECT_FALSE(strContains("jul", "Julie"));
    EXPECT_FALSE(strContains("", "Julie"));
}

TEST(FileRoutines, FileTimeHasEvenSecondsAndZeroWhenMissing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("program");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime(QDate(2025, 4, 2), QTime(8, 30, 17, 400)),
                     QFileDevice::FileModificationTime);
    file.close();
    EXPECT_EQ(fileDate(path), QDateTime(QDate(2025, 4, 2), QTime(8, 30, 16)));
    EXPECT_EQ(GetFileDateTime(dir.filePath("missing")), dayZero());
    EXPECT_TRUE(fileProgramPath().endsWith(QDir::separator()));
}

TEST(FileRoutines, ExecReportsWhetherTheProgramStarted) {
    EXPECT_FALSE(fileExec("/nonexistent/veverizeve.exe /S", true, true));
#ifdef _WIN32
    EXPECT_TRUE(fileExec("cmd /c exit 0", true, true));
#else
    EXPECT_TRUE(fileExec("true", true, true));
#endif
    EXPECT_FALSE(fileExec("", false, false));
}

TEST(DateRoutines, YearOfEmptyDateIsThatOfDayZero) {
    EXPECT_EQ(dateYear(QDate(2026, 1, 5)), 2026);
    EXPECT_EQ(dateYear(QDate()), 1899);
}

} // namespace
