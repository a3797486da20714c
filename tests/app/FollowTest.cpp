// Two workstations on one season: what one saves shows on the other within about a second,
// marked, read from the change log without reading the register again, and without moving
// the other's place or touching what it types.
#include "support/ChangeDetection.h"
#include "support/FormParts.h"
#include "support/TwoWorkstations.h"

#include <app/CellEditorStrip.h>
#include <changelog/ChangeFollow.h>
#include <changelog/ChangeMarks.h>
#include <intake/TFpp.h>
#include <reports/RowsProgress.h>
#include <widgets/NumberEdit.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <iostream>

using namespace velmora;

namespace {

class Following : public TwoWorkstations {
protected:
    const CzechLocale czech;

    void SetUp() override {
        TwoWorkstations::SetUp();
        for (int place = 1; place <= lots; ++place)
            ids << database.addLot(2025, place,
                                   QStringLiteral("25-100-%1").arg(place, 5, 10, QChar(u'0')),
                                   "MNOZCI=18000, LINKA1='A'");
    }
    // Our user types `ours` into the lot's cell while the colleague saves `theirs` there;
    // true once our window has marked the colleague's change.
    bool colleagueSavesWhileWeType(int row, const char* field, const QString& ours,
                                   const QString& theirsValue) {
        openEditor(*form, row, field);
        typeInto(*form, ours);
        saveCell(theirs(), row, field, theirsValue);
        return waitFor([&] { return ourCell(row, field, Qt::ToolTipRole).isValid(); });
    }
    // The workstation's local time of the newest log row of a lot, as a tooltip names it.
    QString loggedTime(int lotId) {
        QDateTime utc = QDateTime::fromString(
            database.value(
                QStringLiteral("select max(cas_utc) from pp_vu_zmeny where lot_id=%1").arg(lotId)),
            u"yyyy-MM-dd HH:mm:ss");
        utc.setTimeSpec(Qt::UTC);
        return utc.toLocalTime().toString(u"HH:mm");
    }

    // The colleague deletes a lot in its register, as its user does (Ctrl+Delete).
    void theyDelete(qint64 lotId) {
        DataGrid& grid = *registerGrid(theirs());
        const int row = registerRows(theirs())->rowOf(lotId);
        ASSERT_GE(row, 0);
        grid.setCurrentIndex(grid.model()->index(row, columnOf("PARTIECELA")));
        boxes.answers << true;
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    }
    // The colleague takes a lot over from its PP list (the only document there); its id.
    qint64 theyTakeOver(const QString& partie, int weight) {
        database.execute("delete from pp");
        database.execute(QStringLiteral("insert into pp set den=curdate(), PODNIK='124', "
                                        "PARTIE='%1', HMOTNOSTPP=%2")
                             .arg(partie)
                             .arg(weight));
        QTimer::singleShot(0, [] {
            if (auto* list = qobject_cast<TFpp*>(QApplication::activeModalWidget())) {
                list->Button2->click();
                if (list->isVisible())
                    list->reject();
            }
        });
        trigger(theirs(), "Pidat1");
        return database.value(QStringLiteral("select id from pp_vu where PARTIE='%1'").arg(partie))
            .toLongLong();
    }
    // Our register's lots in the order shown, and as the server orders the season by `order`.
    QList<qint64> shownIds() const {
        QList<qint64> shown;
        DataSet& rows = *registerRows(*form);
        for (int row = 0; row < rows.rowCount(); ++row)
            shown << rows.value(row, rows.columnOf("id")).integer();
        return shown;
    }
    QList<qint64> serverIds(const QString& where, const QString& order) {
        QList<qint64> ordered;
        const db::ResultSet rows = database.query("select id from pp_vu " + where + ' ' + order);
        for (int row = 0; row < rows.rowCount(); ++row)
            ordered << rows.integer(row, 0);
        return ordered;
    }
    bool holds(qint64 lotId) const { return registerRows(*form)->rowOf(lotId) >= 0; }
    // The lot in the grid's first row on the screen.
    qint64 topLot() const {
        DataSet& rows = *registerRows(*form);
        return rows.value(registerGrid(*form)->verticalScrollBar()->value(), rows.columnOf("id"))
            .integer();
    }
    qint64 currentLot() const { return registerRows(*form)->current("id").integer(); }

