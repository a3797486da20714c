/*
 * Tests how a Connection recovers when its session ends or its server goes away. A read that meets
 * an ended session is sent again on a new session set up the same way. A batch is not sent again,
 * and nothing is replaced silently while a transaction or named lock is held. Every transition is
 * recorded through the state listener as Away, Refused or Online, and commands failing during one
 * outage share one outage number. A refused login is reported as a DatabaseError rather than a
 * ConnectionLost. The last test checks the statements that sessionSetup chooses for each server
 * version string.
 */
#include "support/OwnServer.h"
#include "support/TestDatabase.h"

#include <db/Connection.h>
#include <db/DatabaseError.h>
#include <db/NamedLock.h>
#include <db/Transaction.h>

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace velmora;
using velmora::db::Connection;
using velmora::db::ConnectionLost;
using State = velmora::db::Connection::State;

namespace {

// A connection of the program's to the test database, with the states it went through.
class Reconnecting : public ::testing::Test {
protected:
    void SetUp() override { openOn(database.params()); }
    // The listener is set only after open, so the first connect leaves states empty and each test
    // sees only later transitions.
    void openOn(const db::ConnectionParams& params) {
        connection.setParams(params);
        connection.open();
        connection.setStateListener([this](State now) { states.push_back(now); });
        // The table is made through the helper's own session and then granted to the program's
        // login.
        database.execute("create table t (v int)");
        database.grantTable("t");
    }
    // Ends the program's session from a second one, as the server does after wait_timeout.
    void killSession() { database.execute("kill " + sessionId()); }
    // Asks the program's current session for its id; since this is itself a query, it may
    // reconnect first.
    QString sessionId() { return connection.query("select connection_id()").text(0, 0); }
    // Other exceptions escape, so a DatabaseError that is not a loss still fails the test.
    std::optional<ConnectionLost> lossOf(const std::function<void()>& command) {
        try {
            command();
        } catch (const ConnectionLost& lost) {
            return lost;
        }
        return std::nullopt;
    }

    TestDatabase database;
    Connection connection;
    // Each state the listener reports, in order.
    std::vector<State> states;
};

TEST_F(Reconnecting, AReadMeetingAnEndedSessionIsSentAgainOnANewOneSetUpAlike) {
    const QString before = sessionId();
    killSession();
    // The query also checks that the new session got the cp1250 character sets and the same
    // default database.
    const db::ResultSet rows = connection.query(
        "select connection_id(), @@character_set_connection, @@character_set_results, "
        "database()");
    EXPECT_NE(rows.text(0, 0), before) << "a new session";
    EXPECT_EQ(rows.text(0, 1), "cp1250");
    EXPECT_EQ(rows.text(0, 2), "cp1250");
    EXPECT_EQ(rows.text(0, 3), database.name());
    // One Away followed by one Online: the single replacement is reported once.
    EXPECT_EQ(states, (std::vector{State::Away, State::Online}));
}

TEST_F(Reconnecting, ABatchMeetingAnEndedSessionIsNotSentAgainAndTheNextCommandWorks) {
    killSession();
    // The batch may already have run, so the loss is thrown to the caller instead of the batch
    // being sent again.
    const auto lost = lossOf([&] { connection.execute("insert into t values (1)"); });
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lost->message().startsWith("Spojení s databází bylo přerušeno."))
        << lost->message().toStdString();
    EXPECT_TRUE(lost->message().contains("127.0.0.1:" + TestDatabase::port()));
    EXPECT_EQ(database.value("select count(*) from t"), "0") << "never sent twice";
    // Replacing the session right after the loss lets the next command go straight out.
    EXPECT_EQ(connection.state(), State::Online) << "a new session is ready at once";
    connection.execute("insert into t values (2)");
    EXPECT_EQ(database.value("select group_concat(v) from t"), "2");
}

TEST_F(Reconnecting, AfterALongPauseAPingReplacesTheEndedSessionBeforeABatchGoesOut) {
    // A zero idle period makes every command count as coming after a long pause, so a ping finds
    // the killed session before the insert is sent.
    connection.setIdleCheck(std::chrono::milliseconds(0));
    killSession();
    // Succeeds without a loss because the session was replaced before anything left.
    connection.execute("insert into t values (1)");
    EXPECT_EQ(database.value("select group_concat(v) from t"), "1");
}

