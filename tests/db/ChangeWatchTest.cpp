// The watcher of a table's last change: its own session on its own thread, answering by
// a queued signal, whatever the server and the network do.
#include "support/FaultProxy.h"
#include "support/OwnServer.h"
#include "support/TestDatabase.h"

#include <db/ChangeWatch.h>
#include <services/Error.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using namespace velmora;
using namespace std::chrono_literals;
using Outcome = db::TableLook::Outcome;

namespace velmora::db {
// Names in test reports, not numbers.
void PrintTo(TableLook::Outcome outcome, std::ostream* out) {
    const char* names[] = {"Seen", "Unreachable", "Refused", "Failed"};
    *out << names[int(outcome)];
}
} // namespace velmora::db

namespace {

class ChangeWatchTest : public ::testing::Test {
protected:
    // Short waits of its own, so that a silent network costs seconds.
    static constexpr db::ChangeWatch::Timeouts quick{1s, 2s};

    std::unique_ptr<db::ChangeWatch> watch(const db::ConnectionParams& params) {
        return std::make_unique<db::ChangeWatch>(params, QStringLiteral("pp_vu"), quick);
    }
    db::ConnectionParams throughProxy() const {
        db::ConnectionParams params = database.params();
        params.port = proxy.port();
        return params;
    }
    // One look, asked for and waited out.
    static db::TableLook look(db::ChangeWatch& watcher) {
        QSignalSpy answers(&watcher, &db::ChangeWatch::looked);
        watcher.poll();
        EXPECT_TRUE(answers.wait(20000)) << "no answer";
        return answers.isEmpty() ? db::TableLook{Outcome::Failed, {}, {}}
                                 : answers.at(0).at(0).value<db::TableLook>();
    }
    static QString message(const db::TableLook& look) {
        try {
            if (look.error)
                std::rethrow_exception(look.error);
        } catch (const Error& error) {
            return error.message();
        }
        return {};
    }
    QDateTime serverTime() {
        return db::tableUpdateTime(database.query("show table status like 'pp_vu'"))
            .value_or(QDateTime());
    }

