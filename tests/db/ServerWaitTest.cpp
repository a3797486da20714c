// A command waits for the server on a thread of its own while its caller goes on; the
// caller may stop the wait, which ends the statement on the server; a statement past the
// client's wait is ended there too, never sent again; the server's own limit answers first.
#include "support/FaultProxy.h"
#include "support/TestDatabase.h"
#include "support/WaitFor.h"

#include <db/Connection.h>
#include <db/DatabaseError.h>
#include <db/Transaction.h>
#include <intake/TakeOverCheck.h>
#include <services/Error.h>
#include <widgets/ErrorReport.h>

#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::db::Connection;
using State = velmora::db::Connection::State;

namespace {

// Waits as a window does, on the caller's thread: may run something meanwhile and may stop
// the wait after a while.
class ScriptedWaiter : public db::Waiter {
public:
    void wait(const std::shared_future<void>& done, const QString& server,
              const std::function<void()>& stop) override {
        ++waits;
        asked = server;
        if (meanwhile)
            std::exchange(meanwhile, {})();
        if (stopAfter && stop && done.wait_for(*stopAfter) != std::future_status::ready)
            stop();
        done.wait();
    }

    int waits = 0;
    QString asked;
    std::function<void()> meanwhile;
    std::optional<std::chrono::milliseconds> stopAfter;
};

// The program's connection to a test database through a proxy, waiting through a
// ScriptedWaiter, with short time-outs.
class WaitingForTheServer : public ::testing::Test {
protected:
    void SetUp() override {
        database.execute("create table t (id int primary key, v int)");
        database.execute("insert into t values (1, 1)");
        database.grantTable("t");
        db::ConnectionParams params = database.params();
        params.port = proxy.port();
        connection.setParams(params);
        connection.setTimeouts(2s, 3s);
        connection.setWaiter(&waiter);
        connection.setStateListener([this](State now) {
            states.push_back(now);
            toldOnCallersThread = toldOnCallersThread && QThread::currentThread() == caller;
        });
        connection.open();
        states.clear();
    }

    QString sessionId() { return connection.query("select connection_id()").text(0, 0); }
    // Whether the server has stopped listing `session` (a session just ended may be listed
    // for a moment while it unwinds).
    bool gone(const QString& session) {
        const QString sql =
            "select count(*) from information_schema.PROCESSLIST where ID = " + session;
        for (int tries = 0; tries < 50 && database.value(sql) != "0"; ++tries)
            std::this_thread::sleep_for(100ms);
        return database.value(sql) == "0";
    }
    // Statements of the program's login the server still runs, other than `except`.
    // Statements of ours the server still runs. A statement ended by KILL QUERY leaves the
    // server's list a moment after its answer went out (seen on a busy machine), so a
    // count above 0 is looked at again for up to 2 s; one still running stays listed.
    QString runningStatements() {
        const QString count = "select count(*) from information_schema.PROCESSLIST where "
                              "USER = '" +
                              database.name() + "' and COMMAND = 'Query'";
        QString running;
        waitFor([&] { return (running = database.value(count)) == "0"; }, 2000);
        return running;
    }
    template <typename Failure> std::optional<Failure> failureOf(const std::function<void()>& c) {
        try {
            c();
        } catch (const Failure& failure) {
            return failure;
        }
        return std::nullopt;
    }