    static constexpr int lots = 120;
    QList<int> ids;
};

TEST_F(Following, ASaveOnOneWorkstationShowsMarkedOnTheOtherInPlace) {
    startBoth();
    // Our user is down the list, on another lot's line text.
    registerGrid(*form)->verticalScrollBar()->setValue(50);
    select(60, "LINKA1");
    const int scrolled = registerGrid(*form)->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    QSignalSpy resets(registerGrid(*form)->model(), &QAbstractItemModel::modelReset);
    const QString before = cell(62, "MNOZCI");

    QElapsedTimer took;
    took.start();
    saveCell(theirs(), 62, "MNOZCI", "21500");
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    ASSERT_TRUE(waitFor([&] { return cell(62, "MNOZCI") != before; }))
        << "the colleague's value never came";
    std::cout << "a colleague's save showed after " << took.elapsed() << " ms\n";

    EXPECT_EQ(cell(62, "MNOZCI"), "21500");
    EXPECT_EQ(resets.count(), 0) << "the row was put in place, not the register read again";
    const QString note = QStringLiteral("změnila stanice K3 v %1: čistého kg %2 \u2192 21500")
                             .arg(loggedTime(ids[62]), before);
    EXPECT_EQ(ourCell(62, "MNOZCI", Qt::ToolTipRole).toString(), note);
    EXPECT_TRUE(ourCell(62, "MNOZCI", Qt::BackgroundRole).value<QColor>().isValid());
    EXPECT_FALSE(ourCell(62, "LINKA1", Qt::BackgroundRole).isValid()) << "only the changed cell";
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(registerGrid(*form));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->tableInterface(), nullptr);
    EXPECT_EQ(
        grid->tableInterface()->cellAt(62, columnOf("MNOZCI"))->text(QAccessible::Description),
        note);

    // Our place stays: the lot, the column and the scroll position.
    EXPECT_EQ(registerRows(*form)->current("id").integer(), ids[60]);
    EXPECT_EQ(registerGrid(*form)->selectedField(), "LINKA1");
    EXPECT_EQ(registerGrid(*form)->verticalScrollBar()->value(), scrolled);
    // The table's time the save changed is explained by the log: no refresh button.
    detectChanges(*form);
    EXPECT_FALSE(changeNotice(*form)->isVisible());
    // The marked cell as the user sees it when scrolling to it.
    registerGrid(*form)->scrollTo(registerGrid(*form)->model()->index(62, columnOf("MNOZCI")));
    savePicture(*form, "following-marked");

