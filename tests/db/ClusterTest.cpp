// The register on a database cluster (Galera): the test script starts a local three-node
// cluster and names its nodes in VELMORA_TEST_CLUSTER (host:port,host:port,host:port).
#include "support/FaultProxy.h"
#include "support/LockWaits.h"
#include "support/TestDatabase.h"

#include <db/DatabaseError.h>
#include <db/DeadlockRetry.h>
#include <db/SequenceTurn.h>
#include <db/Transaction.h>
#include <intake/TakeOver.h>
#include <services/Error.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::db::Connection;

namespace {

QStringList clusterNodes() {
    return qEnvironmentVariable("VELMORA_TEST_CLUSTER").split(u',', Qt::SkipEmptyParts);
}

class Cluster : public ::testing::Test {
protected:
    void SetUp() override {
        if (clusterNodes().size() < 2)
            GTEST_SKIP() << "no test cluster (VELMORA_TEST_CLUSTER); scripts/test.sh starts one";
        database = std::make_unique<TestDatabase>(port(0));
        waitUntilEveryNodeHasTheDatabase();
    }

    // The test's database is made on the first node; the others apply its tables and
    // grants a moment later, as they do a plant's schema long before any workstation.
    void waitUntilEveryNodeHasTheDatabase() {
        for (int node = 1; node < clusterNodes().size(); ++node) {
            Connection admin;
            db::ConnectionParams params = database->adminParams();
            params.port = port(node);
            params.database.clear(); // not there yet
            admin.setParams(params);
            admin.open();
            admin.query("SET SESSION wsrep_sync_wait = 15; select count(*) from " +
                        database->name() + ".poradi_sezony");
        }
    }

    static QString port(int node) {
        const QString address = clusterNodes().at(node);
        return address.mid(address.lastIndexOf(u':') + 1);
    }

    // The program's login on the given nodes, in the order given (the IP setting's list).
    std::unique_ptr<Connection> workstation(const QStringList& nodes) {
        db::ConnectionParams params = database->params();
        params.server = nodes.join(u',');
        params.port.clear();
        auto connection = std::make_unique<Connection>();
        connection->setParams(params);
        connection->open();
        return connection;
    }
    std::unique_ptr<Connection> workstationOn(int node) {
        const QStringList nodes = clusterNodes();
        return workstation({nodes.at(node)});
    }

    // Takes `count` lots over on the connection, each in its own turn at the season, as the
    // take-over window does (run again after a conflict).
    static void takeOver(Connection& connection, const QString& podnik, int count) {
        const Quote quote = connection.quoter();
        for (int i = 0; i < count; ++i) {
            PpLot lot;
            lot.podnik = podnik;
            lot.partie = QStringLiteral("25%1").arg(i, 4, 10, QChar('0'));
            db::retryDeadlocks(
                [&] {
                    db::Transaction whole(connection);
                    const db::SequenceTurn turn(connection, QStringLiteral("2025"));
                    EXPECT_TRUE(turn.onCluster());
                    connection.execute(
                        takeOverInsert(lot, QStringLiteral("2025"), quote).join("\r\n"));
                    whole.commit();
                },
                db::sequenceAttempts);
        }
    }

    std::unique_ptr<TestDatabase> database;
};

// Two workstations on two nodes take lots over into one season at once: the season's row
// makes the later of two conflicting take-overs run again, so every lot gets a position of
// its own and the sequence has no gaps (each node read "highest + 1" on its own before).
TEST_F(Cluster, TakeOversOnTwoNodesAtOnceGetPositionsOfTheirOwn) {
    auto first = workstationOn(0), second = workstationOn(1);
    const quint64 retriesBefore = db::conflictRetries();
    constexpr int each = 40;
    std::thread other([&] { takeOver(*second, QStringLiteral("200"), each); });
    takeOver(*first, QStringLiteral("100"), each);
    other.join();

    // Read on the third node once it has applied both nodes' commits.
    auto reader = workstationOn(2);
    const db::ResultSet positions = reader->query("SET SESSION wsrep_sync_wait = 1; select PORADI "
                                                  "from pp_vu where ROKS = 2025 order by PORADI");
    ASSERT_EQ(positions.rowCount(), 2 * each);
    for (int row = 0; row < positions.rowCount(); ++row)
        ASSERT_EQ(positions.integer(row, 0), row + 1) << "row " << row;
    // Conflicts are run again, not at every turn (their count is in the test's record).
    const quint64 retries = db::conflictRetries() - retriesBefore;
    RecordProperty("retries", int(retries));
    EXPECT_LT(retries, quint64(2 * each));
}

// A named lock holds on one node only: on a cluster without the seasons' table, a change of
// the sequence is refused with what the administrator must run, and nothing goes in.
TEST_F(Cluster, WithoutTheSeasonsTableASequenceChangeIsRefusedWithWhatToRun) {
    database->execute("drop table poradi_sezony");
    auto connection = workstationOn(1);
    try {
        takeOver(*connection, QStringLiteral("100"), 1);
        ADD_FAILURE() << "the take-over went ahead without the season's row";
    } catch (const Error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("sql/season_lock.sql"))
            << error.what();
    }
    EXPECT_EQ(database->value("select count(*) from pp_vu"), "0");
}

