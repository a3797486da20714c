#include "Connection.h"

#include "../services/Error.h"
#include "Cp1250.h"
#include "DatabaseError.h"

#include <optional>

namespace velmora::db {
namespace {

// Numbers the outages of every connection of the process, so that each is told once.
std::atomic<quint64> lastOutage{0};

// MariaDB numbers another error 4031; only MySQL 8 ends an idle session with it.
constexpr unsigned mysqlInactivityTimeout = 4031;

// Seconds to make a session and to wait for an answer: a network that drops without a
// word would leave a command waiting forever; every statement of the program answers well
// within this.
std::atomic<unsigned> defaultConnectTimeout{10}, defaultReadTimeout{60};

} // namespace

Connection::Connection()
    : m_connectTimeout(defaultConnectTimeout), m_readTimeout(defaultReadTimeout),
      m_commands([this] {
          // The stop's own thread reaches the server with the settings of the moment.
          return [params = m_params](const CommandThread::ActiveSession& session,
                                     CommandThread::Ending ending) {
              return SessionReaper::endOnServer(
                  session.host, session.port, {session.thread, session.peer, session.serverRun},
                  params, ending == CommandThread::Ending::Statement ? "QUERY" : "CONNECTION");
          };
      }) {}

void Connection::setDefaultTimeouts(std::chrono::seconds connect, std::chrono::seconds read) {
    defaultConnectTimeout = unsigned(connect.count());
    defaultReadTimeout = unsigned(read.count());
}

Connection::~Connection() {
    m_listener = nullptr; // whoever listens may be gone already
    if (!isBusy())        // a command's worker ends before the call that waits for it returns
        close();
    else
        (void)m_session.release(); // still the worker's
}

void Connection::setOwnChangesLogged(bool logged) {
    if (m_ownChangesLogged == logged)
        return;
    m_ownChangesLogged = logged;
    if (m_state != State::Online || isBusy())
        return; // the next session is made so
    try {
        execute(ownChangesStatement(logged), Resend::Once);
    } catch (const Error&) {
        // The session is gone: the next one is made so.
    }
}

QString Connection::serverAddress() const {
    if (m_state == State::Online && !m_sessionServer.isEmpty())
        return m_sessionServer;
    return m_servers.next();
}

std::unique_ptr<Session> Connection::connect() {
    std::unique_ptr<Session> session;
    m_servers.connectFirst([&](const QString& node) {
        session = Session::open(node, m_params, {m_connectTimeout, m_readTimeout},
                                m_ownChangesLogged, m_commands.stopFlag());
    });
    return session;
}

void Connection::open() {
    close();
    withServer([this] { startSession(connect()); });
}

void Connection::openOrAwait() {
    close();
    withServer([this] {
        std::unique_ptr<Session> session;
        try {
            session = connect();
        } catch (const DatabaseError& error) {
            if (!serverNotThere(error.code())) {
                setState(State::Refused); // the user's next command tries again
                throw;
            }
            m_outage = ++lastOutage;
            setState(State::Away);
            throw ConnectionLost::notYet(error.code(), error.reason(), serverAddress(), m_outage);
        }
        startSession(std::move(session));
    });
}

void Connection::setTimeouts(std::chrono::seconds connect, std::chrono::seconds read) {
    m_connectTimeout = unsigned(connect.count());
    m_readTimeout = unsigned(read.count());
}

void Connection::startSession(std::unique_ptr<Session> session) {
    m_session = std::move(session);
    ++m_generation;
    m_held = 0;
    m_outage = 0;
    m_backslashEscapes = m_session->backslashEscapes();
    m_encrypted = m_session->encrypted();
    m_sessionServer = m_session->server();
    setActiveSession(true); // without its peer until the server has said it
    m_lastUse.start();
    setState(State::Online);
    if (!m_session->askPeer())
        fail();
    setActiveSession(true); // with its peer, for a stop
}

void Connection::close() {
    if (isBusy())
        throw Busy();
    setActiveSession(false);
    m_session.reset();
    if (m_state != State::Closed) {
        ++m_generation;
        m_held = 0;
        m_outage = 0;
        setState(State::Closed);
    }
}

void Connection::setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    m_commands.tell([this, state] {
        if (m_listener)
            m_listener(state);
    });
}

void Connection::setActiveSession(bool open) {
    if (open && m_session)
        m_commands.setActiveSession({m_session->threadId(), m_session->socket(), m_session->host(),
                                     m_session->port(), m_session->peer(), m_session->serverRun()});
    else
        m_commands.setActiveSession({});
}

void Connection::releaseSession(quint64 generation) {
    if (generation == m_generation && m_held > 0)
        --m_held;
}

void Connection::restoreAfterTransaction(const QString& statements) {
    if (m_afterTransactionSession != m_generation)
        m_afterTransaction.clear();
    m_afterTransaction += u';' + statements;
    m_afterTransactionSession = m_generation;
}

QString Connection::afterTransaction() const {
    return m_afterTransactionSession == m_generation ? m_afterTransaction : QString();
}