    TestDatabase database;
    FaultProxy proxy{TestDatabase::port()};
    ScriptedWaiter waiter;
    Connection connection;
    std::vector<State> states;
    QThread* caller = QThread::currentThread();
    bool toldOnCallersThread = true;
};

TEST_F(WaitingForTheServer, ACommandRunsWhileItsCallerWaitsAndASecondOneMeanwhileIsRefused) {
    bool refused = false;
    waiter.meanwhile = [&] {
        EXPECT_TRUE(connection.isBusy());
        try {
            connection.query("select 1");
        } catch (const db::Busy&) {
            refused = true;
        }
    };
    EXPECT_EQ(connection.query("select 40 + 2").text(0, 0), "42");
    EXPECT_TRUE(refused) << "not queued behind the first";
    EXPECT_FALSE(connection.isBusy());
    EXPECT_EQ(waiter.asked, "127.0.0.1:" + proxy.port());
    // A lost session replaced inside a command is told on the caller's thread afterwards.
    database.execute("kill " + sessionId());
    EXPECT_EQ(connection.query("select 1").text(0, 0), "1");
    EXPECT_EQ(states, (std::vector{State::Away, State::Online}));
    EXPECT_TRUE(toldOnCallersThread);
}

// The rule every handler keeps while a command waits: it asks first and changes nothing
// before it may run. A handler that meets the wait only in its own command is told apart,
// so that the tests fail on it (tests/main.cpp).
TEST_F(WaitingForTheServer, AHandlerThatMeetsTheWaitInItsCommandIsToldApartFromOneThatAsked) {
    int unasked = 0;
    const auto testsListener = setUnaskedBusyListener([&] { ++unasked; });
    std::vector<bool> ranToItsEnd;
    waiter.meanwhile = [&] {
        ranToItsEnd.push_back(reportErrors([&] {
            connection.requireIdle();
            connection.execute("select 1");
        }));
        EXPECT_EQ(unasked, 0) << "it asked first";
        ranToItsEnd.push_back(reportErrors([&] { connection.execute("select 1"); }));
    };
    connection.query("select 1");
    setUnaskedBusyListener(testsListener);
    EXPECT_EQ(ranToItsEnd, (std::vector{false, false}));
    EXPECT_EQ(unasked, 1);
}

TEST_F(WaitingForTheServer, AStopEndsTheStatementOnTheServerAndTheSessionGoesOn) {
    const QString session = sessionId();
    waiter.stopAfter = 300ms;
    QElapsedTimer waited;
    waited.start();
    const auto stopped =
        failureOf<db::DatabaseError>([&] { connection.query("select sleep(20)"); });
    ASSERT_TRUE(stopped);
    EXPECT_LT(waited.elapsed(), 10000) << "not the statement's 20 s";
    EXPECT_EQ(stopped->code(), 1317u);
    EXPECT_TRUE(stopped->message().startsWith("Čekání na odpověď databázového serveru bylo "
                                              "přerušeno a příkaz byl na serveru ukončen"))
        << stopped->message().toStdString();
    EXPECT_EQ(runningStatements(), "0") << "nothing of ours runs on";
    waiter.stopAfter.reset();
    EXPECT_EQ(sessionId(), session) << "the same session serves the next command";
    EXPECT_TRUE(states.empty());
}

TEST_F(WaitingForTheServer, AStopEndsReadsInOneWaitAndSendsNothingAfterIt) {
    database.execute("create table stopped_reads (v int)");
    database.grantTable("stopped_reads");
    waiter.stopAfter = 300ms;
    std::vector<Connection::Read> reads = connection.readAll(
        {"select 1", "select sleep(20)", "insert into stopped_reads values (3)", "select 4"});
    waiter.stopAfter.reset();
    EXPECT_EQ(reads[0].take().text(0, 0), "1");
    for (size_t later = 1; later < reads.size(); ++later) {
        const auto stopped = failureOf<db::DatabaseError>([&] { reads[later].take(); });
        ASSERT_TRUE(stopped) << "read " << later;
        EXPECT_EQ(stopped->code(), 1317u) << "the stopped read's own answer, read " << later;
    }
    EXPECT_EQ(database.value("select count(*) from stopped_reads"), "0") << "nothing sent after";
}

// The server ran the command, but the network holds its answer back: the stop's KILL QUERY
// finds nothing to end, its KILL CONNECTION 5 s later ends the idle session, and then the
// answer comes, within the second before the socket would be closed. The command
// succeeded; the next one must go out on a new session, not meet the ended one.
TEST_F(WaitingForTheServer, ASessionTheStopEndedAfterItsCommandSucceededIsReplacedSilently) {
    connection.setTimeouts(2s, 30s); // the answer is held past the fixture's 3 s
    connection.open();
    states.clear();
    const QString session = sessionId();
    proxy.holdAnswerTo("update t set v = 8", 5800ms);
    waiter.stopAfter = 300ms;
    EXPECT_NO_THROW(connection.execute("update t set v = 8 where id = 1"));
    waiter.stopAfter.reset();
    ASSERT_TRUE(gone(session)) << "the stop did not end the session: nothing to see";
    EXPECT_EQ(database.value("select v from t where id = 1"), "8");
    EXPECT_NO_THROW(connection.execute("insert into t values (6, 6)"));
    EXPECT_EQ(database.value("select count(*) from t where id = 6"), "1");
    EXPECT_TRUE(states.empty()) << "no outage to tell";
}

// A take-over's commit stopped while its round trip still runs (here a last statement
// before the COMMIT that takes a while): the server answers 1317. The outcome is unknown
// until the session has ended; then the look finds the lot is not there.
TEST_F(WaitingForTheServer, AStopDuringATakeOversCommitLeavesItsOutcomeToTheCheck) {
    SentTakeOver lot{0, "2025", "25-100-00001"};
    TakeOverCheck check(connection);
    waiter.stopAfter = 300ms;
    // Told as lost, not as "interrupted, nothing saved".
    const auto stopped = failureOf<db::ConnectionLost>([&] {
        db::Transaction whole(connection);
        connection.execute("insert into pp_vu set ROKS = 2025, PORADI = 1, PARTIECELA = "
                           "'25-100-00001'");
        lot.lotId = connection.query("select last_insert_id()", db::Resend::Never).integer(0, 0);
        check.sent(lot);
        whole.commit("SELECT SLEEP(10)");
    });
    waiter.stopAfter.reset();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->mayBeSentAgain());
    check.answerLost();
    EXPECT_FALSE(check.settle()) << "the lot is not there";
    EXPECT_EQ(database.value("select count(*) from pp_vu"), "0");
    EXPECT_EQ(connection.query("select 1").text(0, 0), "1");
}

