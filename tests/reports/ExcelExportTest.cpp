#include "support/FormFixture.h"
#include "support/FormParts.h"
#include "support/QtPrinters.h"
#include "support/SpreadsheetReader.h"

#include <intake/TFpp.h>
#include <widgets/DateEdit.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <sys/stat.h>

using namespace velmora;

namespace {

// Every workbook is read back by LibreOffice, never by the library that wrote it.
class ExcelExport : public FormFixture {
protected:
    void writeLayout(const QByteArray& layout) {
        QFile file(work.filePath("velmora.slo"));
        file.open(QIODevice::WriteOnly);
        file.write(layout);
    }
    Spreadsheet exportRegister(const char* action = "ExportdoExcelu1",
                               const QString& name = "export.xlsx") {
        desktop.saveAnswer = work.filePath(name);
        trigger(*form, action);
        EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
        return read(name.endsWith(".xlsx") ? name : name + ".xlsx");
    }
    Spreadsheet read(const QString& name) const {
        const Spreadsheet book = readWithLibreOffice(work.filePath(name));
        EXPECT_TRUE(book.error.isEmpty()) << book.error.toStdString();
        return book;
    }
};

// A number as a Czech spreadsheet groups it: a no-break space between the thousands.
QString grouped(const char* number) { return QString::fromUtf8(number).replace(u' ', QChar(0xA0)); }

QString typesOf(const QList<SheetCell>& row) {
    QStringList types;
    for (const SheetCell& cell : row)
        types << (cell.type.isEmpty() ? QStringLiteral("-") : cell.type);
    return types.join(u' ');
}

// The register as shown (layout, sort, filter), with every value's type, the totals of
// the weights, the titles frozen and filtered, and the names of the workbook.
TEST_F(ExcelExport, TheRegisterAsShownWithTypedCellsAndTotals) {
    const CzechLocale czech;
    writeLayout("PORADI;40;center;left;1;pořadí\nPARTIECELA;90;auto;left;1;\n"
                "ICO;60;auto;left;1;\nNAZEVPODNI;200;auto;left;1;\n"
                "SUMAPP;60;auto;right;1;suma PP\nMNOZCI;60;auto;right;1;čistého kg\n"
                "UKONCENO;70;auto;center;1;ukončeno\nPR;48;auto;left;1;výnos %\n"
                "LINKA1;80;auto;left;0;\nPOZNAMKA;200;auto;left;1;poznámka\n");
    database.addLot(2025, 1, "25-100-00001",
                    "ICO='00012345', NAZEVPODNI='=HYPERLINK(\"http://x\")', SUMAPP=1234.5, "
                    "MNOZCI=1000.25, UKONCENO='2025-09-15', PR=81.03, "
                    "POZNAMKA='suché; \"čisté\"\\nřádek 2'");
    database.addLot(2025, 2, "25-100-00002", "SUMAPP=999, MNOZCI=999");
    database.addLot(2025, 3, "25-100-00003",
                    "ICO='12345678', NAZEVPODNI='Agro Tarkon s.r.o.', SUMAPP=1234567.89, "
                    "MNOZCI=0.5, UKONCENO=NULL, POZNAMKA=NULL");
    database.addLot(2025, 4, "0025-100-000000004", "SUMAPP=0.01, MNOZCI=0, POZNAMKA=''");
    database.addLot(2026, 1, "26-100-00001", "SUMAPP=5");
    start();
    select(0, "PORADI");
    trigger(*form, "Setditsestupn1"); // the last lot first: 4 3 2 1
    select(2, "PARTIECELA");
    trigger(*form, "Nf2"); // all but lot 2
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    ASSERT_EQ(shownLots(), QStringList({"0025-100-000000004", "25-100-00003", "25-100-00001"}));

    const Spreadsheet book = exportRegister();
    ASSERT_EQ(desktop.proposedPaths.size(), 1);
    EXPECT_TRUE(desktop.proposedPaths[0].endsWith("/velmora-2025.xlsx"))
        << desktop.proposedPaths[0].toStdString();
    EXPECT_EQ(desktop.saveCaptions, QStringList{"Export do Excelu"});
    EXPECT_EQ(desktop.saveFilters, QStringList{"Sešity Excelu (*.xlsx)"});

    ASSERT_EQ(book.rows.size(), 5) << "titles, three lots, totals";
    EXPECT_EQ(book.shownRow(0), QStringList({"pořadí", "PARTIECELA", "ICO", "NAZEVPODNI", "suma PP",
                                             "čistého kg", "ukončeno", "výnos %", "poznámka"}));
    // Worked out by hand: Czech display of the reader, empty cells for NULL.
    EXPECT_EQ(book.shownRow(1), QStringList({"4", "0025-100-000000004", "", "ZD Kroměříž", "0,01",
                                             "0,00", "", "0,00"}))
        << "an empty text is an empty cell, as NULL is";
    EXPECT_EQ(book.shownRow(2), QStringList({"3", "25-100-00003", "12345678", "Agro Tarkon s.r.o.",
                                             grouped("1 234 567,89"), "0,50", "", "0,00"}));
    EXPECT_EQ(book.shownRow(3),
              QStringList({"1", "25-100-00001", "00012345", "=HYPERLINK(\"http://x\")",
                           grouped("1 234,50"), grouped("1 000,25"), "15.09.2025", "81,03",
                           "suché; \"čisté\"\nřádek 2"}));
    for (const SheetCell& title : book.rows[0])
        EXPECT_TRUE(title.bold) << title.shown.toStdString();
    EXPECT_FALSE(book.at(1, 1).bold);
    EXPECT_TRUE(book.at(4, 0).bold && book.at(4, 4).bold) << "the totals in bold";
    EXPECT_EQ(typesOf(book.rows[3]), "float string string string float float date float string");
    EXPECT_EQ(book.at(3, 3).formula, "") << "a text that looks like a formula stays a text";
    EXPECT_EQ(book.at(3, 4).value, "1234.5");
    EXPECT_EQ(book.at(3, 6).value, "2025-09-15");
    EXPECT_EQ(book.at(2, 4).value, "1234567.89");
    EXPECT_EQ(typesOf(book.rows[2]), "float string string string float float - float");

    // 0.01 + 1234567.89 + 1234.5 and 0 + 0.5 + 1000.25, as formulas of the rows shown.
    EXPECT_EQ(book.shownRow(4),
              QStringList({"celkem", "", "", "", grouped("1 235 802,40"), grouped("1 000,75")}));
    EXPECT_EQ(book.at(4, 4).formula, "of:=SUBTOTAL(109;[.E2:.E4])");
    EXPECT_EQ(book.at(4, 5).formula, "of:=SUBTOTAL(109;[.F2:.F4])");
    EXPECT_EQ(book.at(4, 4).value, "1235802.4");

    EXPECT_EQ(book.sheetName, "Sezóna 2025");
    EXPECT_EQ(book.title, "Evidence čištění – sezóna 2025");
    EXPECT_FALSE(form->listState().textFiltr.isEmpty());
    EXPECT_EQ(book.subject, form->listState().textFiltr);
    EXPECT_TRUE(
        QRegularExpression(R"(^Velmora \d+\.\d+\.\d+\.\d+$)").match(book.creator).hasMatch())
        << book.creator.toStdString();
    EXPECT_EQ(book.filterRange, "A1:I4") << "the titles and the lots, not the totals";
    EXPECT_TRUE(xlsxPart(work.filePath("export.xlsx"), "xl/worksheets/sheet1.xml")
                    .contains(R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" )"
                              R"(state="frozen"/>)"))
        << "frozen below the titles";

    // The grid's alignments where the layout sets them: pořadí centred, suma PP right.
    EXPECT_EQ(book.at(1, 0).alignment, "center");
    EXPECT_EQ(book.at(0, 4).alignment, "end") << "the title of suma PP";
    EXPECT_EQ(book.at(3, 1).alignment, "") << "PARTIECELA keeps the spreadsheet's own";

    // Printed as a user reads it: every number whole, none shown as "###", although the
    // grid's 60 px of suma PP are too narrow for the total in bold.
    const QString printed = printedText(work.filePath("export.xlsx"));
    EXPECT_FALSE(printed.contains("###")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("1 235 802,40")) << printed.toStdString(); // spaces in text

    // The grid's widths, in proportion: NAZEVPODNI 200 px, ICO 60 px, pořadí 40 px.
    ASSERT_EQ(book.columnWidths.size(), 9);
    EXPECT_NEAR(book.columnWidths[3] / book.columnWidths[2], 200.0 / 60, 0.15);
    EXPECT_NEAR(book.columnWidths[3] / book.columnWidths[0], 200.0 / 40, 0.3);
}
// A Czech workstation's C library writes numbers with a decimal comma; the workbook has
// them as its format does, with a point, and the program's own locale is as it was after
// the export, after a failed one too.
TEST_F(ExcelExport, NumbersKeepTheFormatsPointUnderTheCzechLocale) {
    const CzechLocale czech;
    const CzechCNumbers czechNumbers;
    ASSERT_EQ(CzechCNumbers::half(), "0,5") << "printf must write Czech numbers here";
    writeLayout("PORADI;40;center;left;1;pořadí\nSUMAPP;60;auto;right;1;suma PP\n"
                "MNOZCI;60;auto;right;1;čistého kg\nPR;48;auto;left;1;výnos %\n");
    database.addLot(2025, 1, "25-100-00001", "SUMAPP=75.58, MNOZCI=-1234.5, PR=0.01");
    database.addLot(2025, 2, "25-100-00002", "SUMAPP=1000, MNOZCI=0.25, PR=12.5");
    start();
    const Spreadsheet book = exportRegister();
    EXPECT_EQ(CzechCNumbers::half(), "0,5") << "the program's locale is back";

    const QString xml =
        QString::fromUtf8(xlsxPart(work.filePath("export.xlsx"), "xl/worksheets/sheet1.xml"));
    QStringList values;
    static const QRegularExpression value(QStringLiteral("<v>([^<]*)</v>"));
    for (const QRegularExpressionMatch& match : value.globalMatch(xml))
        values << match.captured(1);
    EXPECT_EQ(values, QStringList({"1", "75.58", "-1234.5", "0.01", "2", "1000", "0.25", "12.5",
                                   "1075.58", "-1234.25"}))
        << "the lots' values, then the totals' results";
    const QRegularExpressionMatch comma =
        QRegularExpression(QStringLiteral(".{0,40}[0-9],[0-9].{0,40}")).match(xml);
    EXPECT_FALSE(comma.hasMatch())
        << "a width or margin with a comma: " << comma.captured().toStdString();

    // The layout leaves the lot code out: the register shows it all the same, second.
    ASSERT_EQ(book.rows.size(), 4) << "titles, two lots, totals";
    EXPECT_EQ(book.at(1, 2).type, "float");
    EXPECT_EQ(book.at(1, 2).value, "75.58");
    EXPECT_EQ(book.at(1, 3).value, "-1234.5");
    EXPECT_EQ(book.at(2, 3).value, "0.25");
    EXPECT_EQ(book.at(3, 2).value, "1075.58");
    EXPECT_EQ(book.shownRow(1),
              QStringList({"1", "25-100-00001", "75,58", grouped("-1 234,50"), "0,01"}));
    EXPECT_EQ(book.shownRow(3),
              QStringList({"celkem", "", grouped("1 075,58"), grouped("-1 234,25")}));

    // A workbook that cannot be written gives the locale back as well.
    desktop.saveAnswer = work.filePath("missing/export.xlsx");
    trigger(*form, "ExportdoExcelu1");
    EXPECT_EQ(boxes.errors.size(), 1);
    EXPECT_EQ(CzechCNumbers::half(), "0,5");
}

// Texts typed by users or taken from other systems stay the texts they are: never a
// formula, a number or a date, whatever they look like.
TEST_F(ExcelExport, EveryTextStaysATextCell) {
    const QString longNote = QString(40000, u'x');
    const struct {
        QString typed;
        QString stored; // what the sheet holds
    } cases[] = {
        {"=1+1", "=1+1"},
        {"+420 777 123 456", "+420 777 123 456"},
        {"-linka", "-linka"},
        {"@SUM(A1)", "@SUM(A1)"},
        {"00012345", "00012345"},
        {"1E5", "1E5"},
        {"12,5", "12,5"},
        {"15.9.2025", "15.9.2025"},
        {"TRUE", "TRUE"},
        {"tab\there", "tab\there"},
        {longNote, longNote.left(32767)}, // as much as a cell of Excel holds
        {"_x0041_", "_x0041_"},           // Excel's escape of "A", as typed
        {"a_X00e9_b_x12_", "a_X00e9_b_x12_"},
    };
    writeLayout("PORADI;40;center;left;1;pořadí\nPOZNAMKA;200;auto;left;1;poznámka\n");
    int place = 0;
    for (const auto& c : cases)
        database.addLot(2025, ++place, "25-100-00001",
                        "POZNAMKA=" + database.other().quote(c.typed));
    database.addLot(2025, ++place, "25-100-00001",
                    "POZNAMKA=" + database.other().quote(QString(32768, u'y')));
    start();
    const Spreadsheet book = exportRegister("ExportdoExcelu2", "texty"); // gets ".xlsx"
    EXPECT_EQ(boxes.informations.size(), 1) << "the texts cut are told once";
    EXPECT_TRUE(boxes.informations.value(0).contains("zkrácené (počet: 2)"))
        << boxes.informations.value(0).toStdString();
    ASSERT_EQ(book.rows.size(), int(std::size(cases)) + 2) << "the titles, no totals here";
    place = 0;
    for (const auto& c : cases) {
        ++place;
        const SheetCell& cell = book.at(place, 2); // after the lot code the register adds
        EXPECT_EQ(cell.type, "string") << c.typed.left(40).toStdString();
        EXPECT_EQ(cell.value, c.stored) << c.typed.left(40).toStdString();
        EXPECT_EQ(cell.formula, "");
    }
    // Excel reads "_xHHHH_" as the character HHHH (LibreOffice does not): the underscore
    // is written as the format escapes one.
    const QByteArray cells = xlsxPart(work.filePath("texty.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(cells.contains("<t>_x005F_x0041_</t>")) << "_x0041_";
    EXPECT_TRUE(cells.contains("<t>a_x005F_X00e9_b_x005F_x12_</t>")) << "a_X00e9_b_x12_";
}

// A date Excel cannot show (before March 1900: "#####") is the text the grid and the CSV
// show, as the zero date is; a season is a plain number; a user's own filter in Excel
// leaves the hidden rows out of the totals.
TEST_F(ExcelExport, DatesBefore1900AndWholeNumbersAsTheGridShowsThem) {
    const CzechLocale czech;
    writeLayout("ROKS;40;auto;left;1;sezóna\nPARTIECELA;90;auto;left;1;\n"
                "UKONCENO;70;auto;center;1;ukončeno\nMNOZCI;60;auto;right;1;čistého kg\n");
    const struct {
        const char* stored;
        const char* type;
        const char* shown;
    } cases[] = {
        {"1899-12-30", "string", "30.12.1899"}, // an emptied date of the earlier program
        {"1900-01-01", "string", "01.01.1900"}, {"1900-02-28", "string", "28.02.1900"},
        {"0000-00-00", "string", "00.00.0000"}, // as the CSV writes it
        {"1900-03-01", "date", "01.03.1900"},   {"2025-09-15", "date", "15.09.2025"},
    };
    int place = 0;
    for (const auto& c : cases) {
        ++place;
        database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place),
                        QStringLiteral("UKONCENO='%1', MNOZCI=1000").arg(c.stored));
    }
    start();
    const Spreadsheet book = exportRegister();
    ASSERT_EQ(book.rows.size(), int(std::size(cases)) + 2);
    place = 0;
    for (const auto& c : cases) {
        ++place;
        EXPECT_EQ(book.at(place, 2).type, c.type) << c.stored;
        EXPECT_EQ(book.at(place, 2).shown, c.shown) << c.stored;
        EXPECT_EQ(book.at(place, 0).shown, "2025") << "a season is never grouped";
    }
    const QString printed = printedText(work.filePath("export.xlsx"));
    EXPECT_FALSE(printed.contains("###")) << printed.toStdString();

    // The CSV export writes the same dates.
    desktop.saveAnswer = work.filePath("export.csv");
    trigger(*form, "ExportdoCSV1");
    const QString csv = QString::fromUtf8(work.readFile("export.csv"));
    for (const auto& c : cases)
        EXPECT_TRUE(csv.contains(QStringLiteral(";%1;").arg(c.shown))) << c.shown;

    const QByteArray cells = xlsxPart(work.filePath("export.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(cells.contains("<f>SUBTOTAL(109,D2:D7)</f>")) << cells.right(400).toStdString();
}

// The workbook is written under a private temporary name; the file it becomes is the
// user's like any other: a new one as the file-creation mask allows, a replaced one with
// the permissions it had.
TEST_F(ExcelExport, TheFileGetsTheUsersPermissions) {
    database.addLot(2025, 1, "25-100-00001");
    start();
    const mode_t previous = ::umask(022);
    desktop.saveAnswer = work.filePath("new.xlsx");
    trigger(*form, "ExportdoExcelu1");
    ::umask(previous);
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadUser | QFileDevice::WriteUser |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
    EXPECT_EQ(QFile::permissions(work.filePath("new.xlsx")), readable);

    work.writeFile("kept.xlsx", "older");
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser |
                                            QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    QFile::setPermissions(work.filePath("kept.xlsx"), shared);
    desktop.saveAnswer = work.filePath("kept.xlsx");
    trigger(*form, "ExportdoExcelu1");
    EXPECT_NE(work.readFile("kept.xlsx"), "older");
    EXPECT_EQ(QFile::permissions(work.filePath("kept.xlsx")), shared);
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

TEST_F(ExcelExport, AFileThatCannotBeWrittenIsNamedAndNothingIsLeft) {
    database.addLot(2025, 1, "25-100-00001");
    start();
    QDir(work.path()).mkdir("export.xlsx");
    const QStringList before =
        QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    desktop.saveAnswer = work.filePath("export.xlsx");
    trigger(*form, "ExportdoExcelu1");
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].startsWith("Soubor ")) << boxes.errors[0].toStdString();
    EXPECT_TRUE(boxes.errors[0].contains("export.xlsx")) << boxes.errors[0].toStdString();
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              before)
        << "no temporary file is left beside it";

    // A folder that cannot be written to at all.
    boxes.errors.clear();
    desktop.saveAnswer = work.filePath("missing/export.xlsx");
    trigger(*form, "ExportdoExcelu1");
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("missing/export.xlsx")) << boxes.errors[0].toStdString();

