#include "support/FaultProxy.h"
#include "support/TestDatabase.h"

#include <db/Connection.h>
#include <db/DatabaseError.h>

#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::db::Connection;
using velmora::db::ConnectionLost;

namespace {

// The first value a query answers; a garbled answer may have no rows at all.
QString firstValue(Connection& connection, const QString& sql) {
    const db::ResultSet rows = connection.query(sql);
    return rows.rowCount() > 0 && rows.columnCount() > 0 ? rows.text(0, 0)
                                                         : QStringLiteral("(no value)");
}

// A bare TCP client of the proxy: sees what reaches a client before any login.
class RawClient {
public:
    explicit RawClient(const QString& port) : m_socket(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port.toUShort());
        if (m_socket < 0 ||
            ::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("no connection to the proxy");
    }
    ~RawClient() { ::close(m_socket); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Nothing arrives for `period`, not even the end of the connection.
    bool quietFor(std::chrono::milliseconds period) {
        pollfd watch{m_socket, POLLIN, 0};
        return poll(&watch, 1, int(period.count())) == 0;
    }
    // The server's greeting, a first packet of protocol version 10, arrives within `limit`.
    bool greeted(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        QByteArray received;
        while (received.size() < 5) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd watch{m_socket, POLLIN, 0};
            if (left.count() <= 0 || poll(&watch, 1, int(left.count())) <= 0)
                return false;
            char bytes[256];
            const ssize_t got = recv(m_socket, bytes, sizeof bytes, 0);
            if (got <= 0)
                return false;
            received.append(bytes, got);
        }
        return received[3] == 0 && received[4] == 10;
    }
    // The connection ends within `limit`, with nothing more arriving.
    bool closedWithin(std::chrono::milliseconds limit) {
        pollfd watch{m_socket, POLLIN, 0};
        if (poll(&watch, 1, int(limit.count())) <= 0)
            return false;
        char byte;
        return recv(m_socket, &byte, 1, 0) <= 0;
    }
    // A reply to the greeting that the server rejects at once, closing the connection.
    void sendBadLogin() {
        const char packet[] = {2, 0, 0, 1, 'x', 'x'};
        ASSERT_EQ(::send(m_socket, packet, sizeof packet, MSG_NOSIGNAL), ssize_t(sizeof packet));
    }

private:
    int m_socket;
};

// The program's connection to the test database through a proxy in front of its server;
// the database helper talks to the server directly, to see what it really holds.
class ThroughProxy : public ::testing::Test {
protected:
    void SetUp() override {
        database.execute("create table t (v int)");
        database.grantTable("t");
        connection.setParams(viaProxy());
        connection.open();
    }
    db::ConnectionParams viaProxy() const {
        db::ConnectionParams params = database.params();
        params.port = proxy.port();
        return params;
    }
    QString values() { return database.value("select group_concat(v order by v) from t"); }
    static std::optional<ConnectionLost> lossOf(const std::function<void()>& command) {
        try {
            command();
        } catch (const ConnectionLost& lost) {
            return lost;
        }
        return std::nullopt;
    }
    // A text of a megabyte that shows any byte lost, doubled or out of place.
    static QString longText() {
        QString text;
        for (int i = 0; text.size() < 1'000'000; ++i)
            text += QString::number(i) + u' ';
        return text;
    }

