/*
 * Drives the register form's filter and sort commands through its actions on a season of four
 * seeded lots, checking the SQL fragment and caption kept in listState, the lots shown, and the
 * two history files velmora.Fi_ and velmora.Te_, which grow by one CRLF-ended line per step.
 * Stepping back reads those files again, so several tests write them directly to stand for an
 * earlier run or for any other writer of the working directory. The trace file a.txt holds the
 * statements the form runs, which lets a test tell whether the list was read again. One test also
 * opens the TFpp list, whose history is kept in files of its own.
 */
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <filter/FilterHistory.h>
#include <filter/ListCommands.h>
#include <intake/TFpp.h>
#include <lookup/TFhledat.h>
#include <widgets/DateEdit.h>

#include <widgets/ErrorReport.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>

using namespace velmora;

namespace {

// Seeds four lots of season 2025 at places 1, 5, 7 and 9. The first three are 'pšenice' with VYNOS
// 12.5, 99 and 12.4, and the fourth is 'ječmen'. The form is started only after that, so its first
// list holds all four.
class ListCommandsTest : public FormFixture {
protected:
    // A member, so it lasts from SetUp to the end of the test; the expected captions and cells are
    // written with a decimal comma, as in "12,5".
    const CzechLocale czech;
    void SetUp() override {
        FormFixture::SetUp();
        ids << database.addLot(2025, 1, "25-100-00001", "NAZ_DRU='pšenice', VYNOS=12.5")
            << database.addLot(2025, 5, "25-100-00005", "NAZ_DRU='pšenice', VYNOS=99")
            << database.addLot(2025, 7, "25-100-00007", "NAZ_DRU='pšenice', VYNOS=12.4")
            << database.addLot(2025, 9, "25-100-00009", "NAZ_DRU='ječmen', VYNOS=3");
        start();
    }

    // The history files and the trace are compared as bytes in the system's 8-bit encoding, so
    // expected text holding letters like š is encoded the same way before comparing.
    QByteArray system(const QString& text) {
        return QStringEncoder(QStringConverter::System).encode(text);
    }

