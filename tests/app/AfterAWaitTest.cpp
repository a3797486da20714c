// While a command waits for the server, timers, queued signals and the following of other
// workstations go on. What the user pressed, typed or confirmed before or during the wait
// is what happens, on the lot the user meant, and every change of the register, made on
// another workstation or outside the program, reaches the screen.
#include "support/FaultProxy.h"
#include "support/FormParts.h"
#include "support/TwoWorkstations.h"

#include <intake/TFpp.h>
#include <services/Error.h>
#include <widgets/DateEdit.h>
#include <widgets/ErrorReport.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

class AfterAWait : public TwoWorkstations {
protected:
    const CzechLocale czech;

    // The register table (or another) waits for the administrator's lock: the program's
    // next command on it waits until unlock() (from a timer, while the command waits).
    void lock(const char* table) {
        database.execute(QStringLiteral("LOCK TABLES %1 WRITE").arg(table));
    }
    void unlock() { database.execute("UNLOCK TABLES"); }
    // A change made outside the program, in SQL, as an administrator or a tool makes it.
    void outsideTheProgram(const QString& statement) {
        database.execute("SET @velmora_loguje = NULL");
        database.execute(statement);
        database.execute("SET @velmora_loguje = 1");
    }
    qint64 rowOfLot(qint64 lotId) { return registerRows(*form)->rowOf(lotId); }
    double shownNumber(qint64 lotId, const char* field) {
        DataSet& rows = *registerRows(*form);
        const int row = rows.rowOf(lotId);
        return row < 0 ? -1 : rows.value(row, rows.columnOf(field)).number();
    }
    QString tooltip(qint64 lotId, const char* field) {
        return ourCell(int(rowOfLot(lotId)), field, Qt::ToolTipRole).toString();
    }
    QList<qint64> shownIds() {
        QList<qint64> shown;
        DataSet& rows = *registerRows(*form);
        for (int row = 0; row < rows.rowCount(); ++row)
            shown << rows.value(row, rows.columnOf("id")).integer();
        return shown;
    }
};

// Where the arrow of a spin box is, in its window's coordinates.
QPoint upArrow(QAbstractSpinBox& spin) {
    QStyleOptionSpinBox option;
    option.initFrom(&spin);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                         QStyle::SC_SpinBoxEditField;
    option.buttonSymbols = spin.buttonSymbols();
    option.frame = spin.hasFrame();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect arrow =
        spin.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &spin);
    return spin.mapTo(spin.window(), arrow.center());
}

TEST_F(AfterAWait, OneClickOnTheSeasonsArrowShowsTheNextSeasonAndReadsItOnce) {
    const int lots[] = {database.addLot(2025, 1, "25-1"), database.addLot(2026, 1, "26-1"),
                        database.addLot(2027, 1, "27-1")};
    start();
    SpinEdit& season = *seasonSelector(*form);
    QWindow& window = *form->windowHandle();
    const QPoint arrow = upArrow(season);
    QSignalSpy readings(registerRows(*form), &DataSet::opened);

    // The press starts a reading that waits; the release comes while it waits, as a
    // user's click does.
    lock("pp_vu");
    QTimer::singleShot(150, [&] { QTest::mouseRelease(&window, Qt::LeftButton, {}, arrow); });
    QTimer::singleShot(400, [&] { unlock(); });
    QTest::mousePress(&window, Qt::LeftButton, {}, arrow);
    QTest::qWait(1500); // an arrow held down would have stepped on by now
    EXPECT_EQ(season.editText(), "2026");
    EXPECT_EQ(shownIds(), QList<qint64>{lots[1]});
    EXPECT_EQ(readings.count(), 1);

    // A step that comes while a reading waits (the arrow's own repeat) cannot read: the
    // selector goes back, and the rows shown stay until the reading brings them.
    lock("pp_vu");
    QString seasonWhileWaiting, statementWhileWaiting;
    QTimer::singleShot(150, [&] {
        season.stepUp();
        seasonWhileWaiting = season.editText();
        statementWhileWaiting = registerRows(*form)->text();
    });
    QTimer::singleShot(400, [&] { unlock(); });
    form->Button1Click();
    EXPECT_EQ(seasonWhileWaiting, "2026");
    EXPECT_TRUE(statementWhileWaiting.contains("ROKS = 2026"))
        << statementWhileWaiting.toStdString();
    EXPECT_EQ(season.editText(), "2026");
    EXPECT_EQ(shownIds(), QList<qint64>{lots[1]});
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join('\n').toStdString();
}

