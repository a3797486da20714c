/*
 * Drives the register window through FormFixture. Each test seeds lots into the test database and
 * calls start() to open the form. It then acts through the form's parts (season selector, grid,
 * note box, change notice, editor strip) and checks the trace file a.txt, the grid, the data set's
 * current record and the message boxes the fixture records. seedSeason fills ids so a test can
 * follow a lot across rebuilds: the row a lot sits on changes with PORADI, its id does not. Change
 * detection is ticked by hand with detectChanges, and nextSecond must come before a write that
 * detection should see.
 */
#include "support/ChangeDetection.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/CellEditorStrip.h>

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace velmora;

namespace {

class Register : public FormFixture {
protected:
    // Five lots of 2025 in sequence, one of 2026.
    void seedSeason() {
        // ids[k] is the 2025 lot at place k+1, so while the list is ordered by PORADI, ids[2] is
        // the third row; the 2026 lot's id is not kept.
        for (int place = 1; place <= 5; ++place)
            ids << database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
        database.addLot(2026, 1, "26-100-00001");
    }
    int currentId() const { return int(registerRows(*form)->current("id").integer()); }
    // Selecting all first makes the typed text replace the whole year; an empty text is made with
    // Delete, since typing nothing would leave the old year in place.
    void typeSeason(const QString& text) {
        auto* edit = seasonSelector(*form)->findChild<QLineEdit*>();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    // Waits into the next second: the server keeps table times to the second.
    static void nextSecond() { QThread::msleep(1100); }

    QList<int> ids;
};

// The statement goes to the trace file with CRLF line ends, and its filter part alone is kept in
// listState().filtrTXT.
TEST_F(Register, StatementOfTheSeasonGoesToTheTraceFileAndTheGrid) {
    seedSeason();
    start();
    EXPECT_EQ(work.readFile("a.txt"),
              QByteArray("select * from pp_vu \r\n where ROKS = 2025\r\norder by PORADI\r\n"));
    EXPECT_EQ(form->listState().filtrTXT, " where ROKS = 2025");
    EXPECT_EQ(shownLots().size(), 5);
    EXPECT_EQ(currentId(), ids[0]) << "the first row is current";
    EXPECT_EQ(noteBox(*form)->toPlainText(), "lot 25-100-00001");
    savePicture(*form, "main-window");
}

TEST_F(Register, EmptySeasonGivesAnEmptyGrid) {
    seedSeason();
    start();
    // 2030 has no lots, so the statement still runs without error and the note clears instead of
    // keeping the last lot's text.
    seasonSelector(*form)->setValue(2030);
    EXPECT_EQ(work.readFile("a.txt"),
              QByteArray("select * from pp_vu \r\n where ROKS = 2030\r\norder by PORADI\r\n"));
    EXPECT_EQ(registerGrid(*form)->model()->rowCount(), 0);
    EXPECT_EQ(noteBox(*form)->toPlainText(), "");
    EXPECT_TRUE(boxes.errors.isEmpty());
}

TEST_F(Register, GridHasTheDesignedColumns) {
    start();
    const GridColumns columns = registerGrid(*form)->columns();
    // ASSERT rather than EXPECT, so the loop below never asks for a column past the end.
    ASSERT_EQ(columns.size(), 22u);
    QStringList titles;
    QList<int> widths;
    for (int index = 0; index < 22; ++index) {
        titles << registerGrid(*form)->model()->headerData(index, Qt::Horizontal).toString();
        widths << registerGrid(*form)->columnWidth(index);
    }
    EXPECT_EQ(titles, (QStringList{"pořadí",  "PARTIECELA", "NAZ_DRU",     "NAZ_ODRU",   "gen",
                                   "uzn.plo", "odh.vynos",  "ICO",         "NAZEVPODNI", "KODPAR",
                                   "suma PP", "datum VU",   "do velmrora", "LINKA1",     "LINKA2",
                                   "LINKA3",  "odhad %",    "odhad kg",    "čistého kg", "ukončeno",
                                   "výnos %", "výnos kg"}));
    EXPECT_EQ(widths, (QList<int>{40, 90, 150, 130, 25, 40, 60, 60, 200, 130, 60,
                                  70, 60, 80,  80,  80, 49, 70, 60, 70,  48,  80}));
    // The alignment role may carry vertical flags too; the mask keeps only the horizontal part
    // that the checks compare.
    const auto titleAlignment = [&](int index) {
        return registerGrid(*form)
                   ->model()
                   ->headerData(index, Qt::Horizontal, Qt::TextAlignmentRole)
                   .value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(titleAlignment(5), Qt::AlignHCenter);
    EXPECT_EQ(titleAlignment(6), Qt::AlignRight);
    EXPECT_EQ(titleAlignment(0), Qt::AlignLeft);
}

TEST_F(Register, CellsShowValuesInTheWorkstationsFormats) {
    // The CzechLocale object lives for the whole test; the expected texts use a day.month.year
    // date and a decimal comma.
    const CzechLocale czech;
    database.addLot(2025, 1, "25-100-00001", "DAT_VU='2025-04-01', ODHADPR=82.5, UKONCENO=NULL");
    start();
    EXPECT_EQ(cell(0, "DAT_VU"), "01.04.2025");
    EXPECT_EQ(cell(0, "ODHADPR"), "82,5");
    EXPECT_EQ(cell(0, "SUMAPP"), "20000");
    // UKONCENO set to NULL shows as an empty cell, not as zero or a date.
    EXPECT_EQ(cell(0, "UKONCENO"), "");
    // Column 0 is PORADI; its cells are centred like its title.
    const QModelIndex poradi = registerGrid(*form)->model()->index(0, 0);
    EXPECT_EQ(poradi.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
}

TEST_F(Register, SeasonSelectorRebuildsOnEveryChange) {
    seedSeason();
    start();
    // The spy counts DataSet::opened, one emission per rebuild of the rows.
    QSignalSpy rebuilds(registerRows(*form), &DataSet::opened);
    // stepUp moves 2025 to 2026, whose single lot is then the only one shown.
    seasonSelector(*form)->stepUp();
    EXPECT_EQ(rebuilds.count(), 1);
    EXPECT_EQ(shownLots(), QStringList{"26-100-00001"});

    // The partial year 202 is still valid SQL: the trace file holds it and the grid lists nothing,
    // with no error box.
    typeSeason("202");
    EXPECT_TRUE(work.readFile("a.txt").contains(" where ROKS = 202\r\n"));
    EXPECT_EQ(registerGrid(*form)->model()->rowCount(), 0) << "a partial year lists nothing";
    EXPECT_TRUE(boxes.errors.isEmpty());

    // With no year the filter ends in "= " and the server rejects it: one error box, detection
    // stopped and the rows left closed.
    typeSeason("");
    ASSERT_EQ(boxes.errors.size(), 1) << "an empty season makes the statement fail";
    EXPECT_TRUE(boxes.errors[0].contains("SQL syntax")) << boxes.errors[0].toStdString();
    EXPECT_FALSE(changeTimer(*form)->isActive());
    EXPECT_FALSE(registerRows(*form)->isOpen());

    // A valid year after the failure reopens the rows and restarts the change timer.
    seasonSelector(*form)->setValue(2025);
    EXPECT_EQ(shownLots().size(), 5);
    EXPECT_TRUE(changeTimer(*form)->isActive()) << "the next good rebuild restarts detection";
}

TEST_F(Register, ChangeByAnotherWorkstationShowsTheNoticeUntilTheNextRebuild) {
    seedSeason();
    start();
    // detectChanges runs one tick by hand, so the test never waits for the timer.
    detectChanges(*form);
    EXPECT_FALSE(changeNotice(*form)->isVisible()) << "nothing changed since the list was loaded";
    EXPECT_TRUE(changeTimer(*form)->isActive());

    // Without this wait the update could fall in the same second as the load and go unseen.
    nextSecond();
    database.execute("update pp_vu set LINKA1='L9' where PORADI=3");
    detectChanges(*form);
    EXPECT_TRUE(changeNotice(*form)->isVisible());
    detectChanges(*form);
    EXPECT_TRUE(changeNotice(*form)->isVisible()) << "the tick never hides the notice";
    EXPECT_TRUE(changeTimer(*form)->isActive());

    // udelejSQL rebuilds the list, and a rebuild is what hides the notice.
    form->udelejSQL();
    EXPECT_FALSE(changeNotice(*form)->isVisible());
}

TEST_F(Register, UnknownTableTimeShowsTheNoticeAtEveryTick) {
    start(); // a fresh table that nobody wrote since the server started has no time
    detectChanges(*form);
    EXPECT_TRUE(changeNotice(*form)->isVisible());
}

TEST_F(Register, RefreshReturnsToTheSameLot) {
    seedSeason();
    start();
    // Row 2 holds ids[2], the lot at place 3.
    registerRows(*form)->setCurrentRow(2);
    ASSERT_EQ(currentId(), ids[2]);
    nextSecond();
    // Moving the place-5 lot to PORADI 0 puts it first, so the lots before it shift one row down:
    // ids[2] goes from row 2 to row 3.
    database.execute("update pp_vu set PORADI=0 where id=" + QString::number(ids[4]));
    detectChanges(*form);
    ASSERT_TRUE(changeNotice(*form)->isVisible());

    // Clicking the notice rebuilds and seeks the previous current lot by its id, not by its row.
    changeNotice(*form)->click();
    EXPECT_EQ(registerRows(*form)->currentRow(), 3) << "the lot moved one row down";
    EXPECT_EQ(currentId(), ids[2]);
    EXPECT_FALSE(changeNotice(*form)->isVisible());
    EXPECT_EQ(registerGrid(*form)->currentIndex().row(), 3);

    // No wait and no tick here: the click itself rebuilds whether or not detection saw the delete.
    database.execute("delete from pp_vu where id=" + QString::number(ids[2]));
    changeNotice(*form)->click();
    EXPECT_EQ(registerRows(*form)->currentRow(), 0) << "a lot that is gone leaves the first row";
}

TEST_F(Register, CtrlDeleteRemovesTheRowAfterOk) {
    seedSeason();
    start();
    // The shortcut is sent to the grid, so the grid needs focus; row 1 is ids[1], place 2.
    registerGrid(*form)->setFocus();
    registerRows(*form)->setCurrentRow(1);

    // boxes.answers supplies the reply to the next question; false stands for Cancel.
    boxes.answers = {false};
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(boxes.questions, QStringList{"Delete record?"});
    // 6 counts the rows of both seasons.
    EXPECT_EQ(database.count("pp_vu"), 6) << "Cancel keeps the row";

    boxes.answers = {true};
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    // Places are not renumbered after a delete: place 2 is simply missing.
    EXPECT_EQ(database.value("select group_concat(PORADI order by PORADI) from pp_vu where "
                             "ROKS=2025"),
              "1,3,4,5")
        << "the gap in the sequence stays";
    EXPECT_EQ(shownLots(),
              (QStringList{"25-100-00001", "25-100-00003", "25-100-00004", "25-100-00005"}));
    // The current record moves to the lot that followed the deleted one, ids[2], and the note
    // follows it.
    EXPECT_EQ(currentId(), ids[2]);
    EXPECT_EQ(noteBox(*form)->toPlainText(), "lot 25-100-00003");
    EXPECT_TRUE(boxes.errors.isEmpty());

    // With the 2030 season the grid is empty, so Ctrl+Delete must not even ask.
    seasonSelector(*form)->setValue(2030);
    boxes.questions.clear();
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(boxes.questions.isEmpty()) << "an empty register asks nothing";
}

TEST_F(Register, MovingInTheGridMovesTheNote) {
    seedSeason();
    start();
    // Column 2 is NAZ_DRU; the grid index sets both the data set's current row and the selected
    // field.
    registerGrid(*form)->setCurrentIndex(registerGrid(*form)->model()->index(3, 2));
    EXPECT_EQ(currentId(), ids[3]);
    EXPECT_EQ(noteBox(*form)->toPlainText(), "lot 25-100-00004");
    EXPECT_EQ(registerGrid(*form)->selectedField(), "NAZ_DRU");
}

} // namespace

namespace {

// Every rebuild keeps the user's column; the next "Změnit" opens the editor of that column.
TEST_F(Register, SelectedColumnSurvivesEveryRebuild) {
    // Column 12 holds MNOZVU, titled "do velmrora"; the ASSERT stops the test if the column order
    // moves it.
    seedSeason();
    start();
    const int mnozvu = 12;
    ASSERT_EQ(registerGrid(*form)->columns()[mnozvu].field, "MNOZVU");
    const auto selectMnozvu = [&](int row) {
        registerGrid(*form)->setCurrentIndex(registerGrid(*form)->model()->index(row, mnozvu));
    };
    // Each entry names a way to rebuild the list; the loop starts every one from row 1 on the
    // MNOZVU column.
    const struct {
        const char* what;
        std::function<void()> rebuild;
    } rebuilds[] = {
        {"změněná data - aktualizuj", [&] { form->Button1Click(); }},
        {"season change", [&] { seasonSelector(*form)->setValue(2026); }},
        {"back to the season", [&] { seasonSelector(*form)->setValue(2025); }},
        {"return from the PP list",
         [&] {
             // The zero-delay timer fires once the PP list's modal loop is running, finds that
             // dialog as the active modal widget and rejects it; without it Pidat1Click would not
             // return.
             QTimer::singleShot(0, [] {
                 if (auto* list = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                     list->reject();
             });
             form->Pidat1Click();
         }},
        {"sequence save",
         [&] {
             // This case moves to column 0 (PORADI) itself before opening the editor, so the field
             // kept afterwards is PORADI, not MNOZVU.
             registerGrid(*form)->setCurrentIndex(registerGrid(*form)->model()->index(1, 0));
             trigger(*form, "Zmnit1");
             editorStrip(*form)->vstButton3->click();
         }},
    };
    // Besides the field, the grid's current row must match the data set's current row after every
    // kind of rebuild.
    for (const auto& r : rebuilds) {
        selectMnozvu(1);
        r.rebuild();
        EXPECT_EQ(registerGrid(*form)->selectedField(),
                  r.what == std::string("sequence save") ? "PORADI" : "MNOZVU")
            << r.what;
        EXPECT_EQ(registerGrid(*form)->currentIndex().row(), registerRows(*form)->currentRow())
            << r.what;
    }
    // The sequence save runs last and started from row 1, so the current lot is ids[1].
    EXPECT_EQ(currentId(), ids[1]) << "the sequence save returns to the lot";
    // Row 2 on MNOZVU, then a plain rebuild; Zmnit1 must then open the MNOZVU editor, whose label
    // is that column's title.
    selectMnozvu(2);
    form->Button1Click();
    trigger(*form, "Zmnit1");
    EXPECT_EQ(editorStrip(*form)->vstLabel->text(), "do velmrora")
        << "the editor of the kept column";
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

TEST_F(Register, NoteFollowsADeletionThatEmptiesTheList) {
    // A single lot, so the confirmed delete leaves the register empty.
    database.addLot(2025, 1, "25-100-00001");
    start();
    ASSERT_EQ(noteBox(*form)->toPlainText(), "lot 25-100-00001");
    boxes.answers = {true};
    registerGrid(*form)->setFocus();
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(database.count("pp_vu"), 0);
    EXPECT_EQ(noteBox(*form)->toPlainText(), "") << "no lot, no note";
}

TEST_F(Register, WindowFitsTheScreenAndNumbersFitTheirColumns) {
    const CzechLocale czech;
    // The update puts in the widest figures the columns must show whole.
    const int id = database.addLot(2025, 1, "25-100-00001");
    database.execute(QStringLiteral("update pp_vu set UZN_PLOCH=154.59, SUMAPP=100534.61, "
                                    "ODHAD_VYN=9999.99 where id=%1")
                         .arg(id));
    start();
    const QRect screen = form->screen()->availableGeometry();
    EXPECT_LE(form->frameGeometry().width(), screen.width());
    EXPECT_LE(form->frameGeometry().height(), screen.height());

    // The demo's widest figures fit the designed widths in the window font: the cell shows
    // them whole, as the grid's delegate lays them out.
    const DataGrid& grid = *registerGrid(*form);
    const QFontMetrics metrics(grid.font());
    // Text in a cell sits inside the focus frame margin plus one pixel on each side, the same
    // layout Qt's item views use.
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    for (const char* field : {"UZN_PLOCH", "SUMAPP", "ODHAD_VYN"}) {
        int column = 0;
        // Finds the column index of the field by scanning the grid's columns.
        while (grid.columns()[size_t(column)].field != field)
            ++column;
        const QModelIndex index = grid.model()->index(0, column);
        const QString shown = index.data().toString();
        // The room for text is the cell width minus the margin on both sides.
        const int room = grid.visualRect(index).width() - 2 * margin;
        // elidedText gives the text back unchanged only when it fits in the room.
        EXPECT_EQ(metrics.elidedText(shown, Qt::ElideRight, room), shown) << field;
    }
    EXPECT_EQ(registerGrid(*form)->textElideMode(), Qt::ElideRight)
        << "what still does not fit ends in an ellipsis, never loses digits unseen";
}

TEST_F(Register, EveryControlAUserReachesHasAnAccessibleName) {
    seedSeason();
    start();
    trigger(*form, "Zmnit1"); // nothing editable: the strip stays shut
    for (const char* field : {"DAT_VU", "MNOZVU", "ODHADPR", "LINKA1"}) {
        // change opens the editor for that field in row 0; the focused control's accessible name
        // must equal the strip's label text.
        change(0, field);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << field;
        EXPECT_EQ(accessibleName(focused), editorStrip(*form)->vstLabel->text()) << field;
    }
    // unnamedControls lists every reachable control without an accessible name; the list must be
    // empty.
    EXPECT_EQ(unnamedControls(*form), QStringList{});
}

} // namespace