    QList<int> ids;
};

// Worked example: row 0 is lot 00001, so NAZ_DRU = 'pšenice' keeps three lots. Row 1 of that list
// is lot 00005 at place 5, so "> 5" keeps only 00007. Lot 00009 has a higher place but is
// 'ječmen'.
TEST_F(ListCommandsTest, TwoStepsGiveTheWorkedExampleAndStepBackAndClearUndoThem) {
    select(0, "NAZ_DRU");
    // Emitting the signal fills the captions with the current cell's value without showing the
    // menu.
    emit form->findChild<QMenu*>("Filtr1")->aboutToShow(); // the submenu opens
    // The single-character operator is padded with a second space so that it lines up with the
    // two-character ones.
    EXPECT_EQ(partOf<QAction>(*form, "Nf1")->text(), "NAZ_DRU =  pšenice");
    EXPECT_EQ(partOf<QAction>(*form, "Nf4")->text(), "NAZ_DRU >= pšenice");
    trigger(*form, "Nf1");
    EXPECT_EQ(shownLots().size(), 3);
    select(1, "PORADI");
    trigger(*form, "Nf3");
    EXPECT_EQ(shownLots(), QStringList{"25-100-00007"});
    // Each line of the SQL history is the whole fragment after that step, not just the condition
    // added. The text history keeps the matching caption for each step.
    EXPECT_EQ(work.readFile("velmora.Fi_"),
              system(" and NAZ_DRU = 'pšenice'\r\n and NAZ_DRU = 'pšenice' AND PORADI > 5\r\n"));
    EXPECT_EQ(work.readFile("velmora.Te_"),
              system("NAZ_DRU = pšenice\r\nNAZ_DRU = pšenice, pořadí > 5\r\n"));
    // The statement actually run puts the season condition before the fragment.
    EXPECT_TRUE(work.readFile("a.txt").contains(
        system(" where ROKS = 2025 and NAZ_DRU = 'pšenice' AND PORADI > 5\r\n")));

    trigger(*form, "zobrazitfiltr1");
    EXPECT_EQ(boxes.informations.last(), "NAZ_DRU = pšenice, pořadí > 5");
    // Each step back drops the last line of both files and applies the line before it. Once none
    // is left, the filter is empty, both files are empty and the caption falls back to "Žádný
    // filtr".
    trigger(*form, "smazatposledn1");
    EXPECT_EQ(shownLots().size(), 3) << "the list of the first condition";
    EXPECT_EQ(form->listState().textFiltr, "NAZ_DRU = pšenice");
    trigger(*form, "smazatposledn1");
    EXPECT_EQ(shownLots().size(), 4);
    EXPECT_EQ(form->listState().filtrSQL1, "");
    EXPECT_EQ(form->listState().textFiltr, "Žádný filtr");
    EXPECT_EQ(work.readFile("velmora.Fi_"), QByteArray());
    EXPECT_EQ(work.readFile("velmora.Te_"), QByteArray());
    trigger(*form, "zobrazitfiltr1");
    EXPECT_EQ(boxes.informations.last(), "Žádný filtr");
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

// The cell shows 12,5 but the fragment carries 12.50 with a point, so the comparison is numeric. A
// NULL cell turns "=" into "is null", while ">" on a NULL cell is refused with one error and no
// change.
TEST_F(ListCommandsTest, DecimalsCompareAsNumbersAndEmptyCellsAsEmpty) {
    select(0, "VYNOS"); // 12,5
    trigger(*form, "Nf4");
    EXPECT_EQ(form->listState().filtrSQL1, " and VYNOS >= 12.50");
    EXPECT_EQ(form->listState().textFiltr, "výnos kg >= 12,5");
    EXPECT_EQ(shownLots(), (QStringList{"25-100-00001", "25-100-00005"}))
        << "12,4 is below 12,5, which the server would have read as 12";
    // Clears the whole filter so the NULL half starts from the full list.
    trigger(*form, "smazatcelfiltr1");

    select(0, "UKONCENO"); // NULL
    trigger(*form, "Nf1");
    EXPECT_EQ(form->listState().filtrSQL1, " and UKONCENO is null");
    // None of the seeded lots has UKONCENO set, so all four match.
    EXPECT_EQ(shownLots().size(), 4);
    select(0, "UKONCENO");
    boxes.errors.clear();
    trigger(*form, "Nf3");
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("nelze porovnávat"));
    EXPECT_EQ(form->listState().filtrSQL1, " and UKONCENO is null") << "the filter did not change";
}

// The SQL history has two steps but the text history only one. Stepping back applies the first SQL
// line (PORADI > 1 keeps places 5, 7 and 9), while the caption has no earlier line to return to.
// Both files are cut to what remains.
TEST_F(ListCommandsTest, HistoryFromAnEarlierRunAndAShorterTextFile) {
    work.writeFile("velmora.Fi_", " and PORADI > 1\r\n and PORADI > 1 AND PORADI < 9\r\n");
    work.writeFile("velmora.Te_", "pořadí > 1\r\n");
    trigger(*form, "smazatposledn1");
    EXPECT_EQ(form->listState().filtrSQL1, " and PORADI > 1")
        << "the step before the last stored one";
    EXPECT_EQ(form->listState().textFiltr, "Žádný filtr")
        << "the text file had no step to go back to";
    EXPECT_EQ(shownLots().size(), 3);
    EXPECT_EQ(work.readFile("velmora.Fi_"), " and PORADI > 1\r\n");
    EXPECT_EQ(work.readFile("velmora.Te_"), "");
}

// Anyone who can write the working directory can write the history: a line stepped back
// to is taken only as a filter the program writes, else stepped over with a word in the
// status line, and it runs nothing on a connection that takes several statements at once.
TEST_F(ListCommandsTest, AHostileHistoryLineRunsNothing) {
    // A table that exists only so the test can tell whether a DROP ran.
    database.execute("create table kanarek (x int)");
    // Stepping back from the third line lands on the middle one, which is refused and stepped over
    // to the first line. The text history steps over its middle line "zlé" in the same way.
    work.writeFile("velmora.Fi_", " and PORADI > 1\r\n and 1=1; DROP TABLE kanarek\r\n"
                                  " and PORADI > 1 AND PORADI < 9\r\n");
    work.writeFile("velmora.Te_", "pořadí > 1\r\nzlé\r\npořadí > 1, pořadí < 9\r\n");
    trigger(*form, "smazatposledn1");
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(database.count("kanarek"), 0) << "the table is still there";
    EXPECT_FALSE(work.readFile("a.txt").contains("DROP"));
    EXPECT_EQ(form->listState().filtrSQL1, " and PORADI > 1") << "the line before it";
    EXPECT_EQ(form->listState().textFiltr, "pořadí > 1");
    EXPECT_EQ(shownLots().size(), 3);
    // The status notice names the history file whose line was stepped over.
    const auto* notice = partOf<QLabel>(*form, "lblFiltr");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains("velmora.Fi_")) << notice->text().toStdString();
}

