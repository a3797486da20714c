#pragma once
// A transaction on one connection: holds the connection's session while open, as a NamedLock
// does, and puts the session's settings back when it ends (Connection::restoreAfterTransaction).
#include "Connection.h"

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
