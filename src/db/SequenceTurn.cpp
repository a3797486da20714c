#include "SequenceTurn.h"

#include "../services/Error.h"
#include "DatabaseError.h"

#include <QSet>
#include <mutex>

namespace velmora::db {
namespace {
constexpr unsigned noSuchTable = 1146, tableDenied = 1142, unknownVariable = 1193,
                   lockWaitTimeout = 1205;

// On a cluster, every statement of the change waits until this node has applied what the
// others committed before it began (all kinds of statement: 15), so the positions it reads
// and shifts are the latest; a node behind the others would otherwise read old ones.
// The session's own setting is kept first, to be set back once the transaction has ended
// (the administrator may have given the server a default of its own).
// A value kept by an earlier command that never got to set it back is the session's own.
const QString syncWait =
    QStringLiteral("SET @velmora_sync_wait = CAST(COALESCE(@velmora_sync_wait, "
                   "@@SESSION.wsrep_sync_wait) AS UNSIGNED); SET SESSION wsrep_sync_wait = 15");
const QString syncWaitBack = QStringLiteral(
    "SET SESSION wsrep_sync_wait = COALESCE(@velmora_sync_wait, @@SESSION.wsrep_sync_wait); "
    "SET @velmora_sync_wait = NULL");

// The nodes seen to be a cluster's. On those the wait comes before the season's row is
// taken: a change that held the row while its node caught up would be aborted by each of
// the other nodes' changes arriving meanwhile, again at every run on a busy cluster.
class ClusterNodes {
public:
    bool contains(const QString& node) {
        const std::lock_guard lock(m_mutex);
        return m_nodes.contains(node);
    }
    void add(const QString& node) {
        const std::lock_guard lock(m_mutex);
        m_nodes.insert(node);
    }

private:
    std::mutex m_mutex;
    QSet<QString> m_nodes;
};
ClusterNodes& clusterNodes() {
    static ClusterNodes nodes;
    return nodes;
}
} // namespace

QString seasonRowWrite(const QString& season, const Quote& quote, int waitSeconds) {
    // The row is waited for as long as a server without the table waits for the season's
    // named lock (sequenceLockWait()); then the session's own wait for a row applies again
    // to the rest of the change.
    return QStringLiteral("SET SESSION innodb_lock_wait_timeout = %3; INSERT INTO %1 (ROKS, "
                          "ZMENY) VALUES (%2, 1) ON DUPLICATE KEY UPDATE ZMENY = ZMENY + 1; "
                          "SET SESSION innodb_lock_wait_timeout = DEFAULT; SELECT @@wsrep_on")
        .arg(QLatin1String(seasonRowTable), quote(season), QString::number(waitSeconds));
}

bool onCluster(Connection& connection) {
    try {
        const ResultSet rows = connection.query(QStringLiteral("SELECT @@wsrep_on"));
        return rows.rowCount() == 1 && rows.integer(0, 0) == 1;
    } catch (const DatabaseError& error) {
        if (error.code() == unknownVariable)
            return false; // a server built without clustering (MySQL)
        throw;
    }
}

SequenceTurn::SequenceTurn(Connection& connection, const QString& season)
    : m_connection(connection) {
    const QString node = connection.serverAddress();
    const bool synced = clusterNodes().contains(node);
    const std::optional<ResultSet> written = writeSeasonRow(season, synced);
    if (!written) {
        if (db::onCluster(connection))
            throw Error(QStringLiteral(
                "Databáze běží na clusteru serverů, ale chybí v ní tabulka pořadí sezón "
                "\u201Eporadi_sezony\u201C (nebo k ní přihlášení programu nemá práva), takže "
                "pořadí sezóny nelze bezpečně měnit; nic nebylo uloženo. Zavolejte správci "
                "databáze: musí spustit skript sql/season_lock.sql a přidělit přihlášení "
                "programu práva SELECT, INSERT, UPDATE k tabulce poradi_sezony."));
        m_lock.emplace(connection, sequenceLockName(connection.params().database, season),
                       sequenceLockWait());
        return;
    }
    m_cluster = written->rowCount() == 1 && written->integer(0, 0) == 1;
    if (m_cluster) {
        if (!synced) {
            clusterNodes().add(node);
            connection.restoreAfterTransaction(syncWaitBack);
            connection.execute(syncWait);
        }
    }
}

// The season's row, written; nothing where its table is missing or out of the login's
// reach. A failed write leaves the session's waits as they were before it.
std::optional<ResultSet> SequenceTurn::writeSeasonRow(const QString& season, bool synced) {
    const QString write = seasonRowWrite(season, m_connection.quoter(), sequenceLockWait());
    if (synced)
        m_connection.restoreAfterTransaction(syncWaitBack);
    try {
        return m_connection.query(synced ? syncWait + u';' + write : write, Resend::Never);
    } catch (const DatabaseError& error) {
        if (error.code() == unknownVariable)
            return ResultSet(); // the row is written; a server without clustering (MySQL)
        if (dynamic_cast<const ConnectionLost*>(&error))
            throw; // the session and its settings are gone
        m_connection.execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = DEFAULT"));
        if (error.code() == lockWaitTimeout)
            throw Error(QStringLiteral("Pořadí sezóny právě mění jiná pracovní stanice; nic "
                                       "nebylo uloženo. Zkuste to prosím znovu."));
        if (error.code() == noSuchTable || error.code() == tableDenied)
            return std::nullopt;
        throw;
    }
}

SequenceTurn::~SequenceTurn() = default;

QString withClusterSync(const QString& read) {
    return syncWait + u';' + read + u';' + syncWaitBack;
}

} // namespace velmora::db