    // The colleague's own change is not marked on its window, once its follow has read it.
    QSignalSpy theirFollows(&theirs(), &TForm1::changesFollowed);
    ASSERT_TRUE(waitFor([&] { return theirFollows.count() >= 2; }));
    const QModelIndex theirCell = registerGrid(theirs())->model()->index(62, columnOf("MNOZCI"));
    EXPECT_EQ(theirCell.data().toString(), "21500");
    EXPECT_FALSE(theirCell.data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(theirCell.data(Qt::ToolTipRole).toString().isEmpty());
}

TEST_F(Following, TheEditedLotWaitsForTheEditorAndASaveOverAColleaguesValueAsksFirst) {
    startBoth();
    openEditor(*form, 1, "MNOZCI");
    typeInto(*form, "21400");
    saveCell(theirs(), 1, "MNOZCI", "21500");
    saveCell(theirs(), 1, "LINKA1", "B");
    ASSERT_TRUE(waitFor([&] { return ourCell(1, "LINKA1", Qt::ToolTipRole).isValid(); }))
        << "the colleague's change was never marked";

    // The editor keeps the typed text; the lot's row waits for the editor to close.
    EXPECT_EQ(openLine(*form)->text(), "21400");
    EXPECT_EQ(cell(1, "MNOZCI"), "18000");
    EXPECT_EQ(cell(1, "LINKA1"), "A");

    // Saved over the colleague's value: asked first with both values, in one form whatever
    // the field shows (grouped once it lost the focus); No saves nothing and leaves the
    // editor with what was typed, Yes saves.
    form->activateWindow();
    editorStrip(*form)->vstButton3->setFocus();
    QTest::qWait(10);
    EXPECT_NE(openLine(*form)->text(), "21400") << "the field shows the number grouped";
    boxes.answers = {false};
    editorStrip(*form)->vstButton3->click();
    ASSERT_EQ(boxes.questions.size(), 1);
    EXPECT_TRUE(boxes.questions[0].endsWith(
        "Hodnotu \u201Ečistého kg\u201C mezitím změnila stanice K3 na 21500. Uložit vaši "
        "hodnotu 21400?"))
        << boxes.questions[0].toStdString();
    EXPECT_EQ(database.value(QStringLiteral("select MNOZCI from pp_vu where id=%1").arg(ids[1])),
              "21500.00");
    ASSERT_NE(openLine(*form), nullptr);
    ASSERT_NE(qobject_cast<NumberEdit*>(openLine(*form)), nullptr);
    EXPECT_EQ(qobject_cast<NumberEdit*>(openLine(*form))->value(), 21400) << "what was typed";

    boxes.answers = {true};
    editorStrip(*form)->vstButton3->click();
    EXPECT_EQ(boxes.questions.size(), 2);
    EXPECT_EQ(database.value(QStringLiteral("select MNOZCI from pp_vu where id=%1").arg(ids[1])),
              "21400.00");
    EXPECT_EQ(openLine(*form), nullptr) << "the editor closed";
    EXPECT_EQ(cell(1, "MNOZCI"), "21400");
    EXPECT_EQ(cell(1, "LINKA1"), "B") << "the colleague's other change shows now";
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

// A value a colleague emptied is named in the question, not left out of the sentence.
TEST_F(Following, AValueAColleagueEmptiedIsNamedInTheQuestion) {
    startBoth();
    openEditor(*form, 2, "LINKA1");
    typeInto(*form, "B");
    openEditor(theirs(), 2, "LINKA1");
    ASSERT_NE(openLine(theirs()), nullptr);
    openLine(theirs())->clear();
    editorStrip(theirs())->vstButton3->click();
    ASSERT_TRUE(waitFor([&] { return ourCell(2, "LINKA1", Qt::ToolTipRole).isValid(); }));
    boxes.answers = {false};
    editorStrip(*form)->vstButton3->click();
    ASSERT_EQ(boxes.questions.size(), 1);
    EXPECT_TRUE(boxes.questions[0].endsWith(
        "mezitím změnila stanice K3 na prázdnou hodnotu. Uložit vaši hodnotu B?"))
        << boxes.questions[0].toStdString();
}

// The value a colleague saved meanwhile is the one the user saves (or this save's own earlier
// try whose answer was lost): nothing to ask, whatever form the editor shows it in.
TEST_F(Following, SavingTheValueAlreadyThereAsksNothing) {
    startBoth();
    ASSERT_TRUE(colleagueSavesWhileWeType(4, "MNOZCI", "21500", "21500"));
    // A click on the button takes the focus from the field, which then shows "21 500".
    form->activateWindow();
    editorStrip(*form)->vstButton3->setFocus();
    QTest::qWait(10);
    ASSERT_NE(openLine(*form), nullptr);
    EXPECT_NE(openLine(*form)->text(), "21500") << "the field shows the number grouped";
    editorStrip(*form)->vstButton3->click();
    EXPECT_TRUE(boxes.questions.isEmpty()) << boxes.questions.join("\n").toStdString();
    EXPECT_EQ(openLine(*form), nullptr) << "saved and closed";
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

// Also when the colleague went on to change another lot before the editor closed.
TEST_F(Following, AColleaguesValueShowsWhenTheEditorIsClosedWithoutSaving) {
    startBoth();
    ASSERT_TRUE(colleagueSavesWhileWeType(2, "LINKA1", "mine", "theirs"));
    saveCell(theirs(), 3, "LINKA1", "later");
    ASSERT_TRUE(waitFor([&] { return cell(3, "LINKA1") == "later"; }));
    EXPECT_EQ(cell(2, "LINKA1"), "A");
    EXPECT_EQ(openLine(*form)->text(), "mine");
    editorStrip(*form)->vstButton4->click();
    EXPECT_EQ(cell(2, "LINKA1"), "theirs");
    EXPECT_TRUE(boxes.questions.isEmpty());
}

TEST_F(Following, AMoveElsewhereReadsTheSeasonAgainOnTheUsersLotAndColumn) {
    startBoth();
    select(3, "LINKA1");
    saveCell(theirs(), 10, "PORADI", "1"); // lot 11 to the front: ours moves down by one
    ASSERT_TRUE(waitFor([&] { return cell(0, "PARTIECELA") == "25-100-00011"; }))
        << "the move never showed";
    EXPECT_EQ(registerRows(*form)->current("id").integer(), ids[3]);
    EXPECT_EQ(registerRows(*form)->currentRow(), 4);
    EXPECT_EQ(registerGrid(*form)->selectedField(), "LINKA1");
    EXPECT_TRUE(ourCell(0, "PORADI", Qt::BackgroundRole).isValid()) << "the moved lot is marked";
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

// A deletion moves no other lot: the deleted lot's row goes where it is, and whatever the
// user sees and works on stays, the lots on the screen included.
TEST_F(Following, ALotDeletedElsewhereGoesInPlaceKeepingTheUsersPlace) {
    startBoth();
    DataGrid& grid = *registerGrid(*form);
    grid.verticalScrollBar()->setValue(50);
    select(60, "LINKA1");
    ASSERT_EQ(grid.verticalScrollBar()->value(), 50);
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(grid.model(), &QAbstractItemModel::rowsRemoved);
    // Lots by their place at the start; our user is on lot 60's line text.
    const struct {
        const char* where;
        int deleted;
        int current; // the lot the user is on afterwards
    } cases[] = {
        {"above the screen", 10, 60},
        {"on the screen above the user's row", 55, 60},
        {"below the user's row", 70, 60},
        {"the user's row: the next lot takes its place", 60, 61},
    };
    int shown = lots;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const qint64 top = topLot();
        theyDelete(ids[c.deleted]);
        ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
        ASSERT_TRUE(waitFor([&] { return !holds(ids[c.deleted]); })) << "the deletion never came";
        EXPECT_EQ(registerRows(*form)->rowCount(), --shown);
        EXPECT_EQ(currentLot(), ids[c.current]);
        const int current = registerRows(*form)->currentRow();
        EXPECT_EQ(grid.currentIndex().row(), current);
        EXPECT_EQ(grid.selectedField(), "LINKA1");
        EXPECT_TRUE(grid.selectionModel()->isSelected(grid.currentIndex()));
        EXPECT_EQ(grid.model()->headerData(current, Qt::Vertical).toString(), "\u25B8")
            << "the row indicator stays on the user's row";
        EXPECT_EQ(topLot(), top) << "the lots on the screen stay where they were";
    }
    EXPECT_EQ(resets.count(), 0) << "the season was not read again";
    EXPECT_EQ(removals.count(), 4);
    EXPECT_EQ(shownIds(), serverIds("where ROKS=2025", "order by PORADI"));
}

// The lot being edited and deleted elsewhere stays with the editor and what the user typed,
// marked; the save tells it is gone, and so does closing the editor. Another lot deleted
// meanwhile goes at once.
TEST_F(Following, ALotDeletedWhileBeingEditedStaysUntilTheEditorCloses) {
    startBoth();
    const struct {
        const char* how;
        int edited;
        bool save;
        QStringList errors;
    } cases[] = {
        {"saved",
         5,
         true,
         {"Partie už v registru není (smazala ji jiná pracovní stanice); změna nebyla uložena."}},
        {"closed without saving", 8, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const int other = c.edited + 1;
        openEditor(*form, registerRows(*form)->rowOf(ids[c.edited]), "LINKA1");
        typeInto(*form, "mine");
        theyDelete(ids[c.edited]);
        theyDelete(ids[other]);
        ASSERT_TRUE(waitFor([&] { return !holds(ids[other]); })) << "the deletion never came";
        const int row = registerRows(*form)->rowOf(ids[c.edited]);
        ASSERT_GE(row, 0) << "the edited lot's row waits for the editor";
        EXPECT_TRUE(ourCell(row, "PARTIECELA", Qt::ToolTipRole)
                        .toString()
                        .startsWith("smazala stanice K3 v "))
            << ourCell(row, "PARTIECELA", Qt::ToolTipRole).toString().toStdString();
        ASSERT_NE(openLine(*form), nullptr);
        EXPECT_EQ(openLine(*form)->text(), "mine");

        boxes.errors.clear();
        (c.save ? editorStrip(*form)->vstButton3 : editorStrip(*form)->vstButton4)->click();
        EXPECT_EQ(boxes.errors, c.errors);
        EXPECT_EQ(openLine(*form), nullptr);
        EXPECT_FALSE(holds(ids[c.edited]));
        EXPECT_EQ(shownIds(), serverIds("where ROKS=2025", "order by PORADI"));
    }
}

// A lot taken over goes after the season's last one and moves no other lot: it comes in
// where the register's order puts it, where that order tells the place for certain, and
// the season is read again where it does not (a value another lot has as well, a text the
// server orders by its collation). A lot outside the user's filter changes nothing.
TEST_F(Following, ALotTakenOverElsewhereComesInWhereTheRegistersOrderPutsIt) {
    database.execute("update pp_vu set SUMAPP = PORADI * 100");
    startBoth();
    DataGrid& grid = *registerGrid(*form);
    constexpr int readAgain = -1, notShown = -2;
    const struct {
        const char* field; // the register sorted by it
        bool descending;
        int weight; // the lot's suma PP
        bool filtered;
        int place; // the lot's row, put in place; or read again, or not shown
    } cases[] = {
        {"PORADI", false, 1050, false, 120},       // after the last one
        {"SUMAPP", false, 1150, false, 12},        // after lot 11's 1100 and the first one's 1050
        {"SUMAPP", true, 1250, false, 108},        // after lot 13's 1300
        {"SUMAPP", false, 1000, false, readAgain}, // lot 10's suma
        {"PARTIECELA", false, 1350, false, readAgain},
        {"PORADI", false, 1450, true, notShown}, // LINKA1 = 'A' only
    };
    int taken = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.field).arg(c.weight).toStdString());
        if (c.filtered) {
            select(0, "LINKA1");
            trigger(*form, "Nf1"); // "="
        }
        select(0, c.field);
        trigger(*form, c.descending ? "Setditsestupn1" : "Setditpodlesloupce1");
        grid.verticalScrollBar()->setValue(40);
        select(60, "LINKA1");
        const qint64 top = topLot(), current = currentLot();
        const int before = registerRows(*form)->rowCount();
        QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
        QSignalSpy insertions(grid.model(), &QAbstractItemModel::rowsInserted);

        const qint64 lot =
            theyTakeOver(QStringLiteral("25999%1").arg(++taken, 2, 10, QChar(u'0')), c.weight);
        ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
        ASSERT_GT(lot, 0);
        if (c.place == notShown) {
            ASSERT_TRUE(followedTwice());
            EXPECT_FALSE(holds(lot));
            EXPECT_EQ(registerRows(*form)->rowCount(), before);
        } else {
            ASSERT_TRUE(waitFor([&] { return holds(lot); })) << "the lot never came";
            EXPECT_EQ(registerRows(*form)->rowCount(), before + 1);
            EXPECT_TRUE(ourCell(registerRows(*form)->rowOf(lot), "PARTIECELA", Qt::ToolTipRole)
                            .toString()
                            .startsWith("převzala stanice K3 v "));
        }
        EXPECT_EQ(currentLot(), current);
        EXPECT_EQ(grid.selectedField(), "LINKA1");
        if (c.place == readAgain) {
            EXPECT_GT(resets.count(), 0);
            continue;
        }
        EXPECT_EQ(resets.count(), 0) << "the season was not read again";
        EXPECT_EQ(insertions.count(), c.place == notShown ? 0 : 1);
        if (c.place >= 0) {
            EXPECT_EQ(registerRows(*form)->rowOf(lot), c.place);
        }
        EXPECT_EQ(topLot(), top) << "the lots on the screen stay where they were";
        EXPECT_EQ(shownIds(), serverIds(form->listState().filtrTXT, form->listState().setridSQL1));
    }
}

// A lot whose place is the first row on the screen goes above it: the lots the user sees
// stay where they were.
TEST_F(Following, ALotTakenOverAtTheFirstRowOnTheScreenKeepsTheLotsOnTheScreen) {
    database.execute("update pp_vu set SUMAPP = PORADI * 100");
    startBoth();
    DataGrid& grid = *registerGrid(*form);
    select(0, "SUMAPP");
    trigger(*form, "Setditsestupn1");
    grid.verticalScrollBar()->setValue(40);
    select(60, "LINKA1");
    const qint64 top = topLot();
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    const qint64 lot = theyTakeOver("2599901", 8050); // between lot 81's 8100 and lot 80's
    ASSERT_TRUE(waitFor([&] { return holds(lot); })) << "the lot never came";
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(registerRows(*form)->rowOf(lot), 40);
    EXPECT_EQ(topLot(), top);
}

// The user reads the register again while a colleague's change waits for the editor: the
// row kept for the editor is older than that reading and must not come back over it.
TEST_F(Following, ARefreshWhileEditingWinsOverTheRowKeptForTheEditor) {
    startBoth();
    openEditor(*form, 5, "MNOZCI");
    typeInto(*form, "123");
    saveCell(theirs(), 5, "LINKA1", "B");
    ASSERT_TRUE(followedTwice());
    ASSERT_EQ(cell(5, "LINKA1"), "A") << "kept for the editor";
    database.execute(QStringLiteral("update pp_vu set LINKA1='C' where id=%1").arg(ids[5]));
    form->Button1Click();
    ASSERT_EQ(cell(5, "LINKA1"), "C");
    editorStrip(*form)->vstButton4->click();
    EXPECT_EQ(cell(5, "LINKA1"), "C") << "an older reading put back over the newer";
}

// A look at the log that failed (its right taken away for a moment) leaves the table's time
// and the refresh button; the next reading of the register tries the log again.
TEST_F(Following, FollowingResumesAtTheNextRefreshAfterTheLogCouldNotBeRead) {
    startBoth();
    QTimer* follow = partOf<QTimer>(*form, "TimerSledovani");
    database.execute(
        QStringLiteral("revoke select on %1.pp_vu_zmeny from '%1'@'%'").arg(database.name()));
    ASSERT_TRUE(waitFor([&] { return !follow->isActive(); })) << "the failed look went unseen";
    // A refresh while the log is gone: its look fails, the register's rows read with it
    // come all the same.
    database.execute(QStringLiteral("update pp_vu set LINKA1='C' where id=%1").arg(ids[2]));
    form->Button1Click();
    EXPECT_EQ(cell(2, "LINKA1"), "C");
    EXPECT_FALSE(follow->isActive());
    database.grantTable("pp_vu_zmeny");
    form->Button1Click();
    EXPECT_TRUE(follow->isActive());
    saveCell(theirs(), 3, "LINKA1", "B");
    ASSERT_TRUE(waitFor([&] { return cell(3, "LINKA1") == "B"; })) << "not followed again";
    EXPECT_TRUE(ourCell(3, "LINKA1", Qt::ToolTipRole).toString().startsWith("změnila stanice K3"));
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

// An export or print writing the register's rows keeps them as they are: a colleague's
// change read in the middle of it would put two readings of the register in one file. The
// change is read again, and shows, once the output is done.
TEST_F(Following, AColleaguesChangeWaitsWhileTheRowsAreWrittenOut) {
    startBoth();
    const QString before = cell(5, "MNOZCI");
    QSignalSpy follows(form.get(), &TForm1::changesFollowed);
    {
        const RowsProgress output(QStringLiteral("Export"), lots, lots, form.get());
        saveCell(theirs(), 5, "MNOZCI", "21500");
        saveCell(theirs(), 10, "PORADI", "1");
        ASSERT_TRUE(waitFor([&] { return follows.count() >= 3; }));
        EXPECT_EQ(cell(5, "MNOZCI"), before);
        EXPECT_EQ(cell(0, "PARTIECELA"), "25-100-00001");
    }
    ASSERT_TRUE(waitFor([&] { return cell(0, "PARTIECELA") == "25-100-00011"; }))
        << "the move never showed after the output";
    EXPECT_EQ(cell(6, "MNOZCI"), "21500");
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

TEST_F(Following, WithoutTheLogTheRefreshButtonTellsOfChanges) {
    database.execute("drop trigger pp_vu_mimo_vlozeni; drop trigger pp_vu_mimo_zmena; "
                     "drop trigger pp_vu_mimo_smazani; drop table pp_vu_zmeny");
    start();
    QTest::qWait(1100); // the table's time of change has a resolution of a second
    database.execute(QStringLiteral("update pp_vu set LINKA1='X' where id=%1").arg(ids[0]));
    detectChanges(*form);
    EXPECT_TRUE(changeNotice(*form)->isVisible());
    EXPECT_FALSE(partOf<QTimer>(*form, "TimerSledovani")->isActive());
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

// The reading of the log on its own.
class LogReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        lot = database.addLot(2025, 1, "25-100-00001");
        database.addLot(2025, 2, "25-100-00002", "LINKA1='x'");
        database.addLot(2026, 1, "26-100-00001");
        reader.setParams(database.params());
        reader.open();
    }
    static QString logRow(int lotId, const char* pc = "K3") {
        return QStringLiteral("insert into pp_vu_zmeny set lot_id=%1, roks='2025', "
                              "sloupec='LINKA1', cislopc='%2', cas=now()")
            .arg(lotId)
            .arg(QLatin1String(pc));
    }
    std::vector<qint64> idsOf(const LogReading& reading) {
        std::vector<qint64> found;
        for (const FollowedChange& change : reading.changes)
            found.push_back(change.id);
        return found;
    }

    // A colleague's save still committing: its log row's id is given, the row not there yet.
    qint64 rowLeftUncommitted() {
        slow.setParams(database.adminParams());
        slow.open();
        slow.execute("start transaction");
        slow.execute(logRow(lot));
        return slow.query("select last_insert_id()").integer(0, 0);
    }

    TestDatabase database;
    db::Connection reader;
    db::Connection slow;
    int lot = 0;
};

// A row whose transaction commits after a later row's is read when it commits.
TEST_F(LogReadingTest, ARowCommittedLateIsReadWhenItComes) {
    LogCursor cursor;
    cursor.startAfter(std::nullopt);
    const qint64 early = rowLeftUncommitted();
    database.execute(logRow(lot));
    const qint64 late = database.value("select max(id) from pp_vu_zmeny").toLongLong();
    ASSERT_GT(late, early);

    LogReading reading = cursor.read(reader, "2025", {}, {"DU", {}, {}, {}});
    EXPECT_EQ(idsOf(reading), std::vector<qint64>{late});
    cursor.take(reading, 0);
    slow.execute("commit");
    reading = cursor.read(reader, "2025", {}, {"DU", {}, {}, {}});
    EXPECT_EQ(idsOf(reading), std::vector<qint64>{early});
    cursor.take(reading, 1);
    EXPECT_TRUE(cursor.read(reader, "2025", {}, {"DU", {}, {}, {}}).changes.empty())
        << "each row once";
}

// On a cluster each node gives ids in steps of the node count: the ids between one node's
// rows are the other nodes', which may come, or never. A row committed late is read all the
// same, however many ids never came before it; ids that never come are given up in time,
// and the rows kept to leave out of the readings stay few.
TEST_F(LogReadingTest, OnAClusterARowCommittedLateIsReadWhateverIdsNeverCame) {
    // Two sessions as two nodes of three: ids 3n+1 and 3n+2; 3n+3 never comes.
    const auto node = [&](int offset) {
        auto session = std::make_unique<db::Connection>();
        session->setParams(database.adminParams());
        session->open();
        session->execute(QStringLiteral("set session auto_increment_increment = 3, "
                                        "auto_increment_offset = %1")
                             .arg(offset));
        return session;
    };
    const auto first = node(1), second = node(2);
    const auto idOf = [](db::Connection& session) {
        return session.query("select last_insert_id()").integer(0, 0);
    };
    LogCursor cursor;
    cursor.startAfter(std::nullopt);
    qint64 now = 0;
    for (int row = 0; row < 250; ++row)
        second->execute(logRow(lot));
    LogReading reading = cursor.read(reader, "2025", {}, {"DU", {}, {}, {}});
    EXPECT_EQ(reading.changes.size(), 250u);
    cursor.take(reading, now += 100);

    first->execute("start transaction");
    first->execute(logRow(lot));
    const qint64 late = idOf(*first);
    second->execute(logRow(lot));
    const qint64 committed = idOf(*second);
    ASSERT_LT(late, committed);
    reading = cursor.read(reader, "2025", {}, {"DU", {}, {}, {}});
    EXPECT_EQ(idsOf(reading), std::vector<qint64>{committed});
    cursor.take(reading, now += 1000);
    first->execute("commit");
    reading = cursor.read(reader, "2025", {}, {"DU", {}, {}, {}});
    EXPECT_EQ(idsOf(reading), std::vector<qint64>{late});
    cursor.take(reading, now += 1000);
    EXPECT_TRUE(cursor.read(reader, "2025", {}, {"DU", {}, {}, {}}).changes.empty())
        << "each row once";
    EXPECT_LE(cursor.rowsKept(), LogCursor::lateRowsAtMost);

    // The other nodes' ids below the rows read are given up in time.
    cursor.take(LogReading{}, now + LogCursor::lateKeptMs);
    EXPECT_EQ(cursor.rowsKept(), 0u);
    EXPECT_EQ(cursor.settled(), committed);
    EXPECT_EQ(cursor.last(), committed);
}

// A rebuild starts following at the log's newest rows. A row whose id was given before
// the newest one's, and whose transaction commits only after the register's reading, is
// in neither: it is read as a late row.
TEST_F(LogReadingTest, ARowCommittedLateBelowWhereFollowingStartsIsRead) {
    const qint64 early = rowLeftUncommitted();
    database.execute(logRow(lot));
    LogCursor cursor;
    cursor.startAfterRows(reader.query(newestChangesStatement()), 0);
    slow.execute("commit");
    EXPECT_EQ(idsOf(cursor.read(reader, "2025", {}, {"DU", {}, {}, {}})),
              std::vector<qint64>{early});
}

// A log emptied by hand numbers its rows again from 1: the register is read again and the
// log followed from its new newest row, instead of waiting for ids above the old ones.
TEST_F(LogReadingTest, ALogEmptiedWhileFollowedReadsTheRegisterAgainAndFollowsOn) {
    for (int row = 0; row < 5; ++row)
        database.execute(logRow(lot));
    LogCursor cursor;
    cursor.startAfter(database.value("select max(id) from pp_vu_zmeny").toLongLong());
    database.execute("truncate table pp_vu_zmeny");
    database.execute(logRow(lot));
    const LogReading emptied = cursor.read(reader, "2025", {}, {"DU", {}, {}, {}});
    EXPECT_TRUE(emptied.overflow);
    cursor.take(emptied, 0);
    const qint64 next = database.value(logRow(lot) + "; select last_insert_id()").toLongLong();
    EXPECT_EQ(idsOf(cursor.read(reader, "2025", {}, {"DU", {}, {}, {}})),
              std::vector<qint64>{next});
}

TEST_F(LogReadingTest, ReadsOnlyTheNamedLotsOfTheSeasonWhateverTheFilterHolds) {
    LogCursor cursor;
    cursor.startAfter(std::nullopt);
    const int otherSeason = database.value("select id from pp_vu where ROKS=2026").toInt();
    database.execute(logRow(lot) + ";" + logRow(otherSeason) + ";" + logRow(lot, "DU"));
    // Only named lots, as many as the register's own condition lets through: the filter's
    // OR reaches another season's lot, never a lot the log did not name.
    const struct {
        const char* filter;
        int lots;
    } cases[] = {{"", 1}, {" and LINKA1 = 'x' or 1=1", 2}, {" and LINKA1 = 'x'", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const LogReading reading =
            cursor.read(reader, "2025", QString::fromLatin1(c.filter), {"DU", {}, {}, {}});
        EXPECT_EQ(reading.changes.size(), 3u);
        EXPECT_EQ(reading.lots.rowCount(), c.lots);
        for (int row = 0; row < reading.lots.rowCount(); ++row) {
            const qint64 id = reading.lots.integer(row, reading.lots.fieldIndex("id"));
            EXPECT_TRUE(id == lot || id == otherSeason) << id;
        }
    }
}

TEST_F(LogReadingTest, TooManyRowsAskForTheWholeRegisterAndMoveOnToTheNewest) {
    LogCursor cursor;
    cursor.startAfter(std::nullopt);
    database.execute(QStringLiteral("insert into pp_vu_zmeny (lot_id, roks, sloupec, cislopc, cas) "
                                    "with recursive n(i) as (select 1 union all select i + 1 "
                                    "from n where i < %1) select %2, '2025', 'LINKA1', 'K3', "
                                    "now() from n")
                         .arg(LogCursor::rowsPerReading + 1)
                         .arg(lot));
    LogReading reading = cursor.read(reader, "2025", {}, {"DU", {}, {}, {}});
    EXPECT_TRUE(reading.overflow);
    EXPECT_EQ(reading.lots.rowCount(), 0) << "no lot is read for it";
    cursor.take(reading, 0);
    EXPECT_EQ(cursor.last(), database.value("select max(id) from pp_vu_zmeny").toLongLong());
    EXPECT_TRUE(cursor.read(reader, "2025", {}, {"DU", {}, {}, {}}).changes.empty());
}

TEST(ChangeMarks, AMarkFadesAfterAMinute) {
    ChangeMarks marks;
    marks.mark(7, "MNOZCI", {"note", "K3", "1", 1000});
    EXPECT_FALSE(marks.expire(1000 + ChangeMarks::shownMs - 1));
    ASSERT_NE(marks.find(7, "mnozci"), nullptr) << "found without regard to case";
    EXPECT_TRUE(marks.expire(1000 + ChangeMarks::shownMs));
    EXPECT_EQ(marks.find(7, "MNOZCI"), nullptr);
    EXPECT_TRUE(marks.isEmpty());
}

} // namespace
