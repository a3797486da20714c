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
