/*
 * Tests the crate sheet, which has twelve rows of part, crate number, quantity and place. The
 * sheet is checked against a test database, and the recorded message boxes, a trace file and the
 * sklpalety rows are inspected afterwards. Each test fills rows through the fixture helpers, moves
 * the focus or presses Zpět or Zapsat, and then reads boxes (refusals, questions, answers,
 * informations, errors), work's a.txt and crate(). Focus checks need open() first, because the
 * sheet must be the active window before focus moves mean anything. Typed texts live in the one
 * sheet object, so they outlast hiding and reopening.
 */
#include "support/FormFixture.h"

#include <crates/CrateStatements.h>
#include <crates/TfrmBedny.h>
#include <widgets/DigitsEdit.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

using namespace velmora;

namespace {

class CrateSheet : public FormFixture {
protected:
    const CzechLocale czech;
    // Sets the lot values before any test opens the sheet. Zapsat appends a two-digit part to
    // pace, so part 3 gives "25-100-00001-03". celkem is the plan the running sum is coloured
    // against. nazd, nazo, stup, naze and cpc land in NAZ_DRU, NAZ_ODRU, STUPEN, NAZEVOSIVA and
    // CPC, as the Zapsat test reads back.
    void SetUp() override {
        FormFixture::SetUp();
        start();
        sheet->celkem = 1500;
        sheet->pace = "25-100-00001";
        sheet->nazd = "pšenice ozimá";
        sheet->nazo = "Julie";
        sheet->stup = "C1";
        sheet->naze = "pšenice ozimá Julie C1";
        sheet->cpc = "DU";
    }
    // Only hides the sheet; texts already set on its fields are not cleared here.
    void TearDown() override { sheet->hide(); }
    // Shows the sheet as the active window, as the user has it in front of them.
    void open() {
        sheet->show();
        sheet->activateWindow();
        // An ASSERT inside a void helper returns from open() only, so the calling test carries on
        // after a failed activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    }
    // Uses setText, which bypasses the keyboard digit filter and raises no focus-leaving check.
    // Rows can therefore carry text the field checks would refuse, such as "12,5", "1e5" or "a",
    // straight to Zapsat. Rows are numbered 1 to 12.
    void fill(int row, const char* dil, const char* cislo, const char* mnozstvi,
              const char* misto) {
        sheet->edDIL[row]->setText(QString::fromUtf8(dil));
        sheet->edCISLO[row]->setText(QString::fromUtf8(cislo));
        sheet->edMNOZSTVI[row]->setText(QString::fromUtf8(mnozstvi));
        sheet->edMISTO[row]->setText(QString::fromUtf8(misto));
    }
    // Moves the focus as a click would, and lets the leaving check run.
    void click(QWidget* target) {
        target->setFocus(Qt::MouseFocusReason);
        // A zero wait still runs the event loop once, so a refusal box raised by the focus change
        // is recorded before the caller asserts.
        QTest::qWait(0);
    }
    // The colour tests expect black below the plan, green at it and red above it.
    QColor sumColour() { return sheet->lblSoucetHodnota->palette().color(QPalette::WindowText); }
    // The column list is pasted unquoted, so it may hold expressions such as
    // date(DATUMBAL)=curdate(). concat_ws joins them with '|' into one comparable string.
    QString crate(int cislo, const char* columns) {
        return database.value(QStringLiteral("select concat_ws('|', %1) from sklpalety where "
                                             "cislo=%2")
                                  .arg(QLatin1String(columns))
                                  .arg(cislo));
    }
    // Sums and quantities group thousands with a no-break space, so 1499 appears as "1" + nbsp +
    // "499".
    const QString nbsp = QString(QChar(0x00A0));
};

TEST_F(CrateSheet, HasTwelveRowsOfFieldsAtTheirPlaces) {
    open();
    EXPECT_EQ(sheet->windowTitle(), "Evidence beden (Dadure)");
    for (int row = 1; row <= 12; ++row) {
        // Rows sit 30 pixels apart from 80, so row 1 is at 80 and row 12 at 80 + 30 * 11 = 410.
        const int top = 80 + 30 * (row - 1);
        EXPECT_EQ(sheet->edDIL[row]->geometry(), QRect(20, top, 50, 23));
        EXPECT_EQ(sheet->edCISLO[row]->geometry(), QRect(80, top, 70, 23));
        EXPECT_EQ(sheet->edMNOZSTVI[row]->geometry(), QRect(160, top, 80, 23));
        EXPECT_EQ(sheet->edMISTO[row]->geometry(), QRect(250, top, 210, 23));
    }
    EXPECT_EQ(sheet->edDIL[1]->maxLength(), 2);
    EXPECT_EQ(sheet->edCISLO[1]->maxLength(), 4);
    EXPECT_EQ(sheet->edMNOZSTVI[1]->maxLength(), 5);
    EXPECT_EQ(sheet->edMISTO[1]->maxLength(), 15);
    EXPECT_EQ(sheet->edDIL[7]->placeholderText(), "Díl");
    EXPECT_EQ(QApplication::focusWidget(), sheet->btnZpet) << "the first of the tab order";
    // geometry().right() is left + width - 1, so adding 1 gives the button's outer edge, 20 pixels
    // inside the sheet.
    EXPECT_EQ(sheet->btnZapsat->geometry().right() + 1, sheet->width() - 20);

    // Typing goes through the keyboard filter, unlike fill(): "12a,b-3" keeps only 1, 2 and 3.
    QTest::keyClicks(sheet->edCISLO[1], "12a,b-3");
    EXPECT_EQ(sheet->edCISLO[1]->text(), "123") << "the keyboard gives digits only";
    // An empty list means every control carries an accessible name. The quantity field of row 3
    // shows the pattern with its row number.
    EXPECT_EQ(unnamedControls(*sheet), QStringList{});
    EXPECT_EQ(accessibleName(sheet->edMNOZSTVI[3]), "Množství kg, řádek 3");
}

TEST_F(CrateSheet, EnterMovesThroughTheRowsToZpetAndTextsStay) {
    open();
    click(sheet->edDIL[1]);
    QTest::keyClick(sheet->edDIL[1], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), sheet->edCISLO[1]);
    // There are 48 fields in 12 rows of 4, and the first Enter already reached CISLO of row 1, the
    // second field. So 46 more presses go from field 2 to field 48, MISTO of row 12.
    for (int step = 0; step < 4 * 12 - 2; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), sheet->edMISTO[12]);
    // "nikde" is no known place, yet Enter from the last field into Zpět must raise no refusal.
    sheet->edMISTO[12]->setText("nikde");
    QTest::keyClick(sheet->edMISTO[12], Qt::Key_Return);
    QTest::qWait(0);
    EXPECT_EQ(QApplication::focusWidget(), sheet->btnZpet) << "no check on the way to Zpět";
    EXPECT_TRUE(boxes.refusals.isEmpty());
    QTest::keyClick(sheet->btnZpet, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->btnZapsat);