// Statements sent silently on a new session would run outside the transaction or without
// the lock the command relies on.
TEST_F(Reconnecting, WhileATransactionOrLockIsHeldALostSessionIsNeverReplacedSilently) {
    {
        // The transaction is held while the session is killed.
        db::Transaction whole(connection);
        connection.execute("insert into t values (1)");
        killSession();
        // Even a read is not sent again here, because on a new session it would run outside the
        // transaction.
        EXPECT_TRUE(lossOf([&] { connection.query("select count(*) from t"); }));
    }
    // The whole block has ended, so the transaction is gone; the insert vanished because the
    // server rolled back the killed session.
    EXPECT_EQ(database.value("select count(*) from t"), "0") << "rolled back with the session";
    // Named locks are the server's: a name of this database's own.
    const QString name = "velmora.test." + database.name();
    {
        // A named lock held the same way as the transaction above.
        const db::NamedLock turn(connection, name);
        killSession();
        EXPECT_TRUE(lossOf([&] { connection.query("select 1"); }));
    }
    // The server frees a killed session's lock as the session ends, a moment later.
    const db::NamedLock again(connection, name, 5);
    // Gives "1" only if the lock's holder is the session this query runs on.
    EXPECT_EQ(
        connection.query("select is_used_lock(" + connection.quote(name) + ") = connection_id()")
            .text(0, 0),
        "1")
        << "the next command takes the lock on the new session";
}

// Nothing was held when the session ended, so the transaction may start on a replacement session.
TEST_F(Reconnecting, ATransactionIsBegunOnANewSessionWhenTheOldOneEndedBeforeIt) {
    killSession();
    db::Transaction whole(connection);
    connection.execute("insert into t values (1)");
    whole.commit();
    EXPECT_EQ(database.value("select count(*) from t"), "1");
}

// MySQL 8 ends an idle session with error 4031; MariaDB gives that number to an error of
// its own, after which the session is as good as before.
TEST_F(Reconnecting, MariaDbsOwnError4031LeavesTheSessionAsItIs) {
    const QString session = sessionId();
    try {
        // SIGNAL raises error 4031 from SQL while the session stays alive, standing in for
        // MariaDB's own use of that number.
        connection.execute("SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 4031, "
                           "MESSAGE_TEXT = 'Referenced trigger does not exist'");
        ADD_FAILURE() << "the statement did not fail";
    } catch (const ConnectionLost& lost) {
        ADD_FAILURE() << "taken for a lost session: " << lost.message().toStdString();
    } catch (const db::DatabaseError& error) {
        EXPECT_EQ(error.code(), 4031u);
        EXPECT_EQ(error.message(), "Referenced trigger does not exist");
    }
    // The same session id shows that no reconnect took place.
    EXPECT_EQ(sessionId(), session);
    // No state change was reported at all.
    EXPECT_TRUE(states.empty());
}

// The administrator changed the login's password while the program ran: the server answers
// every attempt with a refusal. That is said as what it is, each time the user tries, and
// never retried by the connection itself (a server may lock out a login after a few wrong
// passwords).
TEST_F(Reconnecting, ALoginRefusedAfterALossIsSaidEveryTimeAndIsNoOutage) {
    const QString login = QStringLiteral("'%1'@'%'").arg(database.name());
    // The password is changed while the program's session still runs, so only the next login sees
    // it.
    database.execute("alter user " + login + " identified by 'zmeneno'");
    // Killing the session forces the next command to log in again.
    killSession();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            connection.query("select 1");
            ADD_FAILURE() << "the login was not refused";
        } catch (const ConnectionLost& lost) {
            ADD_FAILURE() << "taken for an outage: " << lost.message().toStdString();
        } catch (const db::DatabaseError& error) {
            // Each attempt logs in afresh and is refused, so the user sees the refusal every time.
            EXPECT_EQ(error.code(), 1045u);
            EXPECT_TRUE(error.message().startsWith("Databázový server odmítl přihlášení"))
                << error.message().toStdString();
        }
        EXPECT_EQ(connection.state(), State::Refused);
    }
    // With the original password back, the next command logs in without any call to open.
    database.execute("alter user " + login + " identified by '" + database.params().password + "'");
    EXPECT_EQ(connection.query("select 1").text(0, 0), "1");
    // The second refusal adds no entry, so a repeated state is reported only once.
    EXPECT_EQ(states, (std::vector{State::Away, State::Refused, State::Online}));
}