    // A cancelled file dialog writes nothing and says nothing.
    boxes.errors.clear();
    desktop.saveAnswer.clear();
    trigger(*form, "ExportdoExcelu1");
    EXPECT_TRUE(boxes.errors.isEmpty());
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              before);
}

// Over 10,000 rows the export can be stopped; what was there before stays as it was.
TEST_F(ExcelExport, AStoppedExportLeavesTheOldFile) {
    database.execute("insert into pp_vu (ROKS, PORADI, PARTIECELA, MNOZCI) "
                     "select 2025, seq, concat('25-', seq), 1.5 from seq_1_to_10001");
    start();
    work.writeFile("export.xlsx", "the workbook of yesterday");
    const QStringList before =
        QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    desktop.saveAnswer = work.filePath("export.xlsx");
    bool stopped = false;
    QTimer::singleShot(0, [&] {
        if (auto* progress = form->findChild<QProgressDialog*>()) {
            progress->cancel();
            stopped = true;
        }
    });
    trigger(*form, "ExportdoExcelu1");
    ASSERT_TRUE(stopped) << "the progress dialog was there to stop";
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(work.readFile("export.xlsx"), "the workbook of yesterday");
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              before);

    // Not stopped, it replaces the file: titles, 10,001 lots, totals.
    trigger(*form, "ExportdoExcelu1");
    const QByteArray rows = xlsxPart(work.filePath("export.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(rows.contains("<row r=\"10003\"")) << rows.right(300).toStdString();
    EXPECT_FALSE(rows.contains("<row r=\"10004\""));
    EXPECT_TRUE(rows.contains("<f>SUBTOTAL(109,S2:S10002)</f><v>15001.5</v>"))
        << "1.5 kg of 10,001 lots, the clean quantity in column S";
}