    // Row 2 is filled and the sheet is left by Zpět. The lot and plan are then changed while it is
    // hidden.
    fill(2, "1", "12", "300", "");
    sheet->btnZpet->click();
    EXPECT_FALSE(sheet->isVisible());
    sheet->pace = "25-100-00002";
    sheet->celkem = 300;
    open();
    EXPECT_EQ(sheet->edCISLO[2]->text(), "12") << "texts stay for the next opening";
    // The labels are refreshed on showing: the new plan of 300 and the sum of the kept quantity
    // 300 both appear after reopening.
    EXPECT_EQ(sheet->lblCelkemHodnota->text(), "300");
    EXPECT_EQ(sheet->lblSoucetHodnota->text(), "300");
    EXPECT_EQ(database.count("sklpalety"), 0) << "Zpět writes nothing";
}

// Traces include the following. A plan of 0 with nothing typed sums to 0 and is green, and a plan
// of 0 with 1 typed is red. 1000 + "12,5" + 501 shows 1501, because the comma text adds nothing to
// the running sum. Twelve rows of 99999 give 1199988, red against 1500.
TEST_F(CrateSheet, RunningSumIsColouredAgainstThePlan) {
    const QColor black(Qt::black), green(0, 128, 0), red(255, 0, 0);
    struct {
        int plan;
        QStringList quantities;
        QString sum;
        QColor colour;
    } cases[] = {
        {0, {}, "0", green},
        {0, {"1"}, "1", red},
        {1500, {"1000", "499"}, "1" + nbsp + "499", black},
        {1500, {"1000", "500"}, "1" + nbsp + "500", green},
        {1500, {"1000", "12,5", "501"}, "1" + nbsp + "501", red},
        {1500, QStringList(12, "99999"), "1" + nbsp + "199" + nbsp + "988", red},
    };
    open();
    for (const auto& c : cases) {
        for (int row = 1; row <= 12; ++row)
            sheet->edMNOZSTVI[row]->setText(row <= c.quantities.size() ? c.quantities[row - 1]
                                                                       : "");
        sheet->celkem = c.plan;
        // Hiding and reopening is what refreshes the sum and its colour after the plan changes.
        sheet->hide();
        open();
        EXPECT_EQ(sheet->lblSoucetHodnota->text(), c.sum);
        EXPECT_EQ(sumColour(), c.colour) << c.sum.toStdString();
    }
    savePicture(*sheet, "crate-sheet-red");
    // Clearing row 12 leaves 11 × 99999 = 1099989, which equals the plan set next, so the sum
    // turns green.
    sheet->edMNOZSTVI[12]->clear();
    sheet->celkem = 12 * 99999 - 99999;
    sheet->hide();
    open();
    EXPECT_EQ(sumColour(), green);
    savePicture(*sheet, "crate-sheet-green");
}