// A folder stands where the text history should be written, so recording the step fails. The error
// names the file, the filter stays empty, the list is not read again and the SQL history is not
// created either.
TEST_F(ListCommandsTest, AStepThatCannotBeRecordedChangesNothing) {
    QDir(work.path()).mkdir("velmora.Te_"); // a folder where the text file should be
    const QByteArray trace = work.readFile("a.txt");
    select(0, "NAZ_DRU");
    trigger(*form, "Nf1");
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("velmora.Te_")) << boxes.errors[0].toStdString();
    EXPECT_EQ(form->listState().filtrSQL1, "");
    EXPECT_EQ(shownLots().size(), 4);
    EXPECT_EQ(work.readFile("a.txt"), trace) << "the list was not read again";
    EXPECT_FALSE(QFile::exists(work.filePath("velmora.Fi_"))) << "the other file as it was";
}

// A condition the server refuses is recorded and applied, which leaves the register's rows closed.
// With nothing loaded, the filter and search commands each report one error. Stepping back then
// returns to the first, working condition.
TEST_F(ListCommandsTest, ARefusedFilterIsKeptUntilSmazatPosledni) {
    select(0, "NAZ_DRU");
    trigger(*form, "Nf1");
    // A condition the server refuses, as one recorded by an older program could be.
    PridejFiltr("velmora", " and NAZ_DRU = 'pšenice' AND NEZNAMY = 1", "chybný");
    form->listState().filtrSQL1 = " and NAZ_DRU = 'pšenice' AND NEZNAMY = 1";
    reportErrors([&] { form->udelejSQL(); });
    ASSERT_FALSE(registerRows(*form)->isOpen());
    boxes.errors.clear();
    select(0, "NAZ_DRU");
    trigger(*form, "Nf1");
    trigger(*form, "Vyhledatvesloupci1");
    ASSERT_EQ(boxes.errors.size(), 2);
    EXPECT_TRUE(boxes.errors[0].contains("není načtený")) << boxes.errors[0].toStdString();
    trigger(*form, "smazatposledn1");
    EXPECT_EQ(shownLots().size(), 3);
    EXPECT_EQ(form->listState().filtrSQL1, " and NAZ_DRU = 'pšenice'");
}

// Sorting replaces only the order clause, so the three 'pšenice' lots stay, first by descending
// place and then ascending.
TEST_F(ListCommandsTest, SortingKeepsTheFilter) {
    select(0, "NAZ_DRU");
    trigger(*form, "Nf1");
    select(0, "PORADI");
    trigger(*form, "Setditsestupn1");
    EXPECT_EQ(form->listState().setridSQL1, "order by PORADI DESC");
    EXPECT_EQ(shownLots(), (QStringList{"25-100-00007", "25-100-00005", "25-100-00001"}));
    select(0, "PORADI");
    trigger(*form, "Setditpodlesloupce1");
    EXPECT_EQ(shownLots(), (QStringList{"25-100-00001", "25-100-00005", "25-100-00007"}));
    EXPECT_TRUE(work.readFile("a.txt").endsWith("order by PORADI\r\n"));
}