    TestDatabase database;
    FaultProxy proxy{TestDatabase::port()};
    Connection connection;
};

TEST_F(ThroughProxy, CommandsAndAnswersPassWhole) {
    const QString text = longText();
    const QString back = firstValue(connection, "select " + connection.quote(text));
    EXPECT_EQ(back.size(), text.size()) << "a megabyte each way";
    EXPECT_TRUE(back == text) << "in order";
    connection.execute("insert into t values (1); insert into t values (2)");
    EXPECT_EQ(firstValue(connection, "select group_concat(v order by v) from t"), "1,2");
    EXPECT_EQ(proxy.accepted(), 1);
}

TEST_F(ThroughProxy, ALostCommitRanOnTheServerThoughTheClientNeverHeardOfIt) {
    proxy.loseAnswerTo("COMMIT");
    EXPECT_EQ(firstValue(connection, "select 1"), "1") << "other commands pass";
    EXPECT_FALSE(proxy.answerLost());

    const auto lost = lossOf(
        [this] { connection.execute("start transaction; insert into t values (1); commit"); });
    ASSERT_TRUE(lost) << "the client heard no answer";
    EXPECT_EQ(lost->code(), 2013u) << "lost connection to the server during the command";
    EXPECT_TRUE(proxy.answerLost());
    EXPECT_EQ(values(), "1") << "committed on the server";
    EXPECT_EQ(proxy.accepted(), 2) << "the program connected again";

    connection.execute("start transaction; insert into t values (2); commit");
    EXPECT_EQ(values(), "1,2") << "armed for one command only";
}

// The connection closes only after the server's last result: everything the command says
// has run by the time the client hears of the loss.
TEST_F(ThroughProxy, ALossWaitsForTheEndOfTheWholeAnswer) {
    const struct {
        const char* what;
        const char* command;
        QString ran;
    } cases[] = {
        {"results with rows (one longer than a read) between",
         "insert into t values (1); select v, repeat('x', 300000), null from t; "
         "do sleep(0.3); insert into t values (2)",
         "1,2"},
        {"an error ends it", "insert into t values (1); insert into nowhere values (2)", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database.execute("delete from t");
        proxy.loseAnswerTo("values (1)");
        EXPECT_TRUE(lossOf([&] { connection.execute(c.command); }));
        EXPECT_TRUE(proxy.answerLost());
        EXPECT_EQ(values(), c.ran);
    }
}

TEST_F(ThroughProxy, ARefusalEndsEverySessionAndTurnsConnectsAwayUntilPass) {
    proxy.refuse();
    EXPECT_TRUE(lossOf([this] { connection.query("select 1"); })) << "the open session ended";
    Connection fresh;
    fresh.setParams(viaProxy());
    try {
        fresh.open();
        ADD_FAILURE() << "opened while refused";
    } catch (const db::DatabaseError& error) {
        EXPECT_TRUE(db::isUnreachable(error.code())) << error.message().toStdString();
    }
    EXPECT_EQ(proxy.accepted(), 1) << "no connection got as far as the proxy";

    proxy.pass();
    fresh.open();
    EXPECT_EQ(firstValue(fresh, "select 1"), "1");
    EXPECT_EQ(firstValue(connection, "select 2"), "2") << "the program's session is back";
}

// Reads in one wait: a read whose answer is lost is sent again once on a new session, and
// the batch goes on; where it may not be (a transaction held), the loss ends the batch.
TEST_F(ThroughProxy, AReadThatLosesItsAnswerIsSentAgainOrEndsTheBatch) {
    const struct {
        const char* what;
        bool held;
        QString second, ran;
    } cases[] = {
        {"sent again", false, "2", "3"},
        {"held: the loss ends the batch", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database.execute("delete from t");
        if (c.held)
            connection.holdSession();
        const quint64 generation = connection.generation();
        proxy.loseAnswerTo("select 2");
        std::vector<Connection::Read> reads =
            connection.readAll({"select 1", "select 2", "insert into t values (3)", "select 4"});
        EXPECT_TRUE(proxy.answerLost());
        EXPECT_EQ(reads[0].take().text(0, 0), "1");
        if (c.held) {
            for (size_t later = 1; later < reads.size(); ++later)
                EXPECT_TRUE(lossOf([&] { reads[later].take(); })) << "read " << later;
            connection.releaseSession(generation);
        } else {
            EXPECT_EQ(reads[1].take().text(0, 0), c.second);
            EXPECT_EQ(reads[3].take().text(0, 0), "4");
        }
        EXPECT_EQ(values(), c.ran);
    }
}

TEST_F(ThroughProxy, DelayedAnswersArriveLaterWholeAndInOrder) {
    proxy.delayAnswers(300ms);
    const QString text = longText();
    const QString back = firstValue(connection, "select " + connection.quote(text));
    EXPECT_EQ(back.size(), text.size());
    EXPECT_TRUE(back == text) << "in order";
    RawClient client(proxy.port());
    // Nothing can arrive before the delay is over, however slow the machine.
    EXPECT_TRUE(client.quietFor(100ms)) << "the greeting is held back";
    EXPECT_TRUE(client.greeted(10s));
}

TEST_F(ThroughProxy, SilenceForwardsNothingOnOldOrNewConnectionsAndClosesNothing) {
    RawClient old(proxy.port());
    ASSERT_TRUE(old.greeted(10s));
    proxy.goSilent();
    old.sendBadLogin(); // the server would answer with an error and close
    EXPECT_TRUE(old.quietFor(300ms)) << "no answer, and still open";
    RawClient late(proxy.port());
    EXPECT_TRUE(late.quietFor(300ms)) << "no greeting, and still open";
    EXPECT_EQ(proxy.accepted(), 3) << "connections are still accepted";

    proxy.pass();
    Connection fresh;
    fresh.setParams(viaProxy());
    fresh.open();
    EXPECT_EQ(firstValue(fresh, "select 1"), "1") << "new connections pass again";

    proxy.refuse();
    EXPECT_TRUE(old.closedWithin(10s)) << "a refusal ends silent connections too";
    EXPECT_TRUE(late.closedWithin(10s));
}

TEST_F(ThroughProxy, ASilentLossLeavesTheClientWaitingThoughTheServerRanTheCommand) {
    proxy.loseAnswerToSilently("insert");
    auto outcome = std::async(std::launch::async, [this] {
        try {
            connection.execute("insert into t values (1)");
            return QStringLiteral("answered");
        } catch (const ConnectionLost&) {
            return QStringLiteral("lost");
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    });
    EXPECT_TRUE(proxy.waitForAnswerLost(10s));
    EXPECT_EQ(values(), "1") << "the server ran it";
    EXPECT_TRUE(outcome.wait_for(300ms) == std::future_status::timeout) << "the client still waits";
    Connection other;
    other.setParams(viaProxy());
    other.open();
    EXPECT_EQ(firstValue(other, "select 1"), "1") << "other connections pass";

    proxy.refuse(); // closes the silent connection too: the client's wait ends
    EXPECT_EQ(outcome.get(), "lost");
}

} // namespace
