#include "support/FreePort.h"
#include "support/OwnServer.h"
#include "support/TestDatabase.h"

#include <db/DatabaseError.h>
#include <db/DeadlockRetry.h>
#include <db/NamedLock.h>
#include <db/SequenceTurn.h>
#include <db/Transaction.h>

#include <services/Error.h>

#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::db::Connection;

namespace {

std::unique_ptr<Connection> workstation(const TestDatabase& database) {
    auto connection = std::make_unique<Connection>();
    connection->setParams(database.params());
    connection->open();
    return connection;
}

// The season's row takes the place of the named lock: a second workstation's change of
// the same season waits for the first one's commit; another season does not.
TEST(SequenceTurns, ASeasonsRowMakesASecondChangeOfTheSeasonWait) {
    TestDatabase database;
    auto first = workstation(database), second = workstation(database);
    db::setSequenceLockWait(1);
    const auto restoreWait = qScopeGuard([] { db::setSequenceLockWait(10); });
    {
        db::Transaction whole(*first);
        const db::SequenceTurn turn(*first, "2025");
        EXPECT_FALSE(turn.onCluster());
        {
            db::Transaction other(*second);
            try {
                const db::SequenceTurn blocked(*second, "2025");
                ADD_FAILURE() << "a second turn of the season did not wait";
            } catch (const Error& error) {
                EXPECT_TRUE(QString::fromUtf8(error.what())
                                .startsWith("Pořadí sezóny právě mění jiná pracovní stanice"))
                    << error.what();
            }
        }
        {
            db::Transaction other(*second);
            const db::SequenceTurn anotherSeason(*second, "2026");
            other.commit();
        }
        whole.commit();
    }
    db::Transaction again(*second);
    const db::SequenceTurn turn(*second, "2025");
    again.commit();
    EXPECT_EQ(database.value("select ZMENY from poradi_sezony where ROKS = 2025"), "2");
    // No named lock is taken beside the row.
    EXPECT_EQ(database.value("select IS_FREE_LOCK('" +
                             db::sequenceLockName(database.name(), "2025") + "')"),
              "1");
}

// A plant whose administrator has not added the table yet works on a single server as
// before: with the named lock, held for the turn.
TEST(SequenceTurns, WithoutTheTableASingleServerTakesTheNamedLock) {
    TestDatabase database;
    database.execute("drop table poradi_sezony");
    auto connection = workstation(database);
    const QString isFree =
        "select IS_FREE_LOCK('" + db::sequenceLockName(database.name(), "2025") + "')";
    {
        db::Transaction whole(*connection);
        const db::SequenceTurn turn(*connection, "2025");
        EXPECT_EQ(database.value(isFree), "0");
        whole.commit();
    }
    EXPECT_EQ(database.value(isFree), "1");
}

// A cluster's node may roll a transaction back between two commands without telling the
// next one (another node's change of the season won). What the transaction sends after
// that must not go in on its own, outside the season's turn: the commit finds the
// transaction gone, commits nothing, and the change runs again from its first read.
TEST(SequenceTurns, ATransactionTheServerRolledBackMeanwhileCommitsNothingAndRunsAgain) {
    TestDatabase database;
    database.execute("create table t (v int)");
    database.grantTable("t");
    auto connection = workstation(database);
    const quint64 retriesBefore = db::conflictRetries();
    int run = 0;
    db::retryDeadlocks(
        [&] {
            db::Transaction whole(*connection);
            connection->execute("insert into t values (1)");
            if (++run == 1)
                connection->execute("ROLLBACK"); // as the node does it, unannounced
            connection->execute("insert into t values (2)");
            whole.commit();
        },
        3);
    EXPECT_EQ(run, 2);
    EXPECT_EQ(db::conflictRetries() - retriesBefore, 1u);
    EXPECT_EQ(database.value("select group_concat(v order by v) from t"), "1,2");
    // The session commits its single statements again, as outside any transaction.
    connection->execute("insert into t values (3)");
    EXPECT_EQ(database.value("select count(*) from t"), "3");

    // Where nothing runs it again, the user reads that nothing was saved.
    try {
        db::Transaction whole(*connection);
        connection->execute("ROLLBACK; insert into t values (4)");
        whole.commit();
        ADD_FAILURE() << "a transaction the server had ended was committed";
    } catch (const db::DatabaseError& error) {
        EXPECT_EQ(error.code(), 1213u);
        EXPECT_TRUE(error.message().contains("nic nebylo uloženo")) << error.what();
    }
    EXPECT_EQ(database.value("select count(*) from t"), "3");
    EXPECT_EQ(connection->query("select @@autocommit").text(0, 0), "1");
}

// On a server with snapshot isolation (the default from MariaDB 11.6.2) a locking read of a
// row a colleague committed after the transaction's first read is refused (1020): the
// transaction runs again from its first read and then sees the colleague's value.
TEST(SequenceTurns, ARowChangedSinceTheFirstReadUnderSnapshotIsolationRunsAgain) {
    OwnServer server("--innodb-snapshot-isolation=ON");
    TestDatabase database(server.port());
    database.execute("create table t (id int primary key, v int)");
    database.execute("insert into t values (1, 0)");
    database.grantTable("t");
    auto colleague = workstation(database), mine = workstation(database);
    int run = 0;
    db::retryDeadlocks([&] {
        db::ResultSet first;
        db::Transaction whole(*mine, "select v from t where id = 1", &first);
        if (++run == 1)
            colleague->execute("update t set v = 10 where id = 1");
        const qint64 v = mine->query("select v from t where id = 1 for update").integer(0, 0);
        mine->execute(QStringLiteral("update t set v = %1 where id = 1").arg(v + 1));
        whole.commit();
    });
    EXPECT_EQ(run, 2);
    EXPECT_EQ(database.value("select v from t where id = 1"), "11");
}

// A one-node cluster of the test's own whose administrator made every statement wait for
// reads (wsrep_sync_wait = 1): a season's turn makes its statements wait for everything
// (15) while its transaction runs, and leaves the session as it was once the transaction
// has ended, committed or rolled back, the first turn on the node and a later one alike.
TEST(SequenceTurns, OnAClusterTheSessionsOwnSyncWaitIsBackOnceTheTransactionEnds) {
    const QString galeraPort = freePort();
    OwnServer server("--wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so "
                     "--wsrep-cluster-address=gcomm:// --wsrep-node-address=127.0.0.1:" +
                     galeraPort +
                     " --wsrep-provider-options=base_host=127.0.0.1;base_port=" + galeraPort +
                     ";gcache.size=8M --binlog-format=ROW "
                     "--innodb-autoinc-lock-mode=2 --wsrep-sync-wait=1");
    TestDatabase database(server.port());
    auto connection = workstation(database);
    const auto syncWait = [&] {
        return connection->query("select @@SESSION.wsrep_sync_wait").text(0, 0);
    };
    ASSERT_EQ(syncWait(), "1");
    for (const bool commit : {true, false, true}) {
        {
            db::Transaction whole(*connection);
            {
                const db::SequenceTurn turn(*connection, "2025");
                ASSERT_TRUE(turn.onCluster());
                EXPECT_EQ(syncWait(), "15");
            }
            EXPECT_EQ(syncWait(), "15") << "set back while the transaction still ran";
            if (commit)
                whole.commit();
        }
        EXPECT_EQ(syncWait(), "1") << (commit ? "committed" : "rolled back");
    }
}

// A save's first read waits for a row a colleague holds and gives up (1205): the
// transaction it began must not stay open, or the session's next single statements (a
// crate write, the start's record) would wait uncommitted in it and go with the session.
TEST(SequenceTurns, ATransactionWhoseFirstReadFailsLeavesTheSessionCommittingOnItsOwn) {
    TestDatabase database;
    database.execute("create table t (id int primary key, v int)");
    database.execute("insert into t values (1, 0), (2, 0)");
    database.grantTable("t");
    auto colleague = workstation(database), mine = workstation(database);
    colleague->execute("START TRANSACTION; update t set v = 9 where id = 1");
    mine->execute("SET SESSION innodb_lock_wait_timeout = 1");
    try {
        db::ResultSet before;
        db::Transaction whole(*mine, "select * from t where id = 1 for update", &before);
        ADD_FAILURE() << "the read was not refused";
    } catch (const db::DatabaseError& error) {
        EXPECT_EQ(error.code(), 1205u);
    }
    colleague->execute("ROLLBACK");
    mine->execute("update t set v = 5 where id = 2");
    EXPECT_EQ(database.value("select v from t where id = 2"), "5") << "left uncommitted";
    colleague->execute("update t set v = 7 where id = 1");
    EXPECT_EQ(mine->query("select v from t where id = 1").text(0, 0), "7") << "an old snapshot";
}

// The IP setting may list several servers (a cluster's nodes): a node that refuses
// connections is passed over, and the session and its messages name the node used.
TEST(ServerLists, ANodeThatIsNotThereIsPassedOverForTheNextOne) {
    TestDatabase database;
    const QString gone = "127.0.0.1:" + freePort();
    const QString used = "127.0.0.1:" + database.params().port;
    db::ConnectionParams params = database.params();
    params.server = gone + ", " + used;
    params.port.clear();
    Connection connection;
    connection.setParams(params);
    connection.open();
    EXPECT_EQ(connection.query("select 1").text(0, 0), "1");
    try {
        connection.query("select * from no_such_table");
        ADD_FAILURE() << "no error";
    } catch (const db::DatabaseError& error) {
        EXPECT_EQ(error.server(), used);
    }

    // None there: what the last node tried answered, naming it.
    params.server = used.left(used.indexOf(':')) + ":" + freePort() + "," + gone;
    Connection nowhere;
    nowhere.setParams(params);
    try {
        nowhere.open();
        ADD_FAILURE() << "connected to nothing";
    } catch (const db::DatabaseError& error) {
        EXPECT_EQ(error.code(), 2002u) << error.what(); // refused on loopback
        EXPECT_EQ(error.server(), gone);
    }
}

TEST(ServerLists, EachNodeGetsTheSettingsPortUnlessItNamesItsOwn) {
    EXPECT_EQ(db::serverNodes("db1, db2:3307 ,", "3310"), (QStringList{"db1:3310", "db2:3307"}));
    EXPECT_EQ(db::serverNodes("db.plant.local", ""), (QStringList{"db.plant.local:3306"}));
    // An IPv6 address: bare, its colons name no port; in brackets, with a port or without.
    EXPECT_EQ(db::serverNodes("::1", "3310"), (QStringList{"[::1]:3310"}));
    EXPECT_EQ(db::serverNodes("[fd00::5]:3307, [fd00::6]", "3310"),
              (QStringList{"[fd00::5]:3307", "[fd00::6]:3310"}));
    EXPECT_EQ(db::nodeHostAndPort("[::1]:3310"), (std::pair<QString, QString>{"::1", "3310"}));
    EXPECT_EQ(db::nodeHostAndPort("db2:3307"), (std::pair<QString, QString>{"db2", "3307"}));
}

} // namespace
