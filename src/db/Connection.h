#pragma once
// The program's connection to the database and its rules: when a session is made again,
// when a command is sent again, what an outage is, what a transaction or lock holds. Its
// parts: ServerList (which node), Session (one client handle), SessionReaper (lost sessions
// still on the server) and CommandThread (the worker thread and the stop of a wait).
#include "../services/SqlValues.h"
#include "CommandThread.h"
#include "ResultSet.h"
#include "ServerList.h"
#include "ServerWait.h"
#include "Session.h"
#include "SessionReaper.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::db {

class DatabaseError;

// Whether a command lost with its connection is sent again on a new one: reads are,
// batches never (the user sends them again).
enum class Resend { Never, Once };

// The program's one connection to the shared database: character set cp1250, several
// statements per command. It opens only when asked. A connection the server ended (idle
// time-out, restart, network) is noticed here and opened again with the same settings
// and session set-up: before a command after a long pause (a ping), or when a command
// meets the loss. A command lost with it is sent again once where `Resend::Once` allows
// and no session state (transaction, named lock) died with it; otherwise it fails with
// ConnectionLost, and the next command opens a new session.
class Connection {
public:
    // Online: a session is open. Away: it was lost, or the server has not answered yet, and
    // the next command tries again. Refused: the server answered and refused the login (or
    // the database): a setting is wrong, and trying again by itself would not help.
    enum class State { Closed, Online, Away, Refused };
    using StateListener = std::function<void(State)>;

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setParams(ConnectionParams params) { m_params = std::move(params); }
    const ConnectionParams& params() const { return m_params; }