// Changes of one season on two nodes at once, each on a session of its own as a
// workstation's first change after its start: the later of two that meet on the season's
// row is refused at its COMMIT and runs again. Every change told saved is there, once,
// and none is there that was not told saved.
TEST_F(Cluster, EveryChangeToldSavedIsThereOnce) {
    database->execute("create table t (id int primary key, v int)");
    database->execute("insert into t values (1, 0)");
    database->grantTable("t");
    waitUntilEveryNodeHasTheDatabase();
    std::atomic<int> saved{0}, refused{0};
    const auto change = [&](Connection& connection) {
        try {
            db::retryDeadlocks(
                [&] {
                    db::Transaction whole(connection);
                    const db::SequenceTurn turn(connection, QStringLiteral("2025"));
                    connection.execute("update t set v = v + 1 where id = 1");
                    whole.commit();
                },
                db::sequenceAttempts);
            ++saved;
        } catch (const Error&) {
            ++refused; // told not saved: it must not be there
        }
    };
    constexpr int rounds = 15;
    for (int round = 0; round < rounds; ++round) {
        auto first = workstationOn(0), second = workstationOn(1);
        std::thread other([&] { change(*second); });
        change(*first);
        other.join();
    }
    EXPECT_EQ(saved + refused, 2 * rounds);
    EXPECT_EQ(database->value("SET SESSION wsrep_sync_wait = 15; select v from t where id = 1"),
              QString::number(saved));
}

// A node leaving the cluster answers 1047 ("WSREP has not yet prepared node..."): the
// workstation goes on on the next node of its list, which its messages then name, instead
// of being refused at every command.
TEST_F(Cluster, ANodeThatStopsTakingCommandsIsLeftForTheNextNode) {
    const QStringList nodes = clusterNodes();
    auto connection = workstation({nodes.at(1), nodes.at(2)});
    EXPECT_EQ(connection->query("select @@port").text(0, 0), port(1));

    Connection admin;
    db::ConnectionParams params = database->adminParams();
    params.port = port(1);
    admin.setParams(params);
    admin.open();
    admin.execute("SET GLOBAL wsrep_reject_queries = ALL");
    struct Accept {
        Connection& admin;
        ~Accept() {
            try {
                admin.execute("SET GLOBAL wsrep_reject_queries = NONE");
            } catch (...) {
            }
        }
    } accept{admin};

    // A read of a table is refused there (a read of a variable is not): it is sent again on
    // the next node, with no message at all.
    EXPECT_EQ(connection->query("select count(*) from pp_vu").text(0, 0), "0");
    EXPECT_EQ(connection->query("select @@port").text(0, 0), port(2));
    try {
        connection->query("select * from no_such_table");
        ADD_FAILURE() << "no error";
    } catch (const db::DatabaseError& error) {
        EXPECT_EQ(error.server(), nodes.at(2));
    }
}

// A session given up on one node while it waits there for a row lock may still commit after
// the workstation has gone on to the next node, which does not list it: until the first node
// says it has ended, the outcome of what it sent is not known.
TEST_F(Cluster, ASessionLostOnAnotherNodeIsNotTakenForEndedWhileItMayStillCommit) {
    const QStringList nodes = clusterNodes();
    database->execute("create table t (id int primary key, v int)");
    database->execute("insert into t values (1, 1)");
    database->grantTable("t");
    FaultProxy proxy(port(0)); // the plant's network in front of the first node
    db::ConnectionParams params = database->params();
    params.server = QStringLiteral("127.0.0.1:") + proxy.port() + u',' + nodes.at(1);
    params.port.clear();
    Connection connection;
    connection.setParams(params);
    connection.setTimeouts(1s, 3s);
    connection.open();
    connection.execute("SET SESSION max_statement_time = 0"); // the lock is waited for

    Connection holder; // another workstation holds the row on the first node
    holder.setParams(database->adminParams());
    holder.open();
    holder.execute("start transaction");
    holder.query("select v from t where id = 1 for update");
    std::thread networkDrops([&] {
        waitForALockWait(database->other());
        proxy.goSilent(); // the answer never comes, and the first node is out of reach
    });
    EXPECT_THROW(connection.execute("update t set v = 2 where id = 1"), db::ConnectionLost);
    networkDrops.join();
    EXPECT_EQ(connection.serverAddress(), nodes.at(1)) << "gone on to the next node";
    try {
        connection.settleLostSession(2s);
        ADD_FAILURE() << "the lost session was taken for ended";
    } catch (const db::ConnectionLost&) {
        ADD_FAILURE() << "the next node is there";
    } catch (const Error&) {
        // not known yet: nothing is decided on it
    }
    // And rightly so: the lock comes free, and the lost update commits after all. It does
    // so in its own time, after the holder's commit has returned.
    holder.execute("commit");
    QString value;
    for (int look = 0; look < 500; ++look) {
        value = database->value("SET SESSION wsrep_sync_wait = 15; select v from t where id = 1");
        if (value == "2")
            break;
        QThread::msleep(20);
    }
    EXPECT_EQ(value, "2");
    proxy.pass();
}

} // namespace