// The cases show 4300 accepted, 4301 and 9999 refused with one box and the focus sent back, and 0
// and empty passed on leaving.
TEST_F(CrateSheet, CrateNumbersAboveTheRangeAreRefused) {
    open();
    struct {
        const char* typed;
        bool refused;
    } cases[] = {{"4300", false}, {"4301", true}, {"0", false}, {"", false}, {"9999", true}};
    for (const auto& c : cases) {
        // Cleared per case so each expectation sees only the box its own input raised.
        boxes.refusals.clear();
        click(sheet->edCISLO[1]);
        sheet->edCISLO[1]->setText(c.typed);
        click(sheet->edMNOZSTVI[1]);
        EXPECT_EQ(boxes.refusals,
                  c.refused ? QStringList{"Chybné číslo kontejneru!"} : QStringList{})
            << c.typed;
        EXPECT_EQ(QApplication::focusWidget(), c.refused ? sheet->edCISLO[1] : sheet->edMNOZSTVI[1])
            << c.typed;
    }
}

TEST_F(CrateSheet, PlacesAreFoundByCodeOrNameAndMustBeFree) {
    // From the cases, the third argument is how many crates the place takes and the fourth the
    // crate it holds. A-02 (1, 1234) is refused as taken, while SKLAD-1 (400, 77) is still
    // accepted with a crate in it.
    database.addPlace("A-01", "A01", 1, 0);
    database.addPlace("A-02", "A02", 1, 1234);
    database.addPlace("SKLAD-1", "S1", 400, 77);
    database.addPlace("O'Brien-1", "OB", 1, 0);
    open();
    struct {
        const char* typed;
        const char* shown;
        const char* refusal; // empty: accepted
    } cases[] = {
        {"A01", "A-01", ""},
        {"A-01", "A-01", ""},
        {"S1", "SKLAD-1", ""},
        {"A02", "A-02", "POZOR! Toto místo již obsazeno: 1234"},
        {"A-99", "A-99", "POZOR! Toto místo nenalezeno."},
        {"a01", "A-01", ""}, // the plant's collation ignores letter case
        {"", "", "POZOR! Toto místo nenalezeno."},
        {"O'Brien-1", "O'Brien-1", ""},
        {"x' or '1'='1", "x' or '1'='1", "POZOR! Toto místo nenalezeno."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.refusals.clear();
        click(sheet->edMISTO[1]);
        sheet->edMISTO[1]->setText(QString::fromUtf8(c.typed));
        click(sheet->edDIL[2]);
        EXPECT_EQ(sheet->edMISTO[1]->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(boxes.refusals.join(""), QString::fromUtf8(c.refusal));
        EXPECT_EQ(QApplication::focusWidget(),
                  *c.refusal ? static_cast<QWidget*>(sheet->edMISTO[1]) : sheet->edDIL[2]);
    }
    // No lookup raised an error box, including the ones whose text holds apostrophes.
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

TEST_F(CrateSheet, EachRefusalShowsOneBoxAndZpetIsAlwaysReachable) {
    open();
    click(sheet->edMISTO[1]);
    // The place is set while focused and crate 5000 is set without focus, so leaving the place is
    // the first check to fire.
    sheet->edMISTO[1]->setText("nikde");
    sheet->edCISLO[2]->setText("5000");
    click(sheet->edCISLO[2]); // from one refusing field straight into another
    // The wait gives any second, deferred refusal time to appear, so the count of one below means
    // something.
    QTest::qWait(20);
    EXPECT_EQ(boxes.refusals, QStringList{"POZOR! Toto místo nenalezeno."});
    EXPECT_EQ(QApplication::focusWidget(), sheet->edMISTO[1]);

    // Zpět is reached and pressed although row 1 still holds an unknown place.
    click(sheet->btnZpet);
    QTest::qWait(20);
    EXPECT_EQ(boxes.refusals.size(), 1) << "leaving for Zpět checks nothing";
    sheet->btnZpet->click();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(CrateSheet, ZapsatFillsTheCrateWithExactlyTheStatement) {
    database.addCrate(12, "", "0");
    database.addPlace("A-01", "A01", 1, 0);
    open();
    fill(1, "3", "12", "500", "A-01");
    // Answers are consumed in order, one per question box.
    boxes.answers = {true};
    sheet->btnZapsat->click();
    EXPECT_EQ(boxes.questions,
              QStringList{"Ukládám:: Řádek 1: Díl=3, Číslo=12, Místo=A-01, Mn=500"});
    // The statement is exact. Part 3 becomes "-03", the place is written by its full name, lines
    // end in CRLF, and quantity 500 is written as 0500.
    EXPECT_EQ(QString::fromUtf8(work.readFile("a.txt")),
              "update sklpalety SET PARTIECELA = '25-100-00001-03',\r\n"
              "LOMENI=0,STREDISKO=\"11\",\r\n"
              "MISTO='A-01',\r\n"
              "NAZ_DRU='pšenice ozimá',NAZ_ODRU='Julie',\r\n"
              "STUPEN='C1',NAZEVOSIVA='pšenice ozimá Julie C1',\r\n"
              "DATUMBAL = NOW(), PPOHYB = NOW(),\r\n"
              "ZBYTEK = 0500,\r\n"
              "ZUSTATEK = ZBYTEK, PUVZUSTA = ZUSTATEK, CPC='DU'\r\n"
              " where cislo='12'\r\n"
              ";\r\n");
    // The read-back shows one quantity in ZBYTEK, ZUSTATEK and PUVZUSTA through the chained
    // assignments, and both dates set to today (1|1).
    EXPECT_EQ(crate(12, "PARTIECELA, LOMENI, STREDISKO, MISTO, NAZ_DRU, NAZ_ODRU, STUPEN, "
                        "NAZEVOSIVA, ZBYTEK, ZUSTATEK, PUVZUSTA, CPC, date(DATUMBAL)=curdate(), "
                        "date(PPOHYB)=curdate()"),
              "25-100-00001-03|0|11|A-01|pšenice ozimá|Julie|C1|pšenice ozimá Julie C1|500.00|"
              "500.00|500.00|DU|1|1");
    EXPECT_EQ(boxes.informations, QStringList{"Zpracování dokončeno."});
    // After success the sheet stays open with its rows, unlike Zpět.
    EXPECT_EQ(sheet->edCISLO[1]->text(), "12") << "the rows stay on the sheet";
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(CrateSheet, RowsAreSkippedRefusedOrReportedAsTheyDeserve) {
    // Crates 1 to 4 and 6 start empty. Crate 5 holds another lot and crate 7 holds this lot with
    // 300 kg. A is the code of place A-1.
    for (int cislo : {1, 2, 3, 4, 6})
        database.addCrate(cislo, "", "0");
    database.addCrate(5, "25-777-00007-01", "1234.5", "1234.5");
    database.addCrate(7, "25-100-00001-01", "300", "300");
    database.addPlace("A-1", "A", 50, 0);
    open();
    fill(1, "", "1", "100", "A");    // no part number: not asked
    fill(2, "1", "2", "200", "A");   // answered No
    fill(3, "1", "3", "12,5", "A");  // a pasted decimal comma
    fill(4, "2", "999", "100", "A"); // no such crate
    fill(5, "3", "5", "100", "A");   // another lot's seed: asked, No
    fill(6, "4", "4", "1e5", "A");   // no quantity
    fill(7, "5", "7", "50", "A");    // this lot's crate, another balance: asked, Yes
    fill(8, "6", "", "50", "A");     // no crate number
    fill(9, "12", "6", "", "");      // part number alone: no place
    // In order: row 2 No, row 3 Yes, row 4 Yes, row 5 Yes then No to the other-lot question, row 7
    // Yes then Yes to the balance question. Rows 1, 6, 8 and 9 raise no question.
    boxes.answers = {false, true, true, true, false, true, true};
    sheet->btnZapsat->click();
    EXPECT_EQ(boxes.questions,
              (QStringList{"Ukládám:: Řádek 2: Díl=1, Číslo=2, Místo=A-1, Mn=200",
                           "Ukládám:: Řádek 3: Díl=1, Číslo=3, Místo=A-1, Mn=12,5",
                           "Ukládám:: Řádek 4: Díl=2, Číslo=999, Místo=A-1, Mn=100",
                           "Ukládám:: Řádek 5: Díl=3, Číslo=5, Místo=A-1, Mn=100",
                           "Ukládám:: Bedna 5 obsahuje 1" + nbsp +
                               "234,5 kg partie 25-777-00007-01. Přepsat ji partií 25-100-00001?",
                           "Ukládám:: Řádek 7: Díl=5, Číslo=7, Místo=A-1, Mn=50",
                           "Ukládám:: Bedna 7 partie 25-100-00001-01 má zůstatek 300 kg; zápis "
                           "ho přepíše na 50 kg. Přepsat ji?"}));
    EXPECT_EQ(crate(1, "ZUSTATEK"), "0.00");
    EXPECT_EQ(crate(2, "ZUSTATEK"), "0.00");
    // "12,5" is taken here as 12.50, so Zapsat accepts a decimal comma that the running sum
    // ignores.
    EXPECT_EQ(crate(3, "concat_ws(' ', ZBYTEK, ZUSTATEK, PUVZUSTA, MISTO)"),
              "12.50 12.50 12.50 A-1")
        << "the place under its full name";
    EXPECT_EQ(crate(5, "concat_ws(' ', PARTIECELA, ZUSTATEK)"), "25-777-00007-01 1234.50");
    // Part 5 gives "-05", and the balance of 300 is replaced by 50 after the second Yes.
    EXPECT_EQ(crate(7, "concat_ws(' ', PARTIECELA, ZUSTATEK)"), "25-100-00001-05 50.00");
    // Row 9 was refused for its empty place before any question, so crate 6 keeps its blank part
    // and its place.
    EXPECT_EQ(crate(6, "concat_ws(' ', PARTIECELA, ZUSTATEK, MISTO)"), " 0.00 SKLAD1");
    EXPECT_TRUE(work.readFile("a.txt").contains(" where cislo='7'"))
        << "the trace holds the last row written";
    // The code "A" was resolved to A-1 during Zapsat and written back into the field.
    EXPECT_EQ(sheet->edMISTO[3]->text(), "A-1") << "the sheet shows the completed place";
    ASSERT_EQ(boxes.informations.size(), 1);
    const QString done = boxes.informations[0];
    EXPECT_TRUE(done.startsWith("Zpracování dokončeno.")) << done.toStdString();
    EXPECT_TRUE(done.contains("Řádek 4: bedna 999 v evidenci beden není")) << done.toStdString();
    EXPECT_TRUE(done.contains("Řádek 6: množství „1e5“")) << done.toStdString();
    EXPECT_TRUE(done.contains("Řádek 8: „“ není číslo bedny")) << done.toStdString();
    EXPECT_TRUE(done.contains("Řádek 9: POZOR! Toto místo nenalezeno; řádek nebyl zapsán."))
        << done.toStdString();
    // Row 4 was asked and confirmed, then reported as unknown, while a declined row is not listed.
    EXPECT_FALSE(done.contains("Řádek 2")) << "a row the user declined is no problem";
}

// What the field checks may have missed (a place kept from an earlier opening or taken
// since, a row left towards "Zpět", a pasted part number) is checked again at "Zapsat",
// and a crate is written once per press, never over stock that moved without a question.
TEST_F(CrateSheet, TheWriteChecksEveryRowAgain) {
    for (int cislo : {1, 2, 3})
        database.addCrate(cislo, "", "0");
    database.addCrate(40, "25-100-00001-01", "100", "100", "B-1");
    // Row 6 writes crate 40 into this place. The place holding that same crate is not a refusal.
    database.addPlace("B-1", "B", 1, 40); // a single-crate place holding crate 40
    database.addPlace("C-1", "C", 1, 0);
    open();
    fill(1, "1", "1", "100", "C");     // a free single-crate place by its code
    fill(2, "2", "2", "100", "B");     // taken by another crate
    // Crate 1 appears twice in one press; the second row is refused even though it names a free
    // place.
    fill(3, "3", "1", "100", "C-1");   // crate 1 again
    fill(4, "a", "3", "100", "C-1");   // a pasted part number
    fill(5, "1", "3", "100", "nikde"); // no such place
    fill(6, "1", "40", "100", "B-1");  // the crate in its own place, balance unchanged
    boxes.answers = {true, true};
    sheet->btnZapsat->click();
    EXPECT_EQ(boxes.questions,
              (QStringList{"Ukládám:: Řádek 1: Díl=1, Číslo=1, Místo=C-1, Mn=100",
                           "Ukládám:: Řádek 6: Díl=1, Číslo=40, Místo=B-1, Mn=100"}))
        << "no question over a balance that is already the one written";
    EXPECT_EQ(crate(1, "concat_ws(' ', PARTIECELA, MISTO)"), "25-100-00001-01 C-1");
    EXPECT_EQ(crate(2, "PARTIECELA"), "");
    EXPECT_EQ(crate(3, "PARTIECELA"), "");
    // The code was resolved to B-1 although the row itself was refused.
    EXPECT_EQ(sheet->edMISTO[2]->text(), "B-1");
    ASSERT_EQ(boxes.informations.size(), 1);
    const QString done = boxes.informations[0];
    for (const char* named : {"Řádek 2: POZOR! Toto místo již obsazeno: 40; řádek nebyl zapsán.",
                              "Řádek 3: bedna 1 je už na řádku 1; řádek nebyl zapsán.",
                              "Řádek 4: díl „a“ není jedno- ani dvoumístné číslo",
                              "Řádek 5: POZOR! Toto místo nenalezeno; řádek nebyl zapsán."})
        EXPECT_TRUE(done.contains(QString::fromUtf8(named))) << named << "\n" << done.toStdString();

    // Stock moved since: the crate now holds 30 kg of this lot.
    database.execute("update sklpalety set ZUSTATEK=30 where cislo=1");
    // Clearing rows 2 to 6 leaves row 1 alone for the second press, now over a balance of 30 ≠
    // 100.
    for (int row = 2; row <= 6; ++row)
        fill(row, "", "", "", "");
    boxes.questions.clear();
    boxes.answers = {true, false};
    sheet->btnZapsat->click();
    EXPECT_EQ(boxes.questions,
              (QStringList{"Ukládám:: Řádek 1: Díl=1, Číslo=1, Místo=C-1, Mn=100",
                           "Ukládám:: Bedna 1 partie 25-100-00001-01 má zůstatek 30 kg; zápis ho "
                           "přepíše na 100 kg. Přepsat ji?"}));
    EXPECT_EQ(crate(1, "ZUSTATEK"), "30.00") << "answered No: the stock stays as it moved";

    // The place was taken by another crate meanwhile.
    database.execute("update sklmista set cislo=2 where misto='C-1'");
    boxes.questions.clear();
    boxes.informations.clear();
    sheet->btnZapsat->click();
    EXPECT_TRUE(boxes.questions.isEmpty());
    ASSERT_EQ(boxes.informations.size(), 1);
    EXPECT_TRUE(boxes.informations[0].contains("Řádek 1: POZOR! Toto místo již obsazeno: 2;"));
}

// Each row is one statement of its own: a row the server refuses for a reason other than
// a lost connection ends the write there, with the rows before it written. The user reads
// which rows were written, which were not and why, never that nothing was saved.
TEST_F(CrateSheet, ARowTheServerRefusesEndsTheWriteAndTheRowsWrittenAreNamed) {
    // arrange creates the failure before the click and release undoes it afterwards. cause is the
    // text the user reads, code the server's error number ending the message, and serverText the
    // server's own wording included in it.
    const struct {
        const char* what;
        std::function<void()> arrange, release;
        QString cause; // the reason the user reads
        unsigned code;
        const char* serverText;
    } cases[] = {
        {"another workstation holds crate 2",
         [this] {
             // The test's connection holds crate 2's row. The form's own connection waits at most
             // 1 second for it, so the update of crate 2 ends with 1205.
             database.execute(
                 "start transaction; select * from sklpalety where cislo=2 for update");
             form->connection().execute("set session innodb_lock_wait_timeout = 1");
         },
         [this] { database.execute("rollback"); },
         "Záznam právě mění jiná pracovní stanice a čekání na něj vypršelo.", 1205,
         "Lock wait timeout exceeded"},
        {"the server refuses crate 2 for a reason of its own",
         [this] {
             // The trigger signals only for crate 2, and the message carries the server's text
             // with a full stop added.
             database.execute("create trigger inventura before update on sklpalety for each row "
                              "begin if new.cislo = 2 then signal sqlstate '45000' set "
                              "message_text = 'Bedna 2 je v inventuře'; end if; end");
         },
         [this] { database.execute("drop trigger inventura"); }, "Bedna 2 je v inventuře.", 1644,
         "Bedna 2 je v inventuře"},
    };
    for (int cislo : {1, 2, 3})
        database.addCrate(cislo, "", "0");
    database.addPlace("A-1", "A", 50, 0);
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All crates are reset between cases so crate 1 is written afresh each time.
        database.execute("update sklpalety set PARTIECELA='', ZUSTATEK=0");
        fill(1, "1", "1", "100", "A");
        // Row 2's part "x" is refused without a question. Only rows 1 and 3 are asked, so the
        // third answer is never used.
        fill(2, "x", "3", "100", "A"); // refused before the failure
        fill(3, "3", "2", "100", "A"); // the row the server refuses
        fill(4, "4", "3", "100", "A"); // never reached
        boxes.answers = {true, true, true};
        boxes.questions.clear();
        boxes.errors.clear();
        boxes.informations.clear();
        c.arrange();
        sheet->btnZapsat->click();
        c.release();

        EXPECT_EQ(boxes.questions.size(), 2) << boxes.questions.join("\n").toStdString();
        EXPECT_TRUE(boxes.informations.isEmpty()) << "no report of a finished write";
        ASSERT_EQ(boxes.errors.size(), 1);
        const QString message = boxes.errors[0];
        // The order is: the failing row with its cause, the rows written, the rows left on the
        // sheet, the earlier refusals, then the server address and error code.
        EXPECT_TRUE(message.startsWith(
            "Řádek 3 nebyl zapsán. " + c.cause +
            "\n\nZapsány řádky: 1. Řádky 3, 4 nebyly zapsány a zůstávají na listu; zapište je "
            "znovu.\n\nŘádek 2: díl „x“ není jedno- ani dvoumístné číslo; řádek nebyl zapsán."
            "\n\n(server 127.0.0.1:"))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.serverText))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("; chyba %1)").arg(c.code)))
            << message.toStdString();
        EXPECT_FALSE(message.contains("nic nebylo")) << message.toStdString();

        EXPECT_EQ(crate(1, "PARTIECELA"), "25-100-00001-01");
        EXPECT_EQ(crate(2, "PARTIECELA"), "");
        EXPECT_EQ(crate(3, "PARTIECELA"), "");
        // Every row, written or not, keeps its crate number on the sheet.
        for (int row = 1; row <= 4; ++row)
            EXPECT_FALSE(sheet->edCISLO[row]->text().isEmpty()) << "row " << row << " stays";
    }
}

