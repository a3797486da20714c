#pragma once
#include "Connection.h"

namespace velmora::db {

// A server lock by name, held from construction to destruction on one connection, so that
// workstations that change the same thing take turns. The server frees it by itself when
// the connection ends. Throws Error when the lock is not had within `waitSeconds`.
class NamedLock {
public:
    NamedLock(Connection& connection, const QString& name, int waitSeconds = 10);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

private:
    Connection& m_connection;
    QString m_literal; // the name as a quoted literal
    quint64 m_session = 0;
};

// The lock that serialises changes of a season's cleaning sequence (PORADI) in one
// database: a server's named locks are shared by all its databases.
QString sequenceLockName(const QString& database, const QString& season);
// How long a workstation waits for it, in seconds (10; tests shorten it).
int sequenceLockWait();
void setSequenceLockWait(int seconds);

} // namespace velmora::db

namespace velmora::db {

// A transaction on one connection: begun on construction, committed by commit(), rolled
// back when it ends without (a failed statement, a lost connection: the server then rolls
// back by itself). The statements in it keep their own texts. While it is open a lost
// connection is never replaced silently: its statements would run outside it.
//
// A cluster's node may roll a transaction back between two commands (another node's
// change won, or a schema change elsewhere) without the next command hearing of it. The
// session therefore runs the transaction with autocommit off, so that what follows such a
// rollback stays uncommitted, and the commit first checks that the transaction's
// savepoint is still there; where it is not, nothing is committed and commit() throws a
// DatabaseError numbered as a deadlock (1213), which retryDeadlocks() runs again.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    // Begins and runs `firstRead` in the same round trip, its rows into `read`.
    Transaction(Connection& connection, const QString& firstRead, ResultSet* read);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Commits; a `lastStatement` goes in the same round trip, before the COMMIT.
    void commit(const QString& lastStatement = {});

private:
    Connection& m_connection;
    quint64 m_session = 0;
    bool m_done = false;
};

} // namespace velmora::db