TEST_F(AfterAWait, DatesTypedWhileThePpListWaitsAreKeptAndReadWhenTypingPauses) {
    database.execute("insert into pp set den='2025-03-10', PODNIK='124', PARTIE='1', "
                     "HMOTNOSTPP=100");
    database.execute("insert into pp set den='2025-03-20', PODNIK='124', PARTIE='2', "
                     "HMOTNOSTPP=200");
    start();
    TFpp list(form->connection(), [] { return QStringLiteral("2025"); });
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.DateEdit1->setDate(QDate(2025, 3, 1));
    list.DateEdit2->setDate(QDate(2025, 3, 31));
    ASSERT_EQ(list.FDQuery1->rowCount(), 2);

    QLineEdit* to = list.DateEdit2->lineEdit();
    to->setFocus();
    to->selectAll();
    // "jen nové" reads the list and waits; the date is typed meanwhile, key by key.
    lock("pp");
    QTimer::singleShot(0, [&] { list.CheckBox1->setChecked(true); });
    const QString typed = "15.3.2025";
    for (int key = 0; key < typed.size(); ++key)
        QTimer::singleShot(150 + 40 * key,
                           [to, c = typed[key]] { QTest::keyClick(to, c.toLatin1()); });
    QTimer::singleShot(1200, [&] { unlock(); });
    EXPECT_TRUE(waitFor([&] {
        return to->text() == typed && list.FDQuery1->rowCount() == 1 &&
               !form->connection().isBusy();
    }));
    EXPECT_EQ(to->text(), typed);
    EXPECT_EQ(list.DateEdit2->date(), QDate(2025, 3, 15));
    ASSERT_EQ(list.FDQuery1->rowCount(), 1);
    EXPECT_EQ(list.FDQuery1->current("PARTIE").text(), "1");
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join('\n').toStdString();
}

