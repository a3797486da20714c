#include "Transaction.h"

#include "../services/Error.h"
#include "DatabaseError.h"

namespace velmora::db {

namespace {
constexpr unsigned noSuchSavepoint = 1305, deadlock = 1213, queryInterrupted = 1317;
const QLatin1String savepoint("velmora_transakce");
// The savepoint is the transaction's own: a rollback by the server takes it away.
const QString transactionBegin =
    QStringLiteral("SET SESSION autocommit = 0; START TRANSACTION; SAVEPOINT ") + savepoint;
// COMMIT ends its round trip. A cluster node that refuses the transaction at COMMIT (a
// change on another node committed first) was seen to answer "done" for the whole round
// trip when statements followed the COMMIT in it: the refused change passed for saved.
// The session's settings go back in a round trip of their own.
const QString transactionEnd =
    QStringLiteral("RELEASE SAVEPOINT ") + savepoint + QStringLiteral("; COMMIT");
const QString sessionBack = QStringLiteral("SET SESSION autocommit = 1");
const QString transactionRollback = QStringLiteral("ROLLBACK; SET SESSION autocommit = 1");

// A session whose settings may not be back (autocommit off: its next statements would wait
// in a transaction nobody commits) is given up, unless a command still runs on it.
void dropUnlessBusy(Connection& connection) {
    if (!connection.isBusy())
        connection.dropSession();
}
} // namespace

Transaction::Transaction(Connection& connection) : Transaction(connection, {}, nullptr) {}

Transaction::Transaction(Connection& connection, const QString& firstRead, ResultSet* read)
    : m_connection(connection) {
    // Nothing has happened yet: on a lost session it is begun again on a new one.
    try {
        if (firstRead.isEmpty()) {
            connection.execute(transactionBegin, Resend::Once);
        } else {
            ResultSet rows = connection.query(transactionBegin + u';' + firstRead, Resend::Once);
            if (read)
                *read = std::move(rows);
        }
    } catch (const ConnectionLost&) {
        throw; // a new session commits its statements on its own
    } catch (const DatabaseError&) {
        // The first read failed (a row a colleague holds) after the transaction began: the
        // session's next statements must not stay uncommitted in it.
        try {
            connection.execute(transactionRollback);
        } catch (const ConnectionLost&) {
            // A session lost meanwhile took the transaction with it.
        } catch (...) {
            dropUnlessBusy(connection);
        }
        throw;
    }
    m_session = connection.generation();
    connection.holdSession();
}

Transaction::~Transaction() {
    if (m_done || m_connection.generation() != m_session)
        return; // committed, or rolled back by the server with its lost session
    m_connection.releaseSession(m_session);
    try {
        m_connection.execute(transactionRollback + m_connection.afterTransaction());
    } catch (const ConnectionLost&) {
        // The server has rolled back already.
    } catch (...) {
        dropUnlessBusy(m_connection);
    }
    m_connection.forgetAfterTransaction();
}

void Transaction::commit(const QString& lastStatement) {
    // A failing last statement stops the command before COMMIT: the transaction stays
    // open, to be committed without it or rolled back.
    const QString& end = transactionEnd;
    try {
        m_connection.execute(lastStatement.isEmpty() ? end : lastStatement + u';' + end);
    } catch (const DatabaseError& error) {
        // The stop's KILL QUERY may have met the COMMIT: whether the transaction went in
        // is known once its session has ended on the server.
        if (error.code() == queryInterrupted)
            m_connection.loseAnswer(error);
        if (error.code() != noSuchSavepoint || !error.reason().contains(savepoint))
            throw;
        throw DatabaseError(databaseErrorText(deadlock, error.reason(), error.server()), deadlock,
                            error.reason(), error.server());
    }
    m_connection.releaseSession(m_session);
    m_done = true;
    const QString back = sessionBack + m_connection.afterTransaction();
    m_connection.forgetAfterTransaction();
    // Saved whatever happens now: nothing after this point is told as a failure.
    try {
        m_connection.execute(back);
    } catch (const ConnectionLost&) {
        // A new session starts with settings of its own.
    } catch (...) {
        dropUnlessBusy(m_connection);
    }
}

} // namespace velmora::db
