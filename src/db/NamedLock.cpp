#include "NamedLock.h"

#include "../services/Error.h"

namespace velmora::db {

NamedLock::NamedLock(Connection& connection, const QString& name, int waitSeconds)
    : m_connection(connection), m_literal(connection.quote(name)) {
    const ResultSet got = connection.query(
        QStringLiteral("SELECT GET_LOCK(%1, %2)").arg(m_literal, QString::number(waitSeconds)));
    if (got.rowCount() == 0 || got.text(0, 0) != QLatin1String("1"))
        throw Error(QStringLiteral("Pořadí sezóny právě mění jiná pracovní stanice; nic nebylo "
                                   "uloženo. Zkuste to prosím znovu."));
    m_session = connection.generation();
    connection.holdSession();
}

NamedLock::~NamedLock() {
    if (m_connection.generation() != m_session)
        return; // the session that held the lock is gone, and the lock with it
    m_connection.releaseSession(m_session);
    try {
        m_connection.execute(QStringLiteral("DO RELEASE_LOCK(%1)").arg(m_literal));
    } catch (...) {
        // A lost connection has freed the lock already.
    }
}

QString sequenceLockName(const QString& database, const QString& season) {
    return QStringLiteral("velmora.poradi.") + database + u'.' + season;
}

namespace {
int lockWait = 10;
} // namespace

int sequenceLockWait() { return lockWait; }

void setSequenceLockWait(int seconds) { lockWait = seconds; }

} // namespace velmora::db
