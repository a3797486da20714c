/*
 * Tests of the crate panel, which lists the crates of the register's current lot and sums their
 * balance and original balance. The shown cases list crates whose code is the lot's code alone or
 * the lot's code followed by a dash and a suffix. Each test seeds the database, starts the form,
 * then drives the register through its rows, grid, season selector, buttons or keys. It calls
 * settle so the panel's deferred reload runs before the grid and the sum labels are read. Message
 * boxes land in boxes and answer from boxes.answers, so no dialog blocks a test.
 */
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/CratePanel.h>
#include <crates/TfrmBedny.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace velmora;

namespace {

class CratePanelTest : public FormFixture {
protected:
    // The expected sums use a decimal comma and a no-break space between thousands, so the locale
    // object lives as long as each test.
    const CzechLocale czech;

    CratePanel& panel() { return *cratePanel(*form); }
    // Lets the panel's reload, which waits for the register to come to rest, run.
    void settle() {
        // A zero wait lets zero-length timers fire; processEvents then handles whatever they
        // posted.
        QTest::qWait(0);
        QApplication::processEvents();
    }
    // The count comes from the panel's dataset and the text from the grid model's column 1, the
    // crate number.
    QStringList listedCrates() {
        QStringList numbers;
        for (int row = 0; row < panel().FDQuery1b->rowCount(); ++row)
            numbers << panel().DBGrid2->model()->index(row, 1).data().toString();
        return numbers;
    }
    // Balance sum, then original-balance sum, as one string so a test compares both at once.
    QString sums() { return panel().sumZustatek->text() + " | " + panel().sumPuvzusta->text(); }
    const QString nbsp = QString(QChar(0x00A0));
};

TEST_F(CratePanelTest, ListsTheLotsOwnCratesWithExactSums) {
    const int id = database.addLot(2025, 1, "x");
    start();
    struct Step {
        const char* what;
        QString lot;
        bool withZero;
        QStringList lookalikes; // codes of crates that belong to other lots
        QStringList listed;
        QString sums;
    };
    // Crates 1, 4300 and 9 give 100.50 + 2000 + 1 = 2101.5 and 800 + 2000.20 + 1 = 2801.2.
    const QString positive = "2" + nbsp + "101,5 | 2" + nbsp + "801,2";
    // With zero and negative balances, crates 7 (0, 500) and 8 (-3.5, 10) join: 2101.5 - 3.5 =
    // 2098.0 and 2801.2 + 510 = 3311.2. The "25-1" case lacks crate 9, so its sums are one less.
    const std::vector<Step> steps = {
        {"positive balances",
         "25-100-00001",
         false,
         {"25-100-000012-01", "25-100-0000-01"},
         {"1", "9", "4300"},
         positive},
        {"with zero and negative balances",
         "25-100-00001",
         true,
         {"25-100-000012-01"},
         {"1", "7", "9", "4300", "8"},
         "2" + nbsp + "098,0 | 3" + nbsp + "311,2"},
        {"a lot whose code begins another's",
         "25-1",
         false,
         {"25-12-01", "25-10-01"},
         {"1", "4300"},
         "2" + nbsp + "100,5 | 2" + nbsp + "800,2"},
        {"wildcards, quotes, a backslash and the escape character in the code",
         "25%1_\"x\\!",
         false,
         {"25AB1C\"x\\!-01", "25%1_\"x\\\\!-01", "25%1_\"x!-01", "25%1_\"x\\-01"},
         {"1", "4300", "9"},
         positive},
    };
    // The server reads a LIKE pattern's escapes the same in both modes of literals.
    for (const char* mode : {"DEFAULT", "'NO_BACKSLASH_ESCAPES'"})
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            SCOPED_TRACE(mode);
            // The mode is set on the form's own connection, so the panel's query runs under each
            // mode.
            form->connection().execute(QStringLiteral("set session sql_mode = ") + mode);
            // Crates are wiped per step, so each step's expectations count only its own rows.
            database.execute("delete from sklpalety");
            database.addCrate(1, step.lot + "-01", "100.50", "800");
            database.addCrate(4300, step.lot + "-02", "2000", "2000.20");
            // Crate 4301 matches the lot's code yet is never among the listed numbers.
            database.addCrate(4301, step.lot + "-03", "999", "999"); // another line's numbers
            database.addCrate(7, step.lot + "-01", "0", "500");
            database.addCrate(8, step.lot + "-04", "-3.5", "10");
            // For "25-1" the bare-code crate is left out, so its sums differ from positive by
            // exactly 1.
            if (step.lot != "25-1")
                database.addCrate(9, step.lot, "1", "1"); // the bare lot code is the lot's too
            // Lookalike crates get numbers from 100 upward; none of them may appear in the list.
            int other = 100;
            for (const QString& code : step.lookalikes)
                database.addCrate(other++, code, "50", "50");
            database.execute(QStringLiteral("update pp_vu set PARTIECELA=%1 where id=%2")
                                 .arg(database.other().quote(step.lot), QString::number(id)));
            // The checkbox decides whether crates with a zero or negative balance are listed.
            panel().CheckBox1->setChecked(step.withZero);
            form->udelejSQL();
            settle();
            EXPECT_EQ(listedCrates(), step.listed);
            EXPECT_EQ(sums(), step.sums);
            EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
        }
    const QStringList columns{"dil", "CISLO", "MISTO", "zůstatek", "MJ", "pův.zůst."};
    for (int column = 0; column < columns.size(); ++column)
        EXPECT_EQ(panel().DBGrid2->model()->headerData(column, Qt::Horizontal).toString(),
                  columns[column]);
}