TEST_F(CrateSheet, EscClosesNothing) {
    open();
    fill(1, "1", "1", "100", "");
    // Escape on a field and on Zpět leaves the sheet shown, its result 0 and the typed text kept.
    QTest::keyClick(sheet->edDIL[1], Qt::Key_Escape);
    QTest::keyClick(sheet->btnZpet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), 0);
    EXPECT_EQ(sheet->edDIL[1]->text(), "1");
}

TEST_F(CrateSheet, UnwritableTraceFileStopsTheCommand) {
    database.addCrate(1, "", "0");
    database.addCrate(2, "", "0");
    QFile::remove(work.filePath("a.txt"));         // the register's trace of the start
    // A directory named a.txt cannot be written as a file, so opening the trace fails.
    ASSERT_TRUE(QDir(work.path()).mkdir("a.txt")); // a folder where the file should be
    open();
    // The place is added after opening, because the place is looked up at Zapsat.
    database.addPlace("A-1", "A", 50, 0);
    fill(1, "1", "1", "100", "A");
    fill(2, "2", "2", "100", "A");
    boxes.answers = {true, true};
    sheet->btnZapsat->click();
    ASSERT_EQ(boxes.errors.size(), 1)
        << boxes.questions.join("\n").toStdString() << boxes.informations.join("\n").toStdString();
    EXPECT_TRUE(boxes.errors[0].contains("a.txt")) << boxes.errors[0].toStdString();
    // Row 1 was confirmed, yet its statement was not sent, so the trace is written before the
    // statement runs.
    EXPECT_EQ(crate(1, "ZUSTATEK"), "0.00") << "the row's statement is not sent";
    EXPECT_EQ(boxes.questions.size(), 1) << "later rows are not processed";
    EXPECT_TRUE(boxes.informations.isEmpty()) << "no report of success";
}

TEST_F(CrateSheet, ZapsatChecksTheFieldBeingLeftFirst) {
    database.addCrate(1, "", "0");
    open();
    fill(1, "1", "1", "100", "nikde");
    click(sheet->edMISTO[1]);
    // The place field held focus with "nikde", so handing focus to Zapsat runs that field's check
    // before the click.
    sheet->btnZapsat->setFocus(Qt::MouseFocusReason);
    sheet->btnZapsat->click();
    EXPECT_EQ(boxes.refusals, QStringList{"POZOR! Toto místo nenalezeno."});
    EXPECT_TRUE(boxes.questions.isEmpty()) << "nothing is written past a refused place";
    // The wait shows that the deferred focus handling raises no second box.
    QTest::qWait(0);
    EXPECT_EQ(boxes.refusals.size(), 1);
}

} // namespace