// Grower 123 has two documents in March (1000 + 600 = 1600 kg) and grower 124 has one (700 kg), so
// the list shows two lots. Sorting is disabled there.
TEST_F(ListCommandsTest, ThePpListHasItsOwnHistoryAndFiltersSingleDocuments) {
    database.execute("insert into pp (den, PODNIK, PARTIE, HMOTNOSTPP, NAZEVPODNI) values "
                     "('2025-03-10', '123', '2512345', 1000, 'ZD Hulín'), "
                     "('2025-03-11', '123', '2512345', 600, 'ZD Hulín'), "
                     "('2025-03-12', '124', '2522222', 700, 'ZD Hulín')");
    select(0, "NAZ_DRU");
    trigger(*form, "Nf1");
    TFpp list(
        form->connection(), [] { return QStringLiteral("2025"); }, lookup);
    list.show();
    list.DateEdit1->setDate(QDate(2025, 3, 1));
    list.DateEdit2->setDate(QDate(2025, 3, 31));
    EXPECT_EQ(list.FDQuery1->rowCount(), 2);
    EXPECT_FALSE(partOf<QAction>(list, "Setditpodlesloupce1")->isEnabled());
    EXPECT_FALSE(partOf<QAction>(list, "Setditsestupn1")->isEnabled());
    list.FDQuery1->setCurrentRow(0); // grower 123: 1600 kg in two documents
    // Column 8 is the lot's summed weight.
    list.DBGrid1->setCurrentIndex(list.DBGrid1->model()->index(0, 8));
    trigger(list, "Nf5");
    // The fragment takes the shown sum 1600 but applies it to single documents (1000, 600 and 700
    // are each below it), so both lots stay and the sum still reads 1600.
    EXPECT_EQ(list.state.filtrSQL1, " and HMOTNOSTPP < 1600.00");
    EXPECT_EQ(list.FDQuery1->rowCount(), 2) << "each document weighs under 1600 kg";
    EXPECT_EQ(list.DBGrid1->model()->index(0, 8).data().toString(), "1600");
    EXPECT_EQ(work.readFile("velmorapp.Fi_"), " and HMOTNOSTPP < 1600.00\r\n");
    EXPECT_EQ(work.readFile("velmora.Fi_"), system(" and NAZ_DRU = 'pšenice'\r\n"))
        << "the register's history is its own";
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

// Row 1 is lot 00005, whose VYNOS is 99, so "<=" is captioned with 99.
TEST_F(ListCommandsTest, FilterMenuShowsTheCellsValue) {
    select(1, "VYNOS");
    auto* filter = form->findChild<QMenu*>("Filtr1");
    filter->popup(form->mapToGlobal(QPoint(400, 200)));
    // Lets the popup's show handling run so the captions are filled.
    QTest::qWait(50);
    EXPECT_EQ(partOf<QAction>(*form, "Nf6")->text(), "výnos kg <= 99");
    savePicture(*filter, "filter-submenu");
    filter->close();

    // On an empty list the captions stay; the commands say why they do nothing.
    seasonSelector(*form)->setValue(2030);
    filter->popup(form->mapToGlobal(QPoint(400, 200)));
    QTest::qWait(50);
    EXPECT_EQ(partOf<QAction>(*form, "Nf6")->text(), "výnos kg <= 99");
    filter->close();
    trigger(*form, "Setditpodlesloupce1");
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_EQ(boxes.errors[0], "Seznam je prázdný: není buňka, podle které by se dalo třídit.");
}

} // namespace