// Making the balance columns nullable lets crates carry NULL balances.
TEST_F(CratePanelTest, NoCratesNullBalancesAndNoLotShowZero) {
    database.execute("alter table sklpalety modify ZUSTATEK decimal(12,2) null, "
                     "modify PUVZUSTA decimal(12,2) null, modify ZBYTEK decimal(12,2) null");
    database.addLot(2025, 1, "25-100-00001");
    database.addLot(2025, 2, "25-100-00002");
    database.addCrate(1, "25-100-00002-01", "NULL", "NULL");
    database.addCrate(2, "25-100-00002-01", "10", "NULL");
    start();
    settle();
    EXPECT_EQ(listedCrates(), QStringList{});
    EXPECT_EQ(sums(), "0,0 | 0,0");

    panel().CheckBox1->setChecked(true);
    // Row 1 is the second lot, the only one with crates.
    registerRows(*form)->setCurrentRow(1);
    settle();
    EXPECT_EQ(listedCrates(), (QStringList{"1", "2"}));
    // 10 + NULL sums to 10 and NULL + NULL to 0, so the labels read 10,0 and 0,0.
    EXPECT_EQ(sums(), "10,0 | 0,0") << "a NULL balance adds nothing";

    // A register row without a lot code has no crates, not every crate without a code.
    database.addLot(2025, 3, "");
    // A crate with an empty code must not match the lot with an empty code.
    database.addCrate(3, "", "20", "20");
    form->udelejSQL();
    registerRows(*form)->setCurrentRow(2);
    settle();
    EXPECT_EQ(listedCrates(), QStringList{});
    EXPECT_EQ(sums(), "0,0 | 0,0");

    seasonSelector(*form)->setValue(2030); // a season without lots
    settle();
    EXPECT_EQ(listedCrates(), QStringList{});
    EXPECT_EQ(sums(), "0,0 | 0,0") << "no lot: no crates, never every crate of the plant";
    // No settle follows, so the list is read straight after the checkbox changes.
    panel().CheckBox1->setChecked(false);
    EXPECT_EQ(listedCrates(), QStringList{});
}

