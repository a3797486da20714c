#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <filter/ListCommands.h>

#include <QDir>
#include <QFile>
#include <QLocale>

using namespace velmora;

namespace {

class CsvExport : public FormFixture {
protected:
    QString& answerPath = desktop.saveAnswer;
};

TEST_F(CsvExport, WritesWhatTheRegisterShowsForACzechSpreadsheet) {
    // A layout with the note beside a few columns, in this order.
    QFile layout(work.filePath("velmora.slo"));
    layout.open(QIODevice::WriteOnly);
    layout.write("PORADI;40;center;left;1;pořadí\nPARTIECELA;90;auto;left;1;\n"
                 "VYNOS;80;auto;right;1;výnos kg\nUKONCENO;70;auto;center;1;ukončeno\n"
                 "LINKA1;80;auto;left;0;\nPOZNAMKA;200;auto;left;1;poznámka\n");
    layout.close();
    database.addLot(2025, 1, "25-100-00001",
                    "VYNOS=1234.5, UKONCENO='2025-09-15', "
                    "POZNAMKA='suché; \"čisté\"\\r\\nřádek 2'");
    database.addLot(2025, 2, "25-100-00002", "VYNOS=7, NAZ_DRU='ječmen'");
    database.addLot(2025, 3, "25-100-00003", "VYNOS=12.25, UKONCENO=NULL, POZNAMKA=''");
    database.addLot(2026, 1, "26-100-00001");
    start();
    select(0, "PORADI");
    trigger(*form, "Setditsestupn1"); // the last lot first
    select(1, "PARTIECELA");
    trigger(*form, "Nf2"); // all but the second lot
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    answerPath = work.filePath("export.csv");
    trigger(*form, "ExportdoCSV1");
    ASSERT_EQ(desktop.proposedPaths.size(), 1);
    EXPECT_TRUE(desktop.proposedPaths[0].endsWith("/velmora-2025.csv"))
        << desktop.proposedPaths[0].toStdString();
    EXPECT_EQ(desktop.saveCaptions, QStringList{"Export do CSV"});
    EXPECT_EQ(desktop.saveFilters, QStringList{"Soubory CSV (*.csv)"});
    EXPECT_EQ(
        work.readFile("export.csv"),
        QByteArray("\xEF\xBB\xBF"
                   "pořadí;PARTIECELA;výnos kg;ukončeno;poznámka\r\n"
                   "3;25-100-00003;12,25;;\r\n"
                   "1;25-100-00001;1234,5;15.09.2025;\"suché; \"\"čisté\"\"\r\nřádek 2\"\r\n"));
}

// Users type the lines and the notes, and names come from the PP table: none of them may
// reach a spreadsheet as a formula. Numbers, negative ones too, stay numbers.
TEST_F(CsvExport, TextsThatWouldRunAsFormulasAreNeutralised) {
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"=1+1", "\"'=1+1\""},
        {"+420 777", "\"'+420 777\""},
        {"-linka", "\"'-linka\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"L7 = 3", "L7 = 3"},
        {"'quoted", "\"'quoted\""},
    };
    QFile layout(work.filePath("velmora.slo"));
    layout.open(QIODevice::WriteOnly);
    layout.write("PORADI;40;center;left;1;pořadí\nPOZNAMKA;80;auto;left;1;\n"
                 "VYNOS;80;auto;right;1;výnos kg\n");
    layout.close();
    int place = 0;
    for (const auto& c : cases)
        database.addLot(2025, ++place, "25-100-00001",
                        "VYNOS=-5, POZNAMKA=" + database.other().quote(QString::fromUtf8(c.typed)));
    start();
    answerPath = work.filePath("vzorce"); // a bare name gets its extension
    trigger(*form, "ExportdoCSV1");
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    // The layout leaves the lot code out: the register shows it all the same.
    QByteArray expected = "\xEF\xBB\xBFpořadí;PARTIECELA;POZNAMKA;výnos kg\r\n";
    place = 0;
    for (const auto& c : cases)
        expected += QByteArray::number(++place) + ";25-100-00001;" + c.written + ";-5\r\n";
    EXPECT_EQ(work.readFile("vzorce.csv"), expected);
}

TEST_F(CsvExport, AFileThatCannotBeWrittenIsNamed) {
    database.addLot(2025, 1, "25-100-00001");
    start();
    QDir(work.path()).mkdir("export.csv");
    answerPath = work.filePath("export.csv");
    trigger(*form, "ExportdoCSV2");
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("export.csv")) << boxes.errors[0].toStdString();
}

} // namespace
