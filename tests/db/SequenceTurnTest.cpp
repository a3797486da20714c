#include "support/FreePort.h"
#include "support/TestDatabase.h"

#include <db/DatabaseError.h>
#include <db/NamedLock.h>
#include <db/SequenceTurn.h>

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
