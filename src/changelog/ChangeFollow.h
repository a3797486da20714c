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
// The log's rows after `afterId`, and those of the ids in `missing`, oldest first, at most
// `limit` of them.
QString changesAfterStatement(qint64 afterId, const std::vector<qint64>& missing, int limit);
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
    QString cisloPC;
    QDateTime time;    // the server's time of the change, in its zone
    QDateTime timeUtc; // invalid where the row has none
};

// Whether a change moves other lots or adds or removes one, so that positions change.
bool changesPositions(const FollowedChange& change);

// What one reading of the log found.
struct LogReading {
    std::optional<ChangeLogState> off; // the log is missing or may not be read
    std::optional<qint64> newest;      // the log's newest row; none for an empty log
    std::vector<FollowedChange> changes;
    bool overflow = false; // more rows than a reading takes: read the whole register
    db::ResultSet lots;    // the register's rows of the lots other workstations changed
    bool lotsRead = false;
};

// Where the reading of the log stands: the last row taken and the ids below it that were
// not there yet (a transaction that had its id but had not committed, or one rolled back,
// which leaves its id unused for good: those are given up after a while).
class LogCursor {
public:
    static constexpr int rowsPerReading = 500;
    static constexpr qint64 missingKeptMs = 10000;
    static constexpr size_t missingAtMost = 100;

    bool isStarted() const { return m_last.has_value(); }
    qint64 last() const { return m_last.value_or(0); }
    // Starts after the newest row there is (none: an empty log).
    void startAfter(std::optional<qint64> newest);
    void reset() { m_last.reset(), m_missing.clear(); }

    // Reads on `connection` what came since: the newest id, and when there is more, the
    // rows and the register rows of the lots they name other than this workstation's
    // (`ownCisloPC`). Runs on the watcher's thread: it reads nothing of the cursor but
    // this copy's. Errors other than a missing log are thrown.
    LogReading read(db::Connection& connection, const QString& season, const QString& filtrSQL1,
                    const QString& ownCisloPC) const;
    // Takes a reading's rows in; `nowMs` is a monotonic clock's milliseconds.
    void take(const LogReading& reading, qint64 nowMs);

private:
    std::optional<qint64> m_last;
    std::map<qint64, qint64> m_missing; // id -> when it was first missed
};

} // namespace velmora
