#pragma once
#include "../services/Error.h"

#include <QString>

namespace velmora::db {

// A failure the client library or the server numbered. The message is what a plant user
// reads: for the common numbers a Czech sentence, with the original text and number on a
// second line for the administrator; for the others the original text.
class DatabaseError : public Error {
public:
    DatabaseError(const QString& message, unsigned code, const QString& reason,
                  const QString& server = {})
        : Error(message), m_code(code), m_reason(reason), m_server(server) {}
    unsigned code() const { return m_code; }
    // The client's or server's own text.
    const QString& reason() const { return m_reason; }
    // The server as "host:port"; empty where not known.
    const QString& server() const { return m_server; }

private:
    unsigned m_code;
    QString m_reason;
    QString m_server;
};

// The connection went away (idle time-out, server restart, network). Each outage has its
// own number, so that the user is told once per outage however many commands meet it.
class ConnectionLost : public DatabaseError {
public:
    ConnectionLost(unsigned code, const QString& reason, const QString& server, quint64 outage);
    // A server that has not answered yet at the start of a run (it may start after the
    // workstations): the same outage, told as such.
    static ConnectionLost notYet(unsigned code, const QString& reason, const QString& server,
                                 quint64 outage);
    // A command the server did not answer within the client's wait of `seconds`: not sent
    // again; its session `ended` on the server, or not known to be. Not an outage.
    static ConnectionLost timedOut(unsigned code, const QString& reason, const QString& server,
                                   unsigned seconds, bool ended);
    // A wait the user stopped where the server could not be reached to end the statement:
    // what it did there is unknown until the server answers again.
    static ConnectionLost stopped(unsigned code, const QString& reason, const QString& server,
                                  quint64 outage);
    quint64 outage() const { return m_outage; }
    // The same loss with what the command managed before it (rows written): news the user
    // must read even when the outage itself was told already.
    ConnectionLost withNote(const QString& note) const;
    bool hasNews() const { return m_news; }
    // Whether the command may be sent again on a new session: not after a time-out or a
    // stop, where it may still have run.
    bool mayBeSentAgain() const { return m_resendable; }

private:
    // A loss whose command may have run at the server: told always, never sent again.
    static ConnectionLost notSentAgain(const QString& czech, unsigned code, const QString& reason,
                                       const QString& server, quint64 outage);
    ConnectionLost(const QString& message, unsigned code, const QString& reason,
                   const QString& server, quint64 outage)
        : DatabaseError(message, code, reason, server), m_outage(outage), m_news(true) {}
    quint64 m_outage;
    bool m_news = false;
    bool m_resendable = true;
};

// Whether an error number means the session is gone: the client's "gone away" and "lost"
// errors, the server's shutdown, MySQL 8's inactivity time-out, MariaDB's killed session,
// and a cluster's node that is leaving or joining (1047): the next node of the list takes
// over.
bool isConnectionLoss(unsigned code);
// Whether it means no session could be made (the server not running or not reachable).
bool isUnreachable(unsigned code);
// A cluster's node that is not ready for commands (leaving or joining the cluster).
inline constexpr unsigned nodeNotReady = 1047;

// Whether a failed encrypted connection (2026) was cut by the network in the middle of the
// handshake (an end of the stream, a reset, a time-out): tried again as a lost connection
// is. Anything else (a certificate that does not verify, a server without TLS or without a
// protocol or cipher in common, a file of the settings) is refused for good.
bool tlsHandshakeCut(const QString& reason);

// The message a user reads for an error number: see DatabaseError.
QString databaseErrorText(unsigned code, const QString& reason, const QString& server);
// What made a statement fail, as a Czech sentence that says nothing of what was saved:
// for a command that had done part of its work by then. The client's or server's own
// text where the number has no Czech sentence.
QString databaseErrorCause(unsigned code, const QString& reason);
// The line for the administrator: "(server <server>: <reason>; chyba <code>)".
QString databaseErrorDetails(unsigned code, const QString& reason, const QString& server);
// An error as the client library or server reports it, typed by its number.
[[noreturn]] void throwDatabaseError(unsigned code, const QString& reason, const QString& server);

} // namespace velmora::db
