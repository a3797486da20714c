#pragma once
// The sessions lost on this side that a server may still run, with their transactions,
// locks and perhaps a statement: kept until the server no longer lists them, ended there
// (KILL) from the connection's new session or from a short-lived one of its own. Connection
// hands it each session it gives up and lends it the open session to ask on; the stop of a
// wait (CommandThread) reaches the server through endOnServer().
#include "../services/SqlValues.h"
#include "ServerList.h"
#include "Session.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::db {

class SessionReaper {
public:
    // A session lost on this side: its number, the node (host:port) it was on, its
    // client address as the server listed it and the server's run it was on.
    struct LostSession {
        unsigned long thread = 0;
        QString server;
        QString peer;
        ServerRun serverRun;
        bool killed = false;
    };
    // What tells a session on its server from any other: its number, its client address
    // and the server's run (after a restart the number and address may be another's).
    struct Traced {
        unsigned long thread = 0;
        QString peer;
        ServerRun serverRun;
    };
    // The connection's open session as the reaper asks on it: its node, a command sent with
    // the connection's rules for failures (a loss gives the session up and throws), and the
    // connection's quoting.
    struct OpenSession {
        QString server;
        ServerRun serverRun;
        std::function<void(const QString& sql, const TakeRows& take)> run;
        Quote quote;
    };

    void add(LostSession lost);
    bool isEmpty() const { return m_lost.empty(); }
    // Whether session `thread` lost on `server` is known to have ended there: killed from
    // the new session, or no longer listed.
    bool hasEnded(unsigned long thread, const QString& server) const;

    // Ends, from the open session, the lost sessions its server still lists, and forgets
    // those it no longer lists.
    void endLostSessions(const OpenSession& open);
    // Waits until no server may still run a lost session, then forgets them all. Throws
    // Error when one does not end within `wait` or when `stopped` is set.
    void settle(const OpenSession& open, const ConnectionParams& params,
                std::chrono::milliseconds wait, const std::atomic<bool>& stopped);

    // Whether the server at `host`:`port` still runs the session `traced`, asked from a
    // short-lived session of the same login; nothing where the server cannot be reached
    // within two seconds. Where it does and `kill` is given ("QUERY": the statement,
    // "CONNECTION": the whole session), it is ended: a login may always end its own
    // sessions. Only so: after a restart the number may be another workstation's.
    static std::optional<bool> askServer(const QString& host, unsigned port, const Traced& traced,
                                         const ConnectionParams& params, const char* kill);
    // Ends the statement or the session as askServer() does; whether the server was reached.
    static bool endOnServer(const QString& host, unsigned port, const Traced& traced,
                            const ConnectionParams& params, const char* what);

private:
    bool isListed(const LostSession& lost, const OpenSession& open);
    bool mayStillRun(LostSession& lost, const OpenSession& open, const ConnectionParams& params);

    // Sessions lost on this side that the server may still run, until it no longer lists
    // them.
    std::vector<LostSession> m_lost;
};

} // namespace velmora::db