void Connection::giveUpSession() {
    if (m_session) {
        m_reaper.add({m_session->threadId(), m_sessionServer, m_session->peer(),
                      m_session->serverRun(), false});
        setActiveSession(false);
        m_session.reset();
    }
    ++m_generation; // what the lost session held went with it
    m_held = 0;
}

void Connection::dropLostSession() {
    giveUpSession();
    if (m_outage == 0)
        m_outage = ++lastOutage;
    setState(State::Away);
}

void Connection::throwLost(unsigned code, const QString& reason) {
    const QString server = serverAddress(); // the node lost, not the next one to try
    dropLostSession();
    throw ConnectionLost(code, reason, server, m_outage);
}

// A new session in place of the lost one; while the server cannot be reached the command
// fails as part of the same outage. A server that answers and refuses the login (a
// changed password, say) is no outage: that error is thrown as it is, every time.
void Connection::reconnect() {
    std::unique_ptr<Session> session;
    try {
        session = connect();
    } catch (const DatabaseError& error) {
        if (serverNotThere(error.code()))
            throwLost(error.code(), error.reason());
        if (m_outage == 0)
            m_outage = ++lastOutage;
        setState(State::Refused);
        throw;
    }
    const quint64 outage = m_outage;
    startSession(std::move(session));
    m_outage = outage; // a loss while the old sessions are ended is still this outage
    try {
        m_reaper.endLostSessions(openSession());
    } catch (const ConnectionLost&) {
        throw;
    } catch (const Error&) {
        // The old sessions end by themselves when the server notices; the command goes on.
    }
    m_outage = 0;
}

SessionReaper::OpenSession Connection::openSession() {
    return {m_sessionServer, m_session ? m_session->serverRun() : ServerRun(),
            [this](const QString& sql, const Take& take) {
                send(sql);
                walkResults(take);
            },
            quoter()};
}

void Connection::settleLostSession(std::chrono::milliseconds wait) {
    if (isBusy())
        throw Busy();
    if (m_reaper.isEmpty())
        return;
    if (m_state == State::Closed)
        checkedSession(); // "not open"
    withServer([this, wait] {
        if (m_state != State::Online || !m_session)
            reconnect();
        else
            m_reaper.endLostSessions(openSession());
        m_reaper.settle(openSession(), m_params, wait, m_commands.stopFlag());
        m_lastUse.restart();
    });
}

Session& Connection::checkedSession() const {
    if (!m_session)
        throw Error(QStringLiteral("Spojení s databází není otevřené."));
    return *m_session;
}

void Connection::fail() {
    const auto [code, reason] = m_session->lastError();
    if (code == mysqlInactivityTimeout && m_session->isMariaDb())
        throw DatabaseError(reason, code, reason); // MariaDB's own error of that number
    if (isConnectionLoss(code)) {
        if (code == nodeNotReady) // leaving or joining: the next session tries the next node
            m_servers.passOver();
        if (m_commands.stopped()) {
            // The stop could not reach the server: whatever the session was doing there is
            // unknown until the server can be asked.
            dropLostSession();
            throw ConnectionLost::stopped(code, reason, serverAddress(), m_outage);
        }
        if (m_session->waitedOut(m_readTimeout))
            throwTimedOut(code, reason);
        throwLost(code, reason);
    }
    throwDatabaseError(code, reason, serverAddress());
}

// No answer within the client's wait: the statement may still run on the server, with its
// locks. It is not sent again; its session is ended there from a new one. The server may
// well be there, only slow, so this is no outage unless the new session cannot be made.
void Connection::throwTimedOut(unsigned code, const QString& reason) {
    const QString server = m_sessionServer;
    const unsigned long thread = m_session ? m_session->threadId() : 0;
    const bool traceable = m_session && !m_session->peer().isEmpty();
    giveUpSession();
    try {
        reconnect(); // ends the given-up session on the server; throws where it cannot
    } catch (const DatabaseError&) {
        throw;
    } catch (const Error&) {
        // The user stopped the making of the new session: the statement was sent, and
        // whether it went in stays unknown, never "not sent".
        throw ConnectionLost::timedOut(code, reason, server, m_readTimeout, false);
    }
    // Ended only where the new session could tell it and killed it, or found it gone.
    const bool ended = traceable && m_sessionServer == server && m_reaper.hasEnded(thread, server);
    throw ConnectionLost::timedOut(code, reason, server, m_readTimeout, ended);
}

void Connection::refuseWhenStopped() const {
    if (m_commands.stopped())
        throwStoppedBeforeSending();
}

void Connection::send(const QString& sql) {
    if (!checkedSession().send(sql))
        fail();
}

// Walks every result of the command just sent, in order; the first statement that
// failed ends the walk with its message (the ones before it keep their effect).
void Connection::walkResults(const Take& take) {
    if (!m_session->walkResults(take))
        fail();
}