    TestDatabase database;
    FaultProxy proxy{TestDatabase::port()};
};

TEST_F(ChangeWatchTest, SeesTheTablesLastChangeAsTheServerTellsIt) {
    const auto watcher = watch(database.params());
    const db::TableLook fresh = look(*watcher);
    EXPECT_EQ(fresh.outcome, Outcome::Seen) << message(fresh).toStdString();
    EXPECT_FALSE(fresh.time) << "a table nobody wrote since the server started has no time";

    database.addLot(2025, 1, "25-100-00001");
    const db::TableLook written = look(*watcher);
    ASSERT_EQ(written.outcome, Outcome::Seen) << message(written).toStdString();
    ASSERT_TRUE(written.time);
    EXPECT_EQ(*written.time, serverTime());
    EXPECT_FALSE(watcher->isLooking());
}

TEST_F(ChangeWatchTest, TellsAServerAwayFromALoginRefused) {
    db::ConnectionParams wrongPassword = database.params();
    wrongPassword.password = "spatne";
    const struct {
        const char* what;
        bool sessionFirst; // a look succeeds before the fault
        bool refuse;       // the proxy refuses connections
        db::ConnectionParams params;
        Outcome outcome;
        QString told; // how the message begins
    } cases[] = {
        {"no session yet, connections refused", false, true, throughProxy(), Outcome::Unreachable,
         "Databázový server zatím neodpovídá."},
        {"a session lost, connections refused", true, true, throughProxy(), Outcome::Unreachable,
         "Spojení s databází bylo přerušeno."},
        {"a wrong password", false, false, wrongPassword, Outcome::Refused,
         "Databázový server odmítl přihlášení"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        proxy.pass();
        const auto watcher = watch(c.params);
        if (c.sessionFirst) {
            ASSERT_EQ(look(*watcher).outcome, Outcome::Seen);
        }
        if (c.refuse)
            proxy.refuse();
        const db::TableLook found = look(*watcher);
        EXPECT_EQ(found.outcome, c.outcome);
        EXPECT_FALSE(found.time);
        EXPECT_TRUE(message(found).startsWith(c.told)) << message(found).toStdString();
        EXPECT_TRUE(message(found).contains(":" + c.params.port)) << "the server is named";
    }
}

TEST_F(ChangeWatchTest, AskedAgainWhileLookingAnswersOnce) {
    proxy.delayAnswers(300ms); // a look takes a while
    const auto watcher = watch(throughProxy());
    QSignalSpy answers(watcher.get(), &db::ChangeWatch::looked);
    for (int tick = 0; tick < 3; ++tick) {
        watcher->poll();
        EXPECT_TRUE(watcher->isLooking());
    }
    ASSERT_TRUE(answers.wait(20000));
    QTest::qWait(3000); // as long as the other two looks would take
    EXPECT_EQ(answers.size(), 1);
    EXPECT_FALSE(watcher->isLooking());
    watcher->poll(); // a new look once the answer came
    ASSERT_TRUE(answers.wait(20000));
    EXPECT_EQ(answers.size(), 2);
}

// The table's look asked while a look of the caller's reading runs comes right after it,
// and its reading starts from what the first answer left; a part the running look reads
// anyway is not asked again.
TEST_F(ChangeWatchTest, APartAskedWhileAnotherLookRunsComesRightAfterIt) {
    proxy.delayAnswers(300ms);
    const auto watcher = watch(throughProxy());
    int made = 0;
    watcher->setReading([&made] {
        const int number = ++made;
        return db::ChangeWatch::Reading([number](db::Connection& connection) {
            connection.query(QStringLiteral("select %1").arg(number));
        });
    });
    QSignalSpy answers(watcher.get(), &db::ChangeWatch::looked);
    watcher->poll(false, true);
    watcher->poll(false, true); // read by the running look
    watcher->poll(true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() >= 2; }, 20000));
    QTest::qWait(1000); // as long as a third look would take
    ASSERT_EQ(answers.size(), 2);
    const auto first = answers.at(0).at(0).value<db::TableLook>();
    const auto second = answers.at(1).at(0).value<db::TableLook>();
    EXPECT_EQ(first.outcome, Outcome::Seen);
    EXPECT_TRUE(first.read);
    EXPECT_FALSE(first.status);
    EXPECT_EQ(second.outcome, Outcome::Seen);
    EXPECT_TRUE(second.status);
    EXPECT_FALSE(second.read);
    EXPECT_EQ(made, 1) << "no second reading was made";
}

// A program closed while the network is silent: the look in progress gives up at once, not
// after the watcher's own time-outs (about 3 s here), and its thread and session end with
// the watcher.
TEST_F(ChangeWatchTest, EndsAtOnceWhenDestroyedDuringASilentLook) {
    auto watcher = watch(throughProxy());
    ASSERT_EQ(look(*watcher).outcome, Outcome::Seen);
    proxy.goSilent();
    watcher->poll();
    QTest::qWait(200); // the look waits for its answer
    ASSERT_TRUE(watcher->isLooking());
    QElapsedTimer closing;
    closing.start();
    watcher.reset();
    std::cout << "the watcher ended " << closing.elapsed() << " ms after it was told to\n";
    EXPECT_LT(closing.elapsed(), 1500) << "not the look's time-outs, nor a new session after it";
}

} // namespace

namespace {

// A server whose default is autocommit off: the watcher's session must still see each
// colleague's commit, not stay in the snapshot of its first read.
TEST(ChangeWatchOnAServerWithoutAutocommit, SeesEveryCommitOfAColleague) {
    OwnServer server("--autocommit=0");
    TestDatabase database(server.port());
    db::ChangeWatch watcher(database.params(), QStringLiteral("pp_vu"), {2s, 5s});
    std::atomic<int> lots{-1};
    watcher.setReading([&lots] {
        return [&lots](db::Connection& connection) {
            lots = int(connection.query("select count(*) from pp_vu").integer(0, 0));
        };
    });
    const auto read = [&] {
        QSignalSpy answers(&watcher, &db::ChangeWatch::looked);
        watcher.poll(false, true);
        EXPECT_TRUE(answers.wait(20000)) << "no answer";
        return lots.load();
    };
    EXPECT_EQ(read(), 0);
    database.addLot(2025, 1, "25-100-00001");
    database.execute("commit"); // the colleague's, whatever its session's autocommit
    EXPECT_EQ(read(), 1) << "the watcher's session stayed in its first snapshot";
}

} // namespace
