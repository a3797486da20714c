// Two workstations on one season: what one saves shows on the other within about a second,
// marked, read from the change log without reading the register again, and without moving
// the other's place or touching what it types.
#include "support/ChangeDetection.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/CellEditorStrip.h>
#include <changelog/ChangeFollow.h>
#include <changelog/ChangeMarks.h>
#include <reports/RowsProgress.h>
#include <widgets/NumberEdit.h>

#include <QAccessible>
#include <QAction>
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

// Waits for a condition with the windows' events running; false when it did not come.
template <typename Condition> bool waitFor(Condition condition, int limitMs = 10000) {
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < limitMs)
        QTest::qWait(10);
    return condition();
}

class Following : public FormFixture {
protected:
    const CzechLocale czech;

    void SetUp() override {
        FormFixture::SetUp();
        for (int place = 1; place <= lots; ++place)
            ids << database.addLot(2025, place,
                                   QStringLiteral("25-100-%1").arg(place, 5, 10, QChar(u'0')),
                                   "MNOZCI=18000, LINKA1='A'");
    }
    void TearDown() override {
        colleague.form1.reset();
        colleague.frmBedny.reset();
    }
    // The colleague's window (workstation K3), then ours (DU), on the same database.
    void startBoth() {
        work.writeSettings(database.params(), "K3");
        colleague = createProgramWindows();
        colleague.form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(colleague.form1.get()));
        work.writeSettings(database.params(), "DU");
        start();
    }
    TForm1& theirs() { return *colleague.form1; }

    // A cell saved through a window's editor, as its user saves it.
    static void saveCell(TForm1& window, int row, const char* field, const QString& value) {
        openEditor(window, row, field);
        typeInto(window, value);
        editorStrip(window)->vstButton3->click();
    }
    static void openEditor(TForm1& window, int row, const char* field) {
        DataGrid& grid = *registerGrid(window);
        const GridColumns columns = grid.columns();
        for (int column = 0; column < int(columns.size()); ++column)
            if (columns[size_t(column)].field == QLatin1String(field))
                grid.setCurrentIndex(grid.model()->index(row, column));
        window.findChild<QAction*>("Zmnit1")->trigger();
    }
    static QLineEdit* openLine(TForm1& window) {
        CellEditorStrip& strip = *editorStrip(window);
        for (QLineEdit* line : {static_cast<QLineEdit*>(strip.vstCurrencyEdit2), strip.Edit1})
            if (line->isVisible())
                return line;
        return nullptr;
    }
    static void typeInto(TForm1& window, const QString& text) {
        QLineEdit* line = openLine(window);
        ASSERT_NE(line, nullptr);
        line->selectAll();
        typeText(line, text);
    }
    QVariant ourCell(int row, const char* field, int role) const {
        return registerGrid(*form)->model()->index(row, columnOf(field)).data(role);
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

    static constexpr int lots = 120;
    QList<int> ids;
    ProgramWindows colleague;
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
    savePicture(*form, "following-marked");

    // Our place stays: the lot, the column and the scroll position.
    EXPECT_EQ(registerRows(*form)->current("id").integer(), ids[60]);
    EXPECT_EQ(registerGrid(*form)->selectedField(), "LINKA1");
    EXPECT_EQ(registerGrid(*form)->verticalScrollBar()->value(), scrolled);
    // The table's time the save changed is explained by the log: no refresh button.
    detectChanges(*form);
    EXPECT_FALSE(changeNotice(*form)->isVisible());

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

    // Saved over the colleague's value: asked first with both values; No saves nothing and
    // leaves the editor with what was typed, Yes saves.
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
    EXPECT_EQ(openLine(*form)->text(), "21400");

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

// The value a colleague saved meanwhile is the one the user saves (or this save's own earlier
// try whose answer was lost): nothing to ask, whatever form the editor shows it in.
TEST_F(Following, SavingTheValueAlreadyThereAsksNothing) {
    startBoth();
    openEditor(*form, 4, "MNOZCI");
    typeInto(*form, "21500");
    saveCell(theirs(), 4, "MNOZCI", "21500");
    ASSERT_TRUE(waitFor([&] { return ourCell(4, "MNOZCI", Qt::ToolTipRole).isValid(); }));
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

TEST_F(Following, AColleaguesValueShowsWhenTheEditorIsClosedWithoutSaving) {
    startBoth();
    openEditor(*form, 2, "LINKA1");
    typeInto(*form, "mine");
    saveCell(theirs(), 2, "LINKA1", "theirs");
    ASSERT_TRUE(waitFor([&] { return ourCell(2, "LINKA1", Qt::ToolTipRole).isValid(); }));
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
    database.execute("drop table pp_vu_zmeny");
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

    TestDatabase database;
    db::Connection reader;
    int lot = 0;
};

// A row whose transaction commits after a later row's is read when it commits.
TEST_F(LogReadingTest, ARowCommittedLateIsReadWhenItComes) {
    LogCursor cursor;
    cursor.startAfter(std::nullopt);
    db::Connection slow;
    slow.setParams(database.adminParams());
    slow.open();
    slow.execute("start transaction");
    slow.execute(logRow(lot));
    const qint64 early = slow.query("select last_insert_id()").integer(0, 0);
    database.execute(logRow(lot));
    const qint64 late = database.value("select max(id) from pp_vu_zmeny").toLongLong();
    ASSERT_GT(late, early);

    LogReading reading = cursor.read(reader, "2025", {}, "DU");
    EXPECT_EQ(idsOf(reading), std::vector<qint64>{late});
    cursor.take(reading, 0);
    slow.execute("commit");
    reading = cursor.read(reader, "2025", {}, "DU");
    EXPECT_EQ(idsOf(reading), std::vector<qint64>{early});
    cursor.take(reading, 1);
    EXPECT_TRUE(cursor.read(reader, "2025", {}, "DU").changes.empty()) << "each row once";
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
        const LogReading reading = cursor.read(reader, "2025", QString::fromLatin1(c.filter), "DU");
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
    LogReading reading = cursor.read(reader, "2025", {}, "DU");
    EXPECT_TRUE(reading.overflow);
    EXPECT_EQ(reading.lots.rowCount(), 0) << "no lot is read for it";
    cursor.take(reading, 0);
    EXPECT_EQ(cursor.last(), database.value("select max(id) from pp_vu_zmeny").toLongLong());
    EXPECT_TRUE(cursor.read(reader, "2025", {}, "DU").changes.empty());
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
