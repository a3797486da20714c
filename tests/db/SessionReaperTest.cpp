#include "support/TestDatabase.h"

#include <db/SessionReaper.h>

#include <gtest/gtest.h>

using namespace velmora::db;

namespace {

// Another session of the same login (a lost one, or after a restart another workstation's
// that got its number and client address), and the reaper's view of the server.
class LostSessions : public ::testing::Test {
protected:
    TestDatabase database;
    const ConnectionParams params = database.params();
    const QString node = QStringLiteral("127.0.0.1:") + TestDatabase::port();
    std::atomic<bool> stopped{false};

    std::unique_ptr<Session> session() {
        std::unique_ptr<Session> made = Session::open(node, params, {}, true, stopped);
        EXPECT_TRUE(made->askPeer());
        EXPECT_FALSE(made->peer().isEmpty());
        EXPECT_TRUE(made->serverRun().has_value());
        return made;
    }
};

// A lost session is ended while its server runs the run it was lost in, also when its
// reading is old; one recorded in an earlier run (the server restarted since) is never
// ended, however alike its number and address, whether asked from the new session or from
// a short-lived one.
TEST_F(LostSessions, AreEndedOnlyInTheServersRunTheyWereLostIn) {
    const struct {
        const char* what;
        qint64 earlierBy;   // s the recorded reading lies before the session's own
        qint64 uptimeShift; // s the recorded uptime differs from what that run had then
        bool ended;
    } cases[] = {
        {"read as the session began", 0, 0, true},
        {"read a minute earlier in the same run", 60, 0, true},
        {"read a day earlier in the same run, the clocks apart by 30 s", 86400, 30, true},
        {"a run that began two minutes before this one", 0, 120, false},
        {"read a minute earlier, the server started anew since", 60, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool fromTheNewSession : {true, false}) {
            SCOPED_TRACE(fromTheNewSession ? "asked on the new session" : "asked aside");
            const std::unique_ptr<Session> other = session();
            UptimeReading recorded = *other->serverRun();
            recorded.asked -= c.earlierBy * 1000;
            recorded.answered -= c.earlierBy * 1000;
            recorded.uptime += c.uptimeShift - c.earlierBy;
            if (fromTheNewSession) {
                const std::unique_ptr<Session> open = session(); // the one made after the loss
                const SessionReaper::OpenSession asker{
                    node, open->serverRun(),
                    [&](const QString& sql, const TakeRows& take) {
                        ASSERT_TRUE(open->send(sql)) << open->lastError().reason.toStdString();
                        ASSERT_TRUE(open->walkResults(take))
                            << open->lastError().reason.toStdString();
                    },
                    [&](const QString& text) {
                        return u'\'' + escapeLiteral(text, u'\'', open->backslashEscapes()) + u'\'';
                    }};
                SessionReaper reaper;
                reaper.add({other->threadId(), node, other->peer(), recorded, false});
                reaper.endLostSessions(asker);
            } else {
                const std::optional<bool> listed = SessionReaper::askServer(
                    QStringLiteral("127.0.0.1"), TestDatabase::port().toUInt(),
                    {other->threadId(), other->peer(), recorded}, params, "CONNECTION");
                EXPECT_EQ(listed, std::optional<bool>(c.ended));
            }
            EXPECT_EQ(other->ping().has_value(), c.ended) << "the other session answers";
        }
    }
}

} // namespace
