#include "support/TestDatabase.h"

#include <db/Session.h>

#include <fcntl.h>
#include <gtest/gtest.h>

using namespace velmora;

// A program the workstation starts (the update's setup program) inherits no session with
// the server: each session's socket closes when another program is started.
TEST(SessionSocket, ClosesWhenAnotherProgramStarts) {
    TestDatabase database;
    const db::ConnectionParams params = database.params();
    const std::atomic<bool> stopped = false;
    const std::unique_ptr<db::Session> sessions[] = {
        db::Session::open(params.server + u':' + params.port, params, {}, true, stopped),
        db::Session::openBrief(params.server, params.port.toUInt(), params),
    };
    for (const auto& session : sessions) {
        ASSERT_NE(session, nullptr);
        const int flags = ::fcntl(int(session->socket()), F_GETFD);
        ASSERT_GE(flags, 0);
        EXPECT_TRUE(flags & FD_CLOEXEC);
    }
}