// A stop that comes once the COMMIT went through, while the session's settings go back
// in their own round trip (here one that takes a while): the change is saved and told
// so. The session, whose settings may not be back, is given up; the next command runs on
// a new one, which commits on its own.
TEST_F(WaitingForTheServer, AStopAfterACommitTellsItSavedAndGivesTheSessionUp) {
    const QString before = sessionId();
    waiter.stopAfter = 300ms;
    const auto stopped = failureOf<db::DatabaseError>([&] {
        db::Transaction whole(connection);
        connection.execute("insert into pp_vu set ROKS = 2025, PORADI = 1, PARTIECELA = "
                           "'25-100-00001'");
        connection.restoreAfterTransaction("SELECT SLEEP(10)");
        whole.commit();
    });
    waiter.stopAfter.reset();
    EXPECT_FALSE(stopped) << stopped->message().toStdString();
    EXPECT_EQ(database.value("select count(*) from pp_vu"), "1");
    EXPECT_NE(sessionId(), before) << "the session whose settings were going back is given up";
    EXPECT_EQ(connection.query("select @@autocommit").text(0, 0), "1");
    connection.execute("insert into t values (7, 7)");
    EXPECT_EQ(database.value("select count(*) from t where id = 7"), "1") << "committed on its own";
}

TEST_F(WaitingForTheServer, AWaitThatFailsStopsTheCommandAndPassesItsErrorOn) {
    waiter.meanwhile = [] { throw std::runtime_error("the window closed meanwhile"); };
    EXPECT_THROW(connection.query("select sleep(20)"), std::runtime_error);
    EXPECT_FALSE(connection.isBusy());
    EXPECT_EQ(runningStatements(), "0") << "the statement was ended on the server";
    EXPECT_EQ(connection.query("select 1").text(0, 0), "1");
}

TEST_F(WaitingForTheServer, AWriteStoppedWhileItWaitsForALockIsRolledBackWhole) {
    // Another workstation holds the row.
    db::Connection& other = database.other();
    other.execute("start transaction");
    other.query("select v from " + database.name() + ".t where id = 1 for update");
    waiter.stopAfter = 300ms;
    const auto stopped = failureOf<db::DatabaseError>([&] {
        db::Transaction whole(connection);
        connection.execute("insert into t values (2, 2)");
        connection.execute("update t set v = 5 where id = 1"); // waits for the row
        whole.commit();
    });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->message().contains("nic nebylo uloženo"))
        << stopped->message().toStdString();
    other.execute("commit");
    EXPECT_EQ(database.value("select group_concat(id, ':', v) from t"), "1:1")
        << "neither statement of the stopped transaction stays";
}

