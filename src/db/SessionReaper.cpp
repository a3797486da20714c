#include "SessionReaper.h"

#include "../services/Error.h"
#include "DatabaseError.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace velmora::db {

void SessionReaper::add(LostSession lost) {
    // Kept until the server no longer lists it; a handful at most (a network that drops
    // again and again while the server keeps the old sessions).
    if (m_lost.size() == 8)
        m_lost.erase(m_lost.begin());
    m_lost.push_back(std::move(lost));
}

bool SessionReaper::hasEnded(unsigned long thread, const QString& server) const {
    return std::none_of(m_lost.begin(), m_lost.end(), [&](const LostSession& lost) {
        return lost.thread == thread && lost.server == server && !lost.killed;
    });
}

// A session lost on this side may live on at the server (a silent network, a time-out of
// ours): with its transaction, its locks and perhaps a statement still running. It is
// ended from the new session while the server lists it under its number and client
// address in the same run: not after a restart (its number and address may be another
// session's now), nor where the new session reached another server of a list (out of
// reach from here).
void SessionReaper::endLostSessions(const OpenSession& open) {
    constexpr unsigned unknownThread = 1094, notOwner = 1095;
    for (auto lost = m_lost.begin(); lost != m_lost.end();) {
        if (lost->server != open.server) {
            ++lost; // lost on another node, which alone can tell its end: settling asks there
            continue;
        }
        if (!lost->killed && isListed(*lost, open)) {
            try {
                open.run(QStringLiteral("KILL CONNECTION %1").arg(lost->thread),
                         [](ResultSet&&, int) {});
                lost->killed = true;
            } catch (const DatabaseError& error) {
                // Not ours: it runs a trigger or routine under its definer's name; it ends
                // with its statement, and settling waits for that. Unknown: ended already.
                if (error.code() != unknownThread && error.code() != notOwner)
                    throw;
            }
        }
        if (lost->killed || isListed(*lost, open))
            ++lost;
        else
            lost = m_lost.erase(lost);
    }
}

bool SessionReaper::isListed(const LostSession& lost, const OpenSession& open) {
    if (lost.server != open.server || lost.peer.isEmpty())
        return false; // cannot be told from here
    if (restartedBetween(lost.serverRun, open.serverRun))
        return false; // the session ended with the server's run it was on
    bool listed = false;
    open.run(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 "
                            "AND HOST = %2")
                 .arg(QString::number(lost.thread), open.quote(lost.peer)),
             [&listed](ResultSet&& rows, int) {
                 if (rows.rowCount() == 1)
                     listed = rows.integer(0, 0) > 0;
             });
    return listed;
}

// Whether the server may still run a lost session, for settling: asked from the session on
// its own server; on another server (a cluster's node the session was lost on, the new one
// elsewhere) from a short-lived session there, ending it on the way. A server that cannot
// be reached leaves the session possibly running.
bool SessionReaper::mayStillRun(LostSession& lost, const OpenSession& open,
                                const ConnectionParams& params) {
    if (lost.server == open.server && !lost.peer.isEmpty())
        return isListed(lost, open);
    if (lost.peer.isEmpty())
        return false; // lost before the server said who it is: not to be told from any other
    const auto [host, port] = nodeHostAndPort(lost.server);
    const std::optional<bool> listed =
        askServer(host, port.toUInt(), {lost.thread, lost.peer, lost.serverRun}, params,
                  lost.killed ? nullptr : "CONNECTION");
    if (listed && *listed)
        lost.killed = true;
    return !listed || *listed;
}

// A session lost on another cluster node stays unsettled until that node says it has
// ended: only there is it listed.
void SessionReaper::settle(const OpenSession& open, const ConnectionParams& params,
                           std::chrono::milliseconds wait, const std::atomic<bool>& stopped) {
    QElapsedTimer waited;
    waited.start();
    while (std::any_of(m_lost.begin(), m_lost.end(),
                       [&](LostSession& lost) { return mayStillRun(lost, open, params); })) {
        if (waited.elapsed() > wait.count() || stopped)
            throw Error(QStringLiteral("Přerušené spojení s databází na serveru stále "
                                       "běží; výsledek poslední změny zatím nelze zjistit. "
                                       "Zkuste to prosím znovu za chvíli."));
        QThread::msleep(100);
    }
    m_lost.clear();
}

std::optional<bool> SessionReaper::askServer(const QString& host, unsigned port,
                                             const Traced& traced, const ConnectionParams& params,
                                             const char* kill) {
    const std::unique_ptr<Session> session = Session::openBrief(host, port, params);
    if (!session)
        return std::nullopt;
    const ServerRun run = session->askServerRun();
    if (!run)
        return std::nullopt;
    if (restartedBetween(traced.serverRun, run))
        return false; // the session ended with the server's run it was on
    const QString number = QString::number(qulonglong(traced.thread));
    const QString listed =
        QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ") + number +
        QStringLiteral(" AND HOST = '") +
        escapeLiteral(traced.peer, u'\'', session->backslashEscapes()) + u'\'';
    bool isOurs = false;
    if (!session->send(listed) || !session->walkResults([&isOurs](ResultSet&& rows, int index) {
            if (index == 0 && rows.rowCount() > 0)
                isOurs = rows.text(0, 0) != QLatin1String("0");
        }))
        return std::nullopt;
    if (isOurs && kill)
        session->send(QStringLiteral("KILL ") + QLatin1String(kill) + u' ' + number);
    return isOurs;
}

bool SessionReaper::endOnServer(const QString& host, unsigned port, const Traced& traced,
                                const ConnectionParams& params, const char* what) {
    return askServer(host, port, traced, params, what).has_value();
}

} // namespace velmora::db
