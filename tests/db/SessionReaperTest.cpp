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

// A lost session is ended while its server runs the run it was lost in; one recorded in
// an earlier run (the server restarted since) is never ended, however alike its number
// and address, whether asked from the new session or from a short-lived one.
TEST_F(LostSessions, AreEndedOnlyInTheServersRunTheyWereLostIn) {
    const std::unique_ptr<Session> open = session();
    const SessionReaper::OpenSession asker{
        node, open->serverRun(),
        [&](const QString& sql, const TakeRows& take) {
            ASSERT_TRUE(open->send(sql)) << open->lastError().reason.toStdString();
            ASSERT_TRUE(open->walkResults(take)) << open->lastError().reason.toStdString();
        },
        [&](const QString& text) {
            return u'\'' + escapeLiteral(text, u'\'', open->backslashEscapes()) + u'\'';
        }};
    const struct {
        const char* what;
        qint64 runShift; // ms the recorded run lies before the server's present one
        bool ended;
    } cases[] = {{"the same run", 0, true}, {"an earlier run", -60000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool fromTheNewSession : {true, false}) {
            SCOPED_TRACE(fromTheNewSession ? "asked on the new session" : "asked aside");
            const std::unique_ptr<Session> other = session();
            const ServerRun recorded = *other->serverRun() + c.runShift;
            if (fromTheNewSession) {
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