TEST_F(AfterAWait, AnErrorBoxOfATimersWorkLeavesTheWaitItsCursor) {
    start();
    lock("pp_vu");
    bool cursorAfterBox = false;
    QTimer::singleShot(200, [&] {
        reportErrors([] { throw Error("a timer's work failed"); });
        cursorAfterBox = QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    QTimer::singleShot(500, [&] { unlock(); });
    form->Button1Click();
    EXPECT_EQ(boxes.errors, QStringList{"a timer's work failed"});
    EXPECT_TRUE(cursorAfterBox) << "the command still waits";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "and its cursor goes with it";
}

TEST_F(AfterAWait, CtrlDeleteDeletesTheLotOfTheKeypressWhateverMovedMeanwhile) {
    const int first = database.addLot(2025, 1, "25-1"), second = database.addLot(2025, 2, "25-2"),
              third = database.addLot(2025, 3, "25-3");
    start();
    select(1, "PARTIECELA");
    ASSERT_EQ(registerRows(*form)->current("id").integer(), second);
    // While the box asks, another workstation deletes the lot; the register follows, and
    // the current row moves on to the next lot.
    boxes.onQuestion = [&](const QString&) {
        outsideTheProgram(QStringLiteral("delete from pp_vu where id=%1").arg(second));
        EXPECT_TRUE(waitFor([&] { return rowOfLot(second) < 0; }));
        EXPECT_EQ(registerRows(*form)->current("id").integer(), third);
    };
    boxes.answers << true;
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(database.count("pp_vu"), 2) << "the neighbour is still there";
    EXPECT_EQ(shownIds(), (QList<qint64>{first, third}));
    EXPECT_EQ(boxes.informations, QStringList{"Záznam už v databázi není (mezitím ho smazal "
                                              "jiný uživatel); nic nebylo smazáno."});
}

TEST_F(AfterAWait, ChangesMadeOutsideTheProgramReachTheRegisterMarkedAsSuch) {
    const int lot = database.addLot(2025, 1, "25-1", "MNOZCI=100");
    start();
    outsideTheProgram(QStringLiteral("update pp_vu set MNOZCI=250 where id=%1").arg(lot));
    // A logged save a moment later no longer hides the change made without the log.
    database.execute("insert into pp_vu_zmeny (lot_id, roks, sloupec, cislopc, cas, cas_utc) "
                     "values (0, '2025', 'LINKA1', 'K3', now(), utc_timestamp())");
    ASSERT_TRUE(waitFor([&] { return shownNumber(lot, "MNOZCI") == 250; }));
    EXPECT_TRUE(tooltip(lot, "MNOZCI").startsWith("změnil někdo mimo program (root@"))
        << tooltip(lot, "MNOZCI").toStdString();
    EXPECT_FALSE(changeNotice(*form)->isVisible());

    outsideTheProgram("insert into pp_vu set ROKS=2025, PORADI=2, PARTIECELA='25-2'");
    const qint64 added = database.value("select max(id) from pp_vu").toLongLong();
    ASSERT_TRUE(waitFor([&] { return rowOfLot(added) >= 0; }));
    EXPECT_TRUE(tooltip(added, "PARTIECELA").startsWith("vložil někdo mimo program"));
    outsideTheProgram(QStringLiteral("delete from pp_vu where id=%1").arg(lot));
    EXPECT_TRUE(waitFor([&] { return rowOfLot(lot) < 0; }));

    // The program's own changes are logged once, by the program.
    saveCell(*form, 0, "MNOZCI", "300");
    EXPECT_EQ(database.value(QStringLiteral("select group_concat(concat(sloupec, ':', cislopc)) "
                                            "from pp_vu_zmeny where lot_id=%1 and verze<>'mimo "
                                            "program'")
                                 .arg(added)),
              "MNOZCI:DU");
    EXPECT_EQ(database.value(
                  QStringLiteral("select count(*) from pp_vu_zmeny where lot_id=%1").arg(added)),
              "2")
        << "the insert outside the program and our save";
}

TEST_F(AfterAWait, WorkstationsSharingTheirNumberSeeEachOthersChanges) {
    const int lot = database.addLot(2025, 1, "25-1", "MNOZCI=100");
    startBoth({"DU", "SUSARNA-1"}, {"DU", "SUSARNA-2"});
    saveCell(theirs(), 0, "MNOZCI", "250");
    ASSERT_TRUE(waitFor([&] { return shownNumber(lot, "MNOZCI") == 250; }));
    EXPECT_TRUE(tooltip(lot, "MNOZCI").startsWith("změnila stanice DU v "));
    // Our own save is not taken for a colleague's.
    saveCell(*form, 0, "MNOZCI", "300");
    ASSERT_TRUE(followedTwice());
    EXPECT_TRUE(tooltip(lot, "MNOZCI").startsWith("změnila stanice DU v "));
    EXPECT_FALSE(tooltip(lot, "MNOZCI").contains("300"))
        << "still theirs: " << tooltip(lot, "MNOZCI").toStdString();
    EXPECT_EQ(shownNumber(lot, "MNOZCI"), 300);
}

TEST_F(AfterAWait, AColleaguesChangeOfTheSortedColumnPutsTheRowInOrder) {
    const int a = database.addLot(2025, 1, "25-1", "MNOZCI=100"),
              b = database.addLot(2025, 2, "25-2", "MNOZCI=200"),
              c = database.addLot(2025, 3, "25-3", "MNOZCI=300");
    startBoth();
    form->listState().setridSQL1 = "order by MNOZCI";
    form->udelejSQL();
    ASSERT_EQ(shownIds(), (QList<qint64>{a, b, c}));
    saveCell(theirs(), 0, "MNOZCI", "400");
    EXPECT_TRUE(waitFor([&] { return shownIds() == QList<qint64>{b, c, a}; })) << shownIds().size();
    EXPECT_EQ(shownNumber(a, "MNOZCI"), 400);
}

TEST_F(AfterAWait, AMoveOfALotBeingDeletedElsewhereIsRefusedWhole) {
    QList<int> lots;
    for (int place = 1; place <= 5; ++place)
        lots << database.addLot(2025, place, QStringLiteral("25-%1").arg(place));
    start();
    // Another workstation's deletion of the third lot, not committed yet.
    database.execute("start transaction");
    database.execute(QStringLiteral("delete from pp_vu where id=%1").arg(lots[2]));
    QTimer::singleShot(400, [&] { database.execute("commit"); });
    saveCell(*form, 2, "PORADI", "1");
    EXPECT_EQ(boxes.errors, QStringList{"Partie už v registru není (smazala ji jiná pracovní "
                                        "stanice); nic nebylo uloženo."});
    EXPECT_EQ(database.value("select group_concat(PORADI order by id) from pp_vu"), "1,2,4,5")
        << "nothing shifted";
    EXPECT_EQ(database.value("select count(*) from pp_vu_zmeny where cislopc='DU'"), "0");
}

// Our save waits for the server (the season read again after a move, the commit of a value)
// while a colleague's change of the lot commits and is followed: what our save read before
// that change must not cover it.
class AfterAWaitBehindProxy : public AfterAWait {
protected:
    void SetUp() override {
        AfterAWait::SetUp();
        db::ConnectionParams params = database.params();
        params.port = proxy.port();
        work.writeSettings(params);
    }
    FaultProxy proxy{TestDatabase::port()};
};

TEST_F(AfterAWaitBehindProxy, AColleaguesChangeWhileOurSaveWaitsShowsItsValue) {
    QList<int> lots;
    for (int place = 1; place <= 4; ++place)
        lots << database.addLot(2025, place, QStringLiteral("25-%1").arg(place), "MNOZCI=100");
    const struct {
        const char* name;
        int row;
        const char* field;
        const char* value;
        QByteArray held; // the command whose answer our save waits for meanwhile
        const char* line;
    } cases[] = {
        {"a move: the season read again", 2, "PORADI", "1", "order by PORADI", "Y"},
        {"a value: the commit", 0, "MNOZCI", "150", "release savepoint", "Z"},
    };
    start();
    for (const auto& c : cases) {
        proxy.holdAnswerTo(c.held, 2500ms);
        bool changed = false;
        QTimer colleagueAtWork;
        colleagueAtWork.setInterval(20);
        QObject::connect(&colleagueAtWork, &QTimer::timeout, [&] {
            if (!changed && proxy.holding()) {
                changed = true;
                outsideTheProgram(QStringLiteral("update pp_vu set LINKA1='%1' where id=%2")
                                      .arg(c.line)
                                      .arg(lots[2]));
            }
        });
        colleagueAtWork.start();
        saveCell(*form, c.row, c.field, c.value);
        colleagueAtWork.stop();
        ASSERT_TRUE(changed) << c.name;
        ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join('\n').toStdString();
        EXPECT_TRUE(waitFor(
            [&] { return ourCell(rowOfLot(lots[2]), "LINKA1").toString() == c.line; }, 6000))
            << c.name;
        EXPECT_EQ(registerRows(*form)->current("id").integer(), lots[2]) << c.name;
    }
    EXPECT_EQ(
        database.value(QStringLiteral("select concat(PORADI, ' ', MNOZCI) from pp_vu where id=%1")
                           .arg(lots[2])),
        "1 150.00");
}

} // namespace