TEST_F(WaitingForTheServer,
       AStopWhileTheNetworkIsSilentGivesUpTheSessionAndSaysTheOutcomeIsUnknown) {
    const QString session = sessionId();
    proxy.goSilent();
    waiter.stopAfter = 300ms;
    const auto stopped = failureOf<db::ConnectionLost>(
        [&] { connection.execute("update t set v = 7 where id = 1"); });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->message().startsWith("Čekání na odpověď databázového serveru bylo "
                                              "přerušeno; zda příkaz na serveru proběhl, zatím "
                                              "nelze zjistit."))
        << stopped->message().toStdString();
    EXPECT_TRUE(stopped->hasNews()) << "told even within an outage told already";
    EXPECT_EQ(connection.state(), State::Away);
    // Back: the next command gets a new session, and the given-up one is ended on the server.
    proxy.pass();
    waiter.stopAfter.reset();
    connection.settleLostSession();
    EXPECT_NE(sessionId(), session);
    EXPECT_EQ(
        database.value("select count(*) from information_schema.PROCESSLIST where ID = " + session),
        "0");
}

// Making a session may take the connect time-out for each server of a list: a stop ends
// the making too, and the command is not sent.
TEST_F(WaitingForTheServer, AStopWhileASessionIsBeingMadeEndsTheMakingAndSendsNothing) {
    connection.setTimeouts(60s, 3s);
    const struct {
        const char* name;
        std::function<void()> loseTheSession;
        std::function<void()> command;
    } cases[] = {
        {"a command after a lost session",
         [&] {
             proxy.refuse();
             EXPECT_THROW(connection.query("select 1"), db::ConnectionLost);
             EXPECT_EQ(connection.state(), State::Away);
             proxy.pass();
         },
         [&] { connection.execute("insert into t values (5, 5)"); }},
        {"opening", [&] { connection.close(); }, [&] { connection.open(); }},
    };
    for (const auto& c : cases) {
        c.loseTheSession();
        proxy.goSilent(); // a new session hears nothing
        waiter.stopAfter = 300ms;
        const auto stopped = failureOf<Error>(c.command);
        waiter.stopAfter.reset();
        ASSERT_TRUE(stopped) << c.name;
        EXPECT_EQ(stopped->message(), "Čekání na odpověď databázového serveru bylo přerušeno; "
                                      "příkaz nebyl odeslán.")
            << c.name;
        EXPECT_FALSE(connection.isBusy()) << c.name;
        proxy.pass();
        connection.open();
        EXPECT_EQ(database.value("select count(*) from t where id = 5"), "0") << c.name;
    }
}

// A write whose answer never came was sent: a stop while the session that would end it is
// being made leaves its outcome unknown, never "not sent" (a take-over would be forgotten
// and could go in twice).
TEST_F(WaitingForTheServer, AStopAfterAWriteWasSentLeavesItsOutcomeUnknown) {
    connection.setTimeouts(60s, 3s);
    proxy.loseAnswerToSilently("insert into t values (6");
    std::thread newSessionsHearNothing([this] {
        if (proxy.waitForAnswerLost(10s))
            proxy.goSilent();
    });
    waiter.stopAfter = 4500ms; // past the read's 3 s, while the new session is being made
    QString told;
    bool outcomeUnknown = false;
    try {
        connection.execute("insert into t values (6, 6)");
    } catch (const db::ConnectionLost& lost) {
        outcomeUnknown = true;
        told = lost.message();
    } catch (const Error& error) {
        told = error.message();
    }
    waiter.stopAfter.reset();
    newSessionsHearNothing.join();
    EXPECT_TRUE(outcomeUnknown) << told.toStdString();
    EXPECT_TRUE(told.contains("program nezjistil")) << told.toStdString();
    proxy.pass();
    EXPECT_EQ(database.value("select count(*) from t where id = 6"), "1") << "the server ran it";
}