TEST_F(CratePanelTest, AddCratesSaysWhyItDoesNothingWithoutALot) {
    database.addLot(2025, 1, "");
    start();
    settle();
    // With an empty lot code the button only informs; the second click, on an empty season, gives
    // another message.
    panel().Button2->click(); // the sheet would block the test if it opened
    ASSERT_EQ(boxes.informations.size(), 1);
    EXPECT_TRUE(boxes.informations[0].startsWith("Partie nemá kód"));
    seasonSelector(*form)->setValue(2030);
    panel().Button2->click();
    ASSERT_EQ(boxes.informations.size(), 2);
    EXPECT_TRUE(boxes.informations[1].startsWith("Registr je prázdný"));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(CratePanelTest, FollowsMovesSavesAndDeletions) {
    const int first = database.addLot(2025, 1, "25-100-00001");
    database.addLot(2025, 2, "25-100-00002");
    database.addCrate(11, "25-100-00001-01", "100");
    database.addCrate(22, "25-100-00002-01", "200");
    start();
    settle();
    EXPECT_EQ(listedCrates(), QStringList{"11"});

    // Column 3 of row 1 moves the cursor to the second lot.
    registerGrid(*form)->setCurrentIndex(registerGrid(*form)->model()->index(1, 3));
    settle();
    EXPECT_EQ(listedCrates(), QStringList{"22"}) << "after a move";

    // The balance changes on another connection; only the rebuild through Button1Click shows 250.
    database.other().execute("update sklpalety set ZUSTATEK=250 where cislo=22");
    form->Button1Click();
    settle();
    EXPECT_EQ(sums(), "250,0 | 0,0") << "after a rebuild, on the remembered lot";

    boxes.answers = {true};
    registerGrid(*form)->setFocus();
    // Ctrl+Delete with a yes queued deletes the current, second lot, and the cursor falls back to
    // the first.
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    settle();
    EXPECT_EQ(registerRows(*form)->current("id").integer(), first);
    EXPECT_EQ(listedCrates(), QStringList{"11"}) << "after a deletion";

    // This press comes with no answer queued; only the next press, with a yes queued, leaves pp_vu
    // empty.
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    boxes.answers = {true};
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    settle();
    EXPECT_EQ(database.count("pp_vu"), 0);
    EXPECT_EQ(listedCrates(), QStringList{}) << "the deletion that empties the register";
    EXPECT_EQ(sums(), "0,0 | 0,0");
}

TEST_F(CratePanelTest, HoldingTheCursorKeyLoadsOnlyWhereItStops) {
    for (int place = 1; place <= 40; ++place) {
        const QString lot = QStringLiteral("25-100-%1").arg(place, 5, 10, QChar('0'));
        database.addLot(2025, place, lot);
        database.addCrate(place, lot + "-01", QString::number(place));
    }
    start();
    settle();
    registerGrid(*form)->setFocus();
    // Counts how many times the crate dataset opens while the queued presses are handled.
    QSignalSpy loads(panel().FDQuery1b, &DataSet::opened);
    // Key repeat delivers presses faster than a reload: 30 of them wait in the queue.
    for (int press = 0; press < 30; ++press)
        QApplication::postEvent(registerGrid(*form),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    settle();
    // Thirty presses down from row 0 end on row 30, the lot at place 31, whose only crate is 31.
    EXPECT_EQ(registerRows(*form)->currentRow(), 30);
    EXPECT_EQ(loads.count(), 1) << "one reload, for the lot where the cursor stopped";
    EXPECT_EQ(listedCrates(), QStringList{"31"});
}

TEST_F(CratePanelTest, AddCratesOpensTheSheetForTheLotAndShowsWhatWasWritten) {
    // The lot weighs 1234.6; the sheet shows it as 1235 in celkem.
    database.addLot(2025, 1, "25-100-00001", "MNOZCI=1234.6, NAZEVOSIVA='pšenice ozimá Julie C1'");
    database.addCrate(5, "", "0");
    database.addCrate(6, "25-100-00001-01", "612.5", "800", "A-01");
    database.addCrate(41, "25-100-00001-02", "800", "800", "SKLAD-1");
    database.addCrate(42, "25-100-00001-02", "745", "800", "SKLAD-1");
    start();
    settle();
    bool shown = false;
    // Button2's click blocks while the sheet is modal, so this zero timer runs inside the sheet's
    // own event loop.
    QTimer::singleShot(0, [&] {
        TfrmBedny& shownSheet = *sheet;
        shown = shownSheet.isVisible() && shownSheet.isModal();
        EXPECT_EQ(shownSheet.celkem, 1235);
        EXPECT_EQ(shownSheet.pace, "25-100-00001");
        EXPECT_EQ(shownSheet.nazd, "pšenice ozimá");
        EXPECT_EQ(shownSheet.nazo, "Julie");
        EXPECT_EQ(shownSheet.stup, "C1");
        EXPECT_EQ(shownSheet.naze, "pšenice ozimá Julie C1");
        EXPECT_EQ(shownSheet.cpc, "DU");
        EXPECT_EQ(shownSheet.lblCelkemHodnota->text(), "1" + nbsp + "235");
        // While the sheet is open, crate 5 is written onto the lot with a balance of 400, as if
        // the sheet had written it.
        database.other().execute("update sklpalety set PARTIECELA='25-100-00001-01', "
                                 "ZUSTATEK=400 where cislo=5");
        shownSheet.btnZpet->click();
    });
    panel().Button2->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(listedCrates(), (QStringList{"5", "6", "41", "42"}))
        << "the panel shows the crates just written";
    // 400 + 612.5 + 800 + 745 = 2557.5; crate 5's original balance adds nothing to 800 + 800 + 800
    // = 2400.
    EXPECT_EQ(sums(), "2" + nbsp + "557,5 | 2" + nbsp + "400,0");
    savePicture(*form, "main-window-crates");
}

} // namespace