TEST(ServerAway, EveryCommandFailsAsOneOutageUntilTheServerIsBack) {
    // OwnServer is a server the test can stop and start, unlike the shared test database.
    OwnServer server;
    TestDatabase database(server.port());
    Connection connection;
    std::vector<State> states;
    connection.setParams(database.params());
    connection.open();
    connection.setStateListener([&states](State now) { states.push_back(now); });
    // Returns the outage number of the loss, or 0 after recording a failure when the command
    // succeeded.
    const auto outageOf = [&connection](const std::function<void()>& command) -> quint64 {
        try {
            command();
        } catch (const ConnectionLost& lost) {
            EXPECT_TRUE(lost.message().startsWith("Spojení s databází bylo přerušeno."));
            return lost.outage();
        }
        ADD_FAILURE() << "the command did not fail";
        return 0;
    };

    server.stop();
    const quint64 first = outageOf([&] { connection.query("select 1"); });
    // Both writes and reads made while the server is away report the first outage's number.
    EXPECT_EQ(outageOf([&] { connection.execute("do 1"); }), first);
    EXPECT_EQ(outageOf([&] { connection.query("select 2"); }), first);
    EXPECT_EQ(connection.state(), State::Away);
    // Quoting needs no server: O'Brien becomes 'O''Brien' by doubling the quote.
    EXPECT_EQ(connection.quote("O'Brien"), "'O''Brien'") << "values are still quoted";

    server.start();
    // The first command after the restart reconnects by itself.
    EXPECT_EQ(connection.query("select 1").text(0, 0), "1");
    EXPECT_EQ(connection.state(), State::Online);
    server.stop();
    // A second stop starts a fresh outage with a different number.
    EXPECT_NE(outageOf([&] { connection.query("select 1"); }), first) << "a new outage";
    // The initial open is missing because the listener was set after it.
    EXPECT_EQ(states, (std::vector{State::Away, State::Online, State::Away}));
}

// Workstations often start before the database server after a power cut.
TEST(ServerAway, AFirstConnectToAServerNotThereYetBeginsAnOutageAndARefusalDoesNot) {
    OwnServer server;
    TestDatabase database(server.port());
    // Stopped before the first connect, as at a workstation that starts before its server.
    server.stop();
    Connection connection;
    connection.setParams(database.params());
    try {
        // openOrAwait reports the absent server as the start of an outage, with its own wording.
        connection.openOrAwait();
        ADD_FAILURE() << "opened without a server";
    } catch (const ConnectionLost& lost) {
        EXPECT_TRUE(lost.message().startsWith("Databázový server zatím neodpovídá."))
            << lost.message().toStdString();
    }
    EXPECT_EQ(connection.state(), State::Away);
    server.start();
    // No further openOrAwait is needed: the next query connects.
    EXPECT_EQ(connection.query("select 1").text(0, 0), "1") << "the next command connects";
    EXPECT_EQ(connection.state(), State::Online);

    db::ConnectionParams wrong = database.params();
    wrong.password = "spatne";
    connection.setParams(wrong);
    try {
        // A wrong password must surface as a DatabaseError with code 1045, not as a ConnectionLost
        // outage.
        connection.openOrAwait();
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const ConnectionLost& lost) {
        ADD_FAILURE() << "a refusal taken for an outage: " << lost.message().toStdString();
    } catch (const db::DatabaseError& error) {
        EXPECT_EQ(error.code(), 1045u);
    }
    EXPECT_EQ(connection.state(), State::Refused) << "the next command tries again";
    // Restoring the right parameters is enough; the next query logs in from the Refused state.
    connection.setParams(database.params());
    EXPECT_EQ(connection.query("select 1").text(0, 0), "1");
}

TEST(SessionSetUp, MySql8AndLaterGetFreshTableStatisticsAndMariaDbNothingMore) {
    // Each expected list begins with the autocommit statement and the program's log variable,
    // whatever the server.
    const QString autocommit = "SET SESSION autocommit = 1"; // every server, first
    const QStringList fresh{"SET SESSION information_schema_stats_expiry = 0"};
    // Any version-specific statements come after these two.
    const QStringList programsOwnLog{"SET @velmora_loguje = 1"}; // on every server
    const struct {
        const char* version;
        QStringList statements;
    } cases[] = {
        {"10.11.6-MariaDB-0+deb12u1", {}},
        {"5.5.5-10.11.6-MariaDB", {}},
        {"11.4.2-MariaDB-log", {}},
        {"8.0.36", fresh},
        {"8.0.36-0ubuntu0.22.04.1", fresh},
        {"8.4.0-commercial", fresh},
        {"9.1.0", fresh},
        {"5.7.44-log", {}},
        {"", {}},
    };
    // The MariaDB strings, including one led by "5.5.5-", 5.7, and the empty string all get no
    // extra statement; 8.0, 8.4 and 9.1 get the statistics setting.
    for (const auto& c : cases)
        EXPECT_EQ(db::sessionSetup(c.version, 0),
                  QStringList{autocommit} + programsOwnLog + c.statements)
            << c.version;
}

} // namespace
