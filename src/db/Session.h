#pragma once
// One session with the server: a client handle made on one node of the server list, set up
// as the program expects, on which commands are sent and their results walked. It decides
// nothing: a failure is left for the caller to read (lastError()), and Connection decides
// whether to make a new session, send again or give up. SessionReaper asks servers about
// lost sessions through short-lived sessions of this kind.
#include "ResultSet.h"
#include "ServerList.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct st_mysql;

namespace velmora::db {

// The body of a text literal: the delimiter doubled, and the backslash too when the server
// reads backslash escapes. Connection::escape gives it for the connection's mode.
QString escapeLiteral(const QString& text, QChar delimiter, bool backslashEscapes);

// The statements that make a new session what the program expects, for a server that
// announces itself with `serverVersion` (mysql_get_server_info): MySQL 8.0 and later keep
// table statistics for a day unless told not to, which would hide every change of the
// register from the change notice; MariaDB has no such cache.
// The statements also limit how long the server runs one statement to a little less than
// `readTimeout` (seconds), the client's wait: a statement past it is ended by the server,
// which then says so, rather than cut by the client with its outcome unknown.
// Every session commits its single statements on its own (autocommit), whatever the
// server's default.
// `ownChangesLogged`: see ownChangesStatement().
QStringList sessionSetup(const QString& serverVersion, unsigned readTimeout,
                         bool ownChangesLogged = true);
// Whether a session logs its own changes of the register (the program's change log), so
// that the server's triggers (sql/audit.sql) log only the changes made without it.
QString ownChangesStatement(bool logged);

// A server's uptime in seconds, with when it was asked for and when the answer came on this
// workstation's steady clock (milliseconds); nothing where the server did not say.
struct UptimeReading {
    qint64 uptime = 0;
    qint64 asked = 0;
    qint64 answered = 0;
};
using ServerRun = std::optional<UptimeReading>;
// Whether the server restarted between two readings: its uptime grew by less than the time
// that surely passed between them (from the earlier answer to the later question), allowing
// a second of rounding and the clocks' drift. A slow network only shortens that time, so it
// never makes a restart of a server that ran on; false where a reading is missing. A
// restart makes a session number and client address of the earlier run another's.
bool restartedBetween(const ServerRun& earlier, const ServerRun& later);

// A stop pressed while a session was being made: the command is not sent on it.
[[noreturn]] void throwStoppedBeforeSending();

// Takes each result with rows and its place among them.
using TakeRows = std::function<void(ResultSet&&, int)>;

// The error a session met: the server's number and its message.
struct SessionError {
    unsigned code = 0;
    QString reason;
};

class Session {
public:
    // How long making the session and waiting for an answer may take, in seconds.
    struct Timeouts {
        unsigned connect = 10;
        unsigned read = 60;
    };
    // A session on `node` ("host:port"), set up by sessionSetup(). Throws DatabaseError
    // (never with the password) when the node refuses or cannot be reached, and Error for a
    // port that is no number, or when `stopped` is set while the session is being made.
    static std::unique_ptr<Session> open(const QString& node, const ConnectionParams& params,
                                         Timeouts timeouts, bool ownChangesLogged,
                                         const std::atomic<bool>& stopped);
    // A short-lived session of the same login without a database, two seconds for
    // everything: for asking a server about another session. Nothing where the server
    // cannot be reached.
    static std::unique_ptr<Session> openBrief(const QString& host, unsigned port,
                                              const ConnectionParams& params);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends a command; false where it failed (lastError() says why). Throws Error for a
    // text that cp1250 cannot carry.
    bool send(const QString& sql);
    // Walks every result of the command just sent; false where a statement failed.
    bool walkResults(const TakeRows& take);
    // The error of the last failed call, in the server's words.
    SessionError lastError() const;
    // Whether the session still answers; its error where not.
    std::optional<SessionError> ping();
    // Whether a command sent at least `readTimeout` seconds ago has been waited for as long
    // as the client library waits for an answer.
    bool waitedOut(unsigned readTimeout) const;

    // Asks the server how it lists this session (peer()); false where the asking failed.
    bool askPeer();
    // The session's client address and port as the server lists it: with its number, what
    // tells this session from any other, also from one of a later run of the server that
    // got the same number. Empty where the server does not say, or until asked.
    const QString& peer() const { return m_peer; }
    // The run of the server this session is on, asked with the peer.
    ServerRun serverRun() const { return m_serverRun; }
    // Asks the server when its present run began; nothing where it does not say.
    ServerRun askServerRun();

    bool backslashEscapes() const;
    // Whether the session is encrypted (TLS).
    bool encrypted() const;
    bool isMariaDb() const { return m_mariadb; }
    unsigned long threadId() const;
    qintptr socket() const; // the platform's socket handle
    QString host() const;
    unsigned port() const;
    // host:port the session reached (a list names several).
    QString server() const;

private:
    explicit Session(st_mysql* mysql);

    st_mysql* m_mysql;
    bool m_mariadb = true;
    QString m_peer;
    ServerRun m_serverRun;
    QElapsedTimer m_sent; // when the statement now waited for was sent
};

} // namespace velmora::db