    // Throws DatabaseError (never with the password) when it cannot connect.
    void open();
    // The same at the start of a run: a server that is not there yet (it starts after the
    // workstations, or the network is not up) begins an outage, as if it had gone away:
    // the connection is Away, the next command tries again, and ConnectionLost is thrown.
    // A refused login or unknown database still throws its DatabaseError.
    void openOrAwait();
    void close();
    // Open, or away and to be opened again by the next command.
    bool isOpen() const { return m_state != State::Closed; }
    State state() const { return m_state; }
    // Whether the last session made is encrypted (TLS); the window says when it is not.
    bool isEncrypted() const { return m_encrypted; }
    // Whether a command is waiting for the server now.
    bool isBusy() const { return m_commands.isBusy(); }
    // Throws Busy while a command waits: a handler asks before it changes anything.
    void requireIdle() const {
        if (isBusy())
            throw Busy(Busy::Source::Ask);
    }
    // For an owner that is closing, from any thread: a command waiting for the server ends
    // at once (its session given up on this side), and no command is sent after it.
    void abandon();
    // Told of every change of state (the main window shows when the server is away).
    void setStateListener(StateListener listener) { m_listener = std::move(listener); }
    // With a waiter, every command runs on a thread of its own while the waiter waits for
    // it (a window stays answering and may stop the wait); the state listener is still told
    // on the caller's thread, once the command is over. While a command waits, another one
    // on this connection throws Busy. Without a waiter commands block their caller.
    void setWaiter(Waiter* waiter) { m_commands.setWaiter(waiter); }
    // After a pause this long the next command pings first, so that a session the server
    // ended meanwhile is replaced before the command is sent.
    void setIdleCheck(std::chrono::milliseconds pause) { m_idleCheck = pause; }
    // How long making a session and waiting for an answer may take (10 s and 60 s); for
    // the next session made. A command that gets no answer in time is not sent again: its
    // session is ended on the server (KILL from a new session) and the command fails
    // with ConnectionLost::timedOut.
    void setTimeouts(std::chrono::seconds connect, std::chrono::seconds read);
    // The same for every connection made from now on (tests shorten them).
    static void setDefaultTimeouts(std::chrono::seconds connect, std::chrono::seconds read);
    // After a command lost with its session, the outcome of a write sent with it is
    // unknown until that session has ended on the server: an answer lost after COMMIT, or
    // a COMMIT still on its way. Ends the old session (KILL, on a new one) and waits until
    // the server no longer lists it, so that what a reading shows afterwards is final.
    // Throws ConnectionLost while the server cannot be reached, and Error when the old
    // session does not end within `wait`.
    void settleLostSession(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // A command whose answer tells nothing certain of what it did (a COMMIT interrupted by
    // the stop may still complete): its session is given up, to be ended on the server,
    // and ConnectionLost is thrown; settleLostSession() then makes the outcome final.
    [[noreturn]] void loseAnswer(const DatabaseError& cause);
    // Gives the session up quietly, to be ended on the server: one whose settings may not
    // be what the program's commands expect. The next command makes a new one.
    void dropSession() { giveUpSession(); }
    // Whether this connection's changes of the register are logged by the program (yes
    // until told otherwise); where not, the server's triggers log them as made outside it.
    void setOwnChangesLogged(bool logged);
    // Counts each session opened; state tied to a session belongs to one generation.
    quint64 generation() const { return m_generation; }
    // A transaction or named lock now lives in the session: until released, a lost
    // session makes commands fail instead of being replaced silently.
    void holdSession() { ++m_held; }
    // Releases what holdSession() took in `generation`; a later session holds nothing.
    void releaseSession(quint64 generation);
    // A session setting changed for the open transaction goes back once it ends:
    // `statements` are sent after its ROLLBACK in the same round trip, after its COMMIT in
    // a round trip of their own. A lost session takes the setting with it, and the
    // statements are dropped.
    void restoreAfterTransaction(const QString& statements);
    // What restoreAfterTransaction() asked for in this session (";..." to append), or
    // nothing; forgotten once the transaction has sent it.
    QString afterTransaction() const;
    void forgetAfterTransaction() { m_afterTransaction.clear(); }

    // Sends a command and returns the first result with rows; every statement of the
    // command runs, and the first that fails throws with the server's message.
    ResultSet query(const QString& sql, Resend resend = Resend::Once);
    // Sends a command of any number of statements, stopping at the first that fails.
    void execute(const QString& sql, Resend resend = Resend::Never);

    // One read of readAll(): the first result with rows of its statement, or its error.
    class Read {
    public:
        // The rows, or the read's error thrown.
        ResultSet take();

    private:
        friend class Connection;
        ResultSet m_rows;
        std::exception_ptr m_error;
    };
    // Sends reads one after the other in a single wait for the server: with a waiter, one
    // hand-over to the worker thread for all of them instead of one for each (sent again
    // once where lost, as query()). A read that the server refused leaves its error for
    // the caller and the next read is sent; a lost connection, a stop of the wait or a
    // read that could not be sent ends the batch, and every read from there on has its
    // error.
    std::vector<Read> readAll(const QStringList& statements);

    // The body of a text literal delimited by `delimiter` (' or "): the delimiter is
    // doubled, and so is the backslash where the server reads backslash escapes, so no
    // text can end the literal early. Throws for characters that cp1250 cannot carry.
    QString escape(const QString& text, QChar delimiter = u'\'') const;
    // A complete single-quoted text literal.
    QString quote(const QString& text) const;
    // quote() as the routine the statement builders take.
    Quote quoter() const {
        return [this](const QString& text) { return quote(text); };
    }

    // The server (host:port) the session is on, or the one the next session tries first.
    QString serverAddress() const;

private:
    using Take = TakeRows;
    void run(const QString& sql, Resend resend, const Take& take);
    void runHere(const QString& sql, Resend resend, const Take& take);
    // Runs `work` on the command thread while the waiter waits (or here, without one).
    void withServer(const std::function<void()>& work);
    void replaceEndedByStop();
    void refuseWhenStopped() const;
    [[noreturn]] void throwTimedOut(unsigned code, const QString& reason);
    void setActiveSession(bool open);
    void send(const QString& sql);
    void walkResults(const Take& take);
    [[noreturn]] void fail();
    std::unique_ptr<Session> connect();
    void startSession(std::unique_ptr<Session> session);
    void reconnect();
    void checkAfterPause();
    // Ends the lost session; the outage that it begins keeps its number until a new
    // session is open.
    void dropLostSession();
    // Forgets the session on this side; the server may still run it until it is ended.
    void giveUpSession();
    [[noreturn]] void throwLost(unsigned code, const QString& reason);
    // The open session as the reaper asks on it.
    SessionReaper::OpenSession openSession();
    void setState(State state);
    Session& checkedSession() const;

    ConnectionParams m_params;
    ServerList m_servers{m_params};
    std::unique_ptr<Session> m_session;
    std::atomic<State> m_state = State::Closed;
    StateListener m_listener;
    quint64 m_generation = 0;
    int m_held = 0;
    QString m_afterTransaction; // statements sent after the transaction's end
    quint64 m_afterTransactionSession = 0;
    quint64 m_outage = 0; // the outage in progress; 0 while online
    bool m_backslashEscapes = true;
    std::atomic<bool> m_encrypted{false};
    std::atomic<bool> m_ownChangesLogged{true};
    std::chrono::milliseconds m_idleCheck{60000};
    QElapsedTimer m_lastUse;
    unsigned m_connectTimeout, m_readTimeout; // seconds
    QString m_sessionServer; // host:port the open session reached (a list names several)
    SessionReaper m_reaper;
    CommandThread m_commands;
};

} // namespace velmora::db