// A session the server ended during a long pause is found by a ping and replaced before
// the command goes out, so even a batch is sent as if nothing had happened.
void Connection::checkAfterPause() {
    if (!m_session || !m_lastUse.isValid() || m_lastUse.elapsed() < m_idleCheck.count())
        return;
    const std::optional<SessionError> error = m_session->ping();
    if (!error)
        return;
    if (m_held > 0)
        throwLost(error->code, error->reason); // a transaction or lock of the command died with it
    dropLostSession();
    reconnect();
}

void Connection::run(const QString& sql, Resend resend, const Take& take) {
    withServer([&] { runHere(sql, resend, take); });
}

void Connection::withServer(const std::function<void()>& work) {
    if (isBusy())
        throw Busy();
    if (m_commands.hasWaiter())
        m_commands.run(work, serverAddress());
    else
        work();
}

// A stop that came as the answer did may have ended the session after its command had
// succeeded. The session is given up before anything is sent on it: silently, unless a
// transaction or lock of the program lived in it.
void Connection::replaceEndedByStop() {
    if (m_held > 0) {
        constexpr unsigned sessionKilled = 1927;
        throwLost(sessionKilled, QStringLiteral("Connection was killed"));
    }
    giveUpSession();
    reconnect();
}

void Connection::loseAnswer(const DatabaseError& cause) {
    const QString server = m_sessionServer;
    giveUpSession();
    throw ConnectionLost::stopped(cause.code(), cause.reason(), server, 0);
}

void Connection::abandon() { m_commands.abandon(); }

void Connection::runHere(const QString& sql, Resend resend, const Take& take) {
    if (m_state == State::Closed)
        checkedSession(); // "not open"
    if (m_state == State::Away || m_state == State::Refused || !m_session)
        reconnect(); // lost, or given up with its outcome unknown
    else if (m_commands.endedByStop())
        replaceEndedByStop();
    else
        checkAfterPause();
    const bool mayResend = resend == Resend::Once && m_held == 0;
    try {
        refuseWhenStopped();
        send(sql);
        walkResults(take);
    } catch (const ConnectionLost& lost) {
        if (!lost.mayBeSentAgain())
            throw; // a time-out has its new session already; a stop wants no more waiting
        if (!mayResend) {
            // Not sent again, but the next command should find a session ready.
            try {
                reconnect();
            } catch (const Error&) {
                // The loss is what this command reports (also where the user stopped the
                // making of the new session: the command was sent); the next one tries again.
            }
            throw;
        }
        reconnect();
        refuseWhenStopped();
        send(sql);
        walkResults(take);
    }
    m_backslashEscapes = m_session->backslashEscapes();
    m_lastUse.restart();
}

ResultSet Connection::query(const QString& sql, Resend resend) {
    std::optional<ResultSet> first;
    run(sql, resend, [&first](ResultSet&& rows, int index) {
        if (index == 0)
            first = std::move(rows); // a resent command starts again at its first result
    });
    return first ? std::move(*first) : ResultSet();
}

ResultSet Connection::Read::take() {
    if (m_error)
        std::rethrow_exception(m_error);
    return std::move(m_rows);
}

std::vector<Connection::Read> Connection::readAll(const QStringList& statements) {
    std::vector<Read> reads(size_t(statements.size()));
    // The read `from` and every read after it get its error.
    const auto endBatch = [&reads](size_t from) {
        for (size_t later = from; later < reads.size(); ++later)
            reads[later].m_error = std::current_exception();
    };
    withServer([&] {
        for (size_t i = 0; i < reads.size(); ++i) {
            try {
                runHere(statements[qsizetype(i)], Resend::Once, [&](ResultSet&& rows, int index) {
                    if (index == 0)
                        reads[i].m_rows = std::move(rows);
                });
            } catch (const ConnectionLost&) {
                endBatch(i);
                return;
            } catch (const DatabaseError&) {
                // A statement the user's stop ended ends the batch: nothing more is sent.
                if (m_commands.stopped()) {
                    endBatch(i);
                    return;
                }
                reads[i].m_error = std::current_exception();
            } catch (const Error&) {
                endBatch(i); // not sent (a stop while connecting, a text cp1250 lacks)
                return;
            }
        }
    });
    return reads;
}

void Connection::execute(const QString& sql, Resend resend) {
    run(sql, resend, [](ResultSet&&, int) {});
}

QString Connection::escape(const QString& text, QChar delimiter) const {
    if (isBusy() && !m_commands.isWorker())
        throw Busy(); // the session may be replaced meanwhile
    if (m_state == State::Closed)
        checkedSession();
    cp1250::encode(text); // refuses what the connection cannot carry
    const bool backslashEscapes =
        m_session ? m_session->backslashEscapes()
                  : m_backslashEscapes; // as the session had it, until a new one is open
    return escapeLiteral(text, delimiter, backslashEscapes);
}

QString Connection::quote(const QString& text) const {
    return QLatin1Char('\'') + escape(text) + QLatin1Char('\'');
}

} // namespace velmora::db
