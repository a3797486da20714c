#pragma once
#include "Connection.h"
#include "NamedLock.h"

#include <optional>

namespace velmora::db {

// The table of the seasons' rows that changes of a cleaning sequence write (sql/season_lock.sql).
inline constexpr const char* seasonRowTable = "poradi_sezony";

// Writes the season's row (made when missing), waiting for it `waitSeconds` at most, and
// asks whether the server is a node of a cluster (@@wsrep_on), in one command.
QString seasonRowWrite(const QString& season, const Quote& quote, int waitSeconds);

// A workstation's turn at changing a season's cleaning sequence, taken inside the change's
// transaction (begun before): the season's row is written first, so a second change of the
// season waits for this one on a single server, and on a cluster the later of two changes
// made on different nodes is refused at its commit (1213) and runs again from its first read
// (retryDeadlocks). Where the row's table is missing, a single server takes turns with the
// named lock `velmora.poradi.<database>.<season>`; a cluster refuses the change with what the
// administrator must run, as a named lock holds on one node only. On a cluster the change's
// statements wait for the node to catch up (wsrep_sync_wait); the session's own setting is back
// once the transaction ends.
class SequenceTurn {
public:
    SequenceTurn(Connection& connection, const QString& season);
    ~SequenceTurn();
    SequenceTurn(const SequenceTurn&) = delete;
    SequenceTurn& operator=(const SequenceTurn&) = delete;
    bool onCluster() const { return m_cluster; }

private:
    std::optional<ResultSet> writeSeasonRow(const QString& season, bool synced);

    Connection& m_connection;
    bool m_cluster = false;
    std::optional<NamedLock> m_lock;
};

// Whether the connection's server is a node of a cluster (Galera: @@wsrep_on).
bool onCluster(Connection& connection);
// `read` on a cluster's node, once the node has applied what the cluster committed before
// it; the session's own wait setting is back afterwards, in the same command.
QString withClusterSync(const QString& read);

} // namespace velmora::db