// The PP list: its own names, its own columns, and no totals.
TEST_F(ExcelExport, ThePpListAsShown) {
    const CzechLocale czech;
    const auto addDocument = [this](const char* day, const char* podnik, const char* partie,
                                    const char* weight) {
        database.execute(QStringLiteral("insert into pp set den='%1', PODNIK='%2', PARTIE='%3', "
                                        "HMOTNOSTPP=%4, NAZEVPODNI='ZD Hulín', "
                                        "NAZ_DRU='pšenice ozimá'")
                             .arg(day, podnik, partie, weight));
    };
    addDocument("2025-03-10", "0123", "2512345", "1000");
    addDocument("2025-03-31", "0123", "2512345", "500.5");
    addDocument("2025-03-12", "124", "2522222", "12345.25");
    addDocument("2025-04-01", "124", "2522222", "7000");
    start();
    TFpp list(form->connection(), [] { return QStringLiteral("2025"); });
    list.show();
    list.DateEdit1->setDate(QDate(2025, 3, 1));
    list.DateEdit2->setDate(QDate(2025, 3, 31));
    desktop.saveAnswer = work.filePath("pp.xlsx");
    trigger(list, "ExportdoExcelu2");
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    ASSERT_EQ(desktop.proposedPaths.size(), 1);
    EXPECT_TRUE(desktop.proposedPaths[0].endsWith("/doklady-pp-2025-03-01-2025-03-31.xlsx"))
        << desktop.proposedPaths[0].toStdString();

    const Spreadsheet book = read("pp.xlsx");
    EXPECT_EQ(book.sheetName, "Doklady PP");
    EXPECT_EQ(book.title, "Doklady PP 01.03.2025 – 31.03.2025");
    ASSERT_EQ(book.rows.size(), 3) << "the titles and two lots, no totals";
    const QStringList titles = book.shownRow(0);
    EXPECT_EQ(titles, QStringList({"žada", "partie", "  množitel", "  sídlo", "KODPAR", "  druh",
                                   "  odrůda", " Gen", "suma PP"}))
        << "the titles as the grid shows them";
    const int podnik = 0, weight = 8;
    EXPECT_EQ(book.at(1, podnik).type, "string");
    EXPECT_EQ(book.at(1, podnik).value, "0123");
    EXPECT_EQ(book.at(1, weight).type, "float");
    EXPECT_EQ(book.at(1, weight).value, "1500.5");
    EXPECT_EQ(book.at(2, weight).shown, grouped("12 345,25"));
    for (const SheetCell& cell : book.rows.last())
        EXPECT_NE(cell.shown, "celkem");
}

} // namespace