TEST_F(WaitingForTheServer, AStatementPastTheClientsWaitIsEndedOnTheServerAndNotSentAgain) {
    connection.execute("SET SESSION max_statement_time = 0"); // the server's own limit off
    const QString session = sessionId();
    const auto late = failureOf<db::ConnectionLost>([&] {
        connection.query("insert into t values (3, 3); select sleep(8)", db::Resend::Once);
    });
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->message().startsWith("Databázový server neodpověděl do 3 s. Příkaz nebyl "
                                           "poslán znovu a byl na serveru ukončen."))
        << late->message().toStdString();
    EXPECT_EQ(database.value("select count(*) from t where id = 3"), "1") << "sent once";
    EXPECT_EQ(
        database.value("select count(*) from information_schema.PROCESSLIST where ID = " + session),
        "0")
        << "the late session ended on the server";
    EXPECT_EQ(connection.state(), State::Online) << "a time-out is no outage";
    EXPECT_TRUE(std::find(states.begin(), states.end(), State::Away) == states.end());
    EXPECT_EQ(connection.query("select 1").text(0, 0), "1");
}

TEST_F(WaitingForTheServer, AWriteCutByTheClientsWaitDoesNotGoInWhenTheRowComesFreeLater) {
    // An update and its COMMIT in one round trip, waiting for a row another workstation
    // holds past the client's wait (the server's own limits off).
    connection.execute("SET SESSION max_statement_time = 0, innodb_lock_wait_timeout = 30");
    const QString lateSession = sessionId();
    db::Connection& other = database.other();
    other.execute("start transaction");
    other.query("select v from " + database.name() + ".t where id = 1 for update");
    const auto late = failureOf<db::ConnectionLost>([&] {
        db::Transaction whole(connection);
        whole.commit("update t set v = 9 where id = 1");
    });
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->message().startsWith("Databázový server neodpověděl do 3 s."))
        << late->message().toStdString();
    const QString session = lateSession;
    EXPECT_TRUE(gone(session)) << "the late session is gone from the server";
    other.execute("commit");
    std::this_thread::sleep_for(500ms); // time for a session still waiting to commit
    EXPECT_EQ(database.value("select v from t where id = 1"), "1")
        << "ended with its session on the server, not committed once the row came free";
}

TEST_F(WaitingForTheServer,
       TheServersOwnLimitEndsALongStatementWithAnAnswerBeforeTheClientGivesUp) {
    const QString session = sessionId();
    const auto late = failureOf<db::DatabaseError>([&] { connection.query("select sleep(8)"); });
    ASSERT_TRUE(late);
    EXPECT_EQ(late->code(), 1969u);
    EXPECT_TRUE(late->message().startsWith("Databázový server příkaz nestihl v časovém limitu a "
                                           "sám ho ukončil; nic nebylo uloženo."))
        << late->message().toStdString();
    EXPECT_EQ(sessionId(), session) << "the session goes on";
}

TEST(SessionLimit, TheServerEndsAStatementATenthBeforeTheClientStopsWaiting) {
    const QString fresh = "SET SESSION information_schema_stats_expiry = 0";
    const QStringList programsOwnLog{"SET @velmora_loguje = 1"}; // on every server
    const struct {
        const char* version;
        unsigned readTimeout;
        QStringList statements;
    } cases[] = {
        {"10.11.6-MariaDB-0+deb12u1", 60, {"SET SESSION max_statement_time = 54.0"}},
        {"5.5.5-10.11.6-MariaDB", 3, {"SET SESSION max_statement_time = 2.7"}},
        {"10.0.38-MariaDB", 60, {}}, // before the limit existed
        {"8.0.36", 60, {fresh, "SET SESSION max_execution_time = 54000"}},
        {"5.7.44-log", 5, {"SET SESSION max_execution_time = 4500"}},
        {"5.6.51", 60, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::sessionSetup(c.version, c.readTimeout),
                  QStringList{"SET SESSION autocommit = 1"} + programsOwnLog + c.statements)
            << c.version;
}

} // namespace
