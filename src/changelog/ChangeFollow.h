#pragma once
#include "../db/Connection.h"
#include "ChangeLog.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// Following the other workstations through the change log: the newest log row is looked at
// every second, and only the lots that the rows after the last one seen name are read again.
namespace velmora {

// The newest row of the log: one look at the primary key, however long the log is.
QString newestChangeStatement();
// The ids of the log's newest rows, newest first: where following starts at a rebuild.
QString newestChangesStatement();
// The log's rows after `afterId` but those of the ids in `taken` (rows read already),
// oldest first, at most `limit` of them.
QString changesAfterStatement(qint64 afterId, const std::vector<qint64>& taken, int limit);
// The register's condition narrowed to a few lots. The season and the filter keep their
// own grouping, so that whatever the filter holds, only these lots are read.
QString registerLotsWhere(const QString& season, const QString& filtrSQL1,
                          const std::vector<qint64>& lotIds);

// One row of the log as another workstation wrote it.
struct FollowedChange {
    qint64 id = 0;
    qint64 lotId = 0;
    QString season; // the lot's season
    QString field;  // a register field, or "převzato" / "smazáno"
    std::optional<QString> before;
    std::optional<QString> after;
    // As the row names it; for a change outside the program the login as `user`, its host
    // as `computer`, and "mimo program" as `version` (isOutside()).
    ChangeAuthor author;
    QDateTime time;    // the server's time of the change, in its zone
    QDateTime timeUtc; // invalid where the row has none
};

// Whether a change moves other lots: a move shifts the lots between its two places, which
// the log does not name. A lot taken over goes after the season's last one and a deleted
// lot leaves its place empty, so neither moves another lot.
bool movesOtherLots(const FollowedChange& change);
bool isTakeOver(const FollowedChange& change);
bool isDeletion(const FollowedChange& change);
// Made outside the program: logged by the server's triggers (sql/audit.sql).
bool isOutside(const FollowedChange& change);
// Whether the workstation `own` (as loggedAuthor() gives it) wrote the row: its number, user
// and computer together, for workstations often share a number (the default "DU").
bool isOwn(const FollowedChange& change, const ChangeAuthor& own);
// Who made a change, as its mark says: "stanice K3", or "mimo program (login@host)".
QString changedBy(const FollowedChange& change);

// What one reading of the log found.
struct LogReading {
    std::optional<ChangeLogState> off; // the log is missing or may not be read
    std::optional<qint64> newest;      // the log's newest row; none for an empty log
    std::vector<FollowedChange> changes;
    bool overflow = false; // more rows than a reading takes: read the whole register
    db::ResultSet lots;    // the register's rows of the lots other workstations changed
    bool lotsRead = false;
};

// Where the reading of the log stands. A row's id is given when its transaction writes it,
// the row shows when it commits: a row read may have ids below it whose rows are still to
// come (or never come: a transaction rolled back, or on a cluster, whose nodes give ids in
// steps of the node count, the other nodes' ids). So every id up to the last one settled is
// read or given up, and above it the rows read are kept, and left out of the next reading,
// which asks for every other id above it. Ids below a row read for lateKeptMs, or below the
// newest lateRowsAtMost rows read, are given up.
class LogCursor {
public:
    static constexpr int rowsPerReading = 500;
    static constexpr qint64 lateKeptMs = 10000;
    static constexpr size_t lateRowsAtMost = 200;
    // The log's newest rows read where following starts.
    static constexpr int startRows = 64;

    bool isStarted() const { return m_settled.has_value(); }
    // The newest row taken.
    qint64 last() const;
    // Every id up to this one is taken or given up.
    qint64 settled() const { return m_settled.value_or(0); }
    // The rows taken above settled().
    size_t rowsKept() const { return m_taken.size(); }
    // Starts after the newest row there is (none: an empty log).
    void startAfter(std::optional<qint64> newest);
    // Starts after the log's newest rows (newestChangesStatement()): an id among them that
    // is not there belongs to a transaction that may still commit, after the register's
    // reading, and is looked for as any late row is.
    void startAfterRows(const db::ResultSet& newestIds, qint64 nowMs);
    void reset() { m_settled.reset(), m_taken.clear(); }

    // Reads on `connection` what came since: the newest id, and when there is more, the
    // rows and the register rows of the lots they name other than this workstation's
    // (`own`). Runs on the watcher's thread: it reads nothing of the cursor but
    // this copy's. Errors other than a missing log are thrown.
    LogReading read(db::Connection& connection, const QString& season, const QString& filtrSQL1,
                    const ChangeAuthor& own) const;
    // Takes a reading's rows in; `nowMs` is a monotonic clock's milliseconds.
    void take(const LogReading& reading, qint64 nowMs);

private:
    void settle(qint64 nowMs);

    std::optional<qint64> m_settled;
    std::map<qint64, qint64> m_taken; // id -> when it was taken
};

} // namespace velmora
