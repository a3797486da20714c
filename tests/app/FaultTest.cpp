#include "support/FormFixture.h"
#include "support/FormParts.h"
#include "support/LockWaits.h"
#include "support/OwnServer.h"

#include <app/CellEditorStrip.h>
#include <app/CratePanel.h>
#include <crates/TfrmBedny.h>
#include <db/NamedLock.h>
#include <intake/TFpp.h>
#include <services/Error.h>
#include <widgets/DateEdit.h>
#include <widgets/DigitsEdit.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <thread>

using namespace velmora;

namespace {

// The connection dies between the statements of a position change: nothing of the change
// stays, so the next start shows the sequence as it was.
TEST_F(FormFixture, AConnectionKilledInsideASaveLeavesTheSequenceWhole) {
    QList<int> ids;
    for (int place = 1; place <= 5; ++place)
        ids << database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    // The last statement of the batch, the edited lot's own update, takes its time.
    database.execute(QStringLiteral("create trigger slow before update on pp_vu for each row "
                                    "set @pause = sleep(if(NEW.id = %1, 3, 0))")
                         .arg(ids[1]));
    start();
    change(1, "PORADI");
    QTest::keyClicks(QApplication::focusWidget(), "4");
    const QString session = form->connection().query("select connection_id()").text(0, 0);
    std::thread killer([this, session] {
        // Root: while the trigger runs, the session acts under the trigger's definer, whom
        // the program's own login may not end.
        db::Connection admin;
        admin.setParams(database.adminParams());
        admin.open();
        admin.execute("do sleep(1); kill " + session);
    });
    editorStrip(*form)->vstButton3->click();
    killer.join();
    EXPECT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(editorStrip(*form)->vstButton3->isVisible()) << "the user sees it was not saved";
    EXPECT_EQ(database.value("select group_concat(PORADI order by id) from pp_vu"), "1,2,3,4,5")
        << "the shift of the other lots went with the lost save";
}

// How another workstation holds a season: its row in poradi_sezony, or, at a plant without
// that table, the named lock.
enum class SeasonHold { Row, NamedLock };

class SeasonHeld : public FormFixture {
protected:
    // Workstations take turns with a season's sequence: while another one holds the
    // season, a position save and a take-over wait, then refuse and leave the sequence whole.
    void sequenceStaysWhileHeld(SeasonHold hold) {
        if (hold == SeasonHold::NamedLock)
            database.execute("drop table poradi_sezony");
        for (int place = 1; place <= 3; ++place)
            database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
        database.execute("insert into pp set den='2025-03-10', PODNIK='123', PARTIE='2512345', "
                         "HMOTNOSTPP=1000");
        db::setSequenceLockWait(1);
        const auto restoreWait = qScopeGuard([] { db::setSequenceLockWait(10); });
        start();
        const auto sequence = [this] {
            return database.value("select group_concat(PARTIECELA order by PORADI) from pp_vu");
        };
        const QString before = sequence();
        const QString lock = database.other().quote("velmora.poradi." + database.name() + ".2025");
        if (hold == SeasonHold::NamedLock)
            ASSERT_EQ(database.value("select get_lock(" + lock + ", 0)"), "1");
        else
            database.execute("start transaction; insert into poradi_sezony (ROKS, ZMENY) "
                             "values (2025, 1) on duplicate key update ZMENY = ZMENY + 1");

        change(0, "PORADI");
        QTest::keyClicks(QApplication::focusWidget(), "3");
        editorStrip(*form)->vstButton3->click();
        ASSERT_EQ(boxes.errors.size(), 1);
        EXPECT_TRUE(boxes.errors[0].startsWith("Pořadí sezóny právě mění jiná pracovní stanice"))
            << boxes.errors[0].toStdString();
        EXPECT_TRUE(editorStrip(*form)->vstButton3->isVisible())
            << "the edit stays for another try";

        TFpp list(form->connection(), [] { return QStringLiteral("2025"); });
        list.show();
        list.DateEdit1->setDate(QDate(2025, 3, 1));
        list.DateEdit2->setDate(QDate(2025, 3, 31));
        list.Button2->click();
        ASSERT_EQ(boxes.errors.size(), 2);
        EXPECT_TRUE(boxes.errors[1].startsWith("Pořadí sezóny právě mění jiná pracovní stanice"));
        EXPECT_EQ(sequence(), before);
        EXPECT_EQ(database.count("pp_vu"), 3);
        // The short wait for the season was the refused change's only: the session waits
        // for a row as long as the server's setting says again.
        EXPECT_EQ(form->connection()
                      .query("select @@session.innodb_lock_wait_timeout = "
                             "@@global.innodb_lock_wait_timeout")
                      .text(0, 0),
                  "1");

        database.execute(hold == SeasonHold::NamedLock ? "do release_lock(" + lock + ")"
                                                       : QStringLiteral("commit"));
        editorStrip(*form)->vstButton3->click();
        EXPECT_EQ(sequence(), "25-100-00002,25-100-00003,25-100-00001");
        list.Button2->click();
        EXPECT_EQ(list.result(), QDialog::Accepted);
        EXPECT_EQ(database.count("pp_vu"), 4);
        EXPECT_EQ(boxes.errors.size(), 2);
    }
};

TEST_F(SeasonHeld, WhileAnotherWorkstationHoldsTheSeasonsRowTheSequenceStays) {
    sequenceStaysWhileHeld(SeasonHold::Row);
}

TEST_F(SeasonHeld, WhileAnotherWorkstationHoldsTheSeasonLockTheSequenceStays) {
    sequenceStaysWhileHeld(SeasonHold::NamedLock);
}

// A lot deleted by another workstation while its cell is being edited is never reported
// as saved: the update met no row.
TEST_F(FormFixture, ALotDeletedWhileEditedIsNotReportedAsSaved) {
    for (int place = 1; place <= 3; ++place)
        database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    start();
    change(0, "LINKA1");
    QTest::keyClicks(QApplication::focusWidget(), "L7");
    database.execute("delete from pp_vu where PORADI=1");
    editorStrip(*form)->vstButton3->click();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_EQ(boxes.errors[0], "Partie už v registru není (smazala ji jiná pracovní stanice); "
                               "změna nebyla uložena.");
    EXPECT_EQ(shownLots(), (QStringList{"25-100-00002", "25-100-00003"}));

    change(0, "PORADI");
    QTest::keyClicks(QApplication::focusWidget(), "3");
    database.execute("delete from pp_vu where PORADI=2");
    editorStrip(*form)->vstButton3->click();
    ASSERT_EQ(boxes.errors.size(), 2);
    EXPECT_TRUE(boxes.errors[1].startsWith("Partie už v registru není"));
    EXPECT_EQ(database.value("select group_concat(PORADI) from pp_vu"), "3")
        << "no lot moved for it";
}

// The main window on a server of the test's own: the test reads the server's counters of
// lock waits and deadlocks, which other tests running at the same time would move.
class OwnServerForm : public FormFixture {
protected:
    void SetUp() override { work.writeSettings(own.params()); }
    OwnServer server;
    TestDatabase own{server.port()};
};

// Another workstation moves a lot (a position save shifts the lots between its old and new
// place) while this one deletes one of those lots with Ctrl+Delete: each holds what the
// other needs, and the server rolls the deletion back whole (deadlock, 1213). The deletion
// runs again from its first read, once the move is through, and the user reads nothing.
TEST_F(OwnServerForm, ADeletionCaughtInADeadlockWithAMoveRunsAgain) {
    QList<int> ids;
    for (int place = 1; place <= 5; ++place)
        ids << own.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    const int deleted = ids[3], moved = ids[4]; // places 4 and 5; the move takes 5 to 2
    start();
    const auto deadlocks = [this] {
        return own.value("select variable_value from information_schema.global_status "
                         "where variable_name = 'INNODB_DEADLOCKS'");
    };
    const QString deadlocksBefore = deadlocks();

    // The move has read its lot, and holds the season's index entries of places 2 to 4 as
    // its shift of them has begun.
    db::Connection mover;
    mover.setParams(own.adminParams());
    mover.open();
    mover.query(QStringLiteral("start transaction; select * from pp_vu where id = %1 for update")
                    .arg(moved));
    mover.query("select id from pp_vu force index (pp_vu_season) where ROKS = 2025 and "
                "PORADI >= 2 and PORADI < 5 lock in share mode");
    QString moverError;
    std::thread move([&] {
        try {
            // Once the deletion waits for its lot's index entry, the shift goes on to the
            // lot the deletion holds.
            db::Connection watcher;
            watcher.setParams(own.adminParams());
            watcher.open();
            waitForALockWait(watcher);
            mover.execute("UPDATE pp_vu SET PORADI=PORADI+1 where ROKS = 2025 and PORADI>=2 "
                          "and PORADI<5");
            mover.execute(
                QStringLiteral("UPDATE pp_vu SET PORADI=2 where id = %1; COMMIT").arg(moved));
        } catch (const Error& error) {
            moverError = error.message();
        }
    });
    boxes.answers << true;
    select(3, "PARTIECELA");
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    move.join();

    ASSERT_EQ(moverError, "") << "the move goes through";
    EXPECT_EQ(deadlocks().toInt(), deadlocksBefore.toInt() + 1) << "the server met the deadlock";
    EXPECT_EQ(boxes.errors, QStringList{});
    EXPECT_EQ(own.value(QStringLiteral("select count(*) from pp_vu where id = %1").arg(deleted)),
              "0");
    EXPECT_EQ(own.value("select group_concat(PORADI order by id) from pp_vu"), "1,3,4,2")
        << "the move's shift and the deletion both stand";
    EXPECT_EQ(own.value("select group_concat(stara separator '~') from pp_vu_zmeny where "
                        "sloupec = 'smazáno'"),
              "25-100-00004; pořadí 5; do velmrora 0 kg; čistého 0 kg; ukončeno ")
        << "one log row, of the lot as the second reading found it";
    EXPECT_FALSE(shownLots().contains("25-100-00004"));
}

} // namespace
