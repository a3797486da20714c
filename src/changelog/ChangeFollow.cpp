#include "ChangeFollow.h"

#include "../db/DatabaseError.h"
#include "../filter/ListStatements.h"

#include <set>

namespace velmora {

namespace {

// What the server's own log rows (sql/audit.sql) carry as their version.
const QString outsideMark = QStringLiteral("mimo program");

QString idList(const std::vector<qint64>& ids) {
    QStringList texts;
    texts.reserve(qsizetype(ids.size()));
    for (const qint64 id : ids)
        texts << QString::number(id);
    return texts.join(u',');
}

std::optional<QString> optionalText(const db::ResultSet& rows, int row, int column) {
    if (rows.isNull(row, column))
        return std::nullopt;
    return rows.text(row, column);
}

std::vector<FollowedChange> changesOf(const db::ResultSet& rows) {
    const int id = rows.fieldIndex(QStringLiteral("id"));
    const int lot = rows.fieldIndex(QStringLiteral("lot_id"));
    const int season = rows.fieldIndex(QStringLiteral("roks"));
    const int field = rows.fieldIndex(QStringLiteral("sloupec"));
    const int before = rows.fieldIndex(QStringLiteral("stara"));
    const int after = rows.fieldIndex(QStringLiteral("nova"));
    const int pc = rows.fieldIndex(QStringLiteral("cislopc"));
    const int user = rows.fieldIndex(QStringLiteral("uzivatel"));
    const int computer = rows.fieldIndex(QStringLiteral("pocitac"));
    const int version = rows.fieldIndex(QStringLiteral("verze"));
    const int time = rows.fieldIndex(QStringLiteral("cas"));
    const int utc = rows.fieldIndex(QStringLiteral("cas_utc"));
    std::vector<FollowedChange> changes;
    for (int row = 0; row < rows.rowCount(); ++row) {
        FollowedChange change;
        change.id = rows.integer(row, id);
        change.lotId = rows.integer(row, lot);
        change.season = rows.text(row, season);
        change.field = rows.text(row, field);
        change.before = optionalText(rows, row, before);
        change.after = optionalText(rows, row, after);
        change.author = {rows.text(row, pc), rows.text(row, user), rows.text(row, computer),
                         rows.text(row, version)};
        change.time = rows.dateTime(row, time);
        if (utc >= 0 && !rows.isNull(row, utc)) {
            change.timeUtc = rows.dateTime(row, utc);
            change.timeUtc.setTimeSpec(Qt::UTC);
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

} // namespace

QString newestChangeStatement() { return QStringLiteral("SELECT MAX(id) FROM pp_vu_zmeny"); }

QString newestChangesStatement() {
    // As cheap as the newest row alone: the primary key read backwards.
    return QStringLiteral("SELECT id FROM pp_vu_zmeny ORDER BY id DESC LIMIT ") +
           QString::number(LogCursor::startRows);
}

QString changesAfterStatement(qint64 afterId, const std::vector<qint64>& taken, int limit) {
    // Every column: a table an earlier sql/audit.sql made has no cas_utc, and "*" reads it
    // only where it is there.
    QString where = QStringLiteral("id > ") + QString::number(afterId);
    if (!taken.empty())
        where += QStringLiteral(" AND id NOT IN (") + idList(taken) + u')';
    return QStringLiteral("SELECT * FROM pp_vu_zmeny WHERE ") + where +
           QStringLiteral(" ORDER BY id LIMIT ") + QString::number(limit);
}

QString registerLotsWhere(const QString& season, const QString& filtrSQL1,
                          const std::vector<qint64>& lotIds) {
    QString seasonWhere = registerWhere(season, filtrSQL1).trimmed();
    seasonWhere.remove(0, 5); // "where"
    return QStringLiteral(" where pp_vu.id IN (") + idList(lotIds) + QStringLiteral(") and (") +
           seasonWhere.trimmed() + u')';
}

bool movesOtherLots(const FollowedChange& change) {
    return change.field.compare(QLatin1String("PORADI"), Qt::CaseInsensitive) == 0;
}

bool isTakeOver(const FollowedChange& change) { return change.field == QStringLiteral("převzato"); }

bool isDeletion(const FollowedChange& change) { return change.field == QStringLiteral("smazáno"); }

bool isOutside(const FollowedChange& change) { return change.author.version == outsideMark; }

bool isOwn(const FollowedChange& change, const ChangeAuthor& own) {
    const ChangeAuthor& by = change.author;
    return !isOutside(change) && by.cisloPC == own.cisloPC && by.user == own.user &&
           by.computer == own.computer;
}

QString changedBy(const FollowedChange& change) {
    const ChangeAuthor& by = change.author;
    if (isOutside(change))
        return QStringLiteral("mimo program (%1@%2)").arg(by.user, by.computer);
    return QStringLiteral("stanice ") + by.cisloPC;
}

qint64 LogCursor::last() const {
    return m_taken.empty() ? settled() : qMax(settled(), m_taken.rbegin()->first);
}

void LogCursor::startAfter(std::optional<qint64> newest) {
    m_settled = newest.value_or(0);
    m_taken.clear();
}

void LogCursor::startAfterRows(const db::ResultSet& newestIds, qint64 nowMs) {
    m_taken.clear();
    if (newestIds.rowCount() == 0) {
        m_settled = 0;
        return;
    }
    // Below the oldest of them everything counts as settled (a log of fewer rows has them
    // all); the rows there are taken, and the ids between them may still come.
    const int rows = newestIds.rowCount();
    const bool whole = rows < startRows;
    m_settled = whole ? 0 : newestIds.integer(rows - 1, 0);
    for (int row = 0; row < (whole ? rows : rows - 1); ++row)
        m_taken.emplace(newestIds.integer(row, 0), nowMs);
    settle(nowMs);
}

LogReading LogCursor::read(db::Connection& connection, const QString& season,
                           const QString& filtrSQL1, const ChangeAuthor& own) const {
    LogReading reading;
    try {
        const db::ResultSet newest = connection.query(newestChangeStatement());
        if (newest.rowCount() == 1 && !newest.isNull(0, 0))
            reading.newest = newest.integer(0, 0);
        // A log emptied meanwhile numbers its rows again from below: the register is read
        // again and followed from the new newest row.
        if (reading.newest && *reading.newest < settled()) {
            reading.overflow = true;
            return reading;
        }
        // Rows kept above the settled id have ids below them that may still come.
        if (reading.newest.value_or(0) <= last() && m_taken.empty())
            return reading;
        std::vector<qint64> taken;
        taken.reserve(m_taken.size());
        for (const auto& [id, when] : m_taken)
            taken.push_back(id);
        const db::ResultSet rows =
            connection.query(changesAfterStatement(settled(), taken, rowsPerReading + 1));
        reading.changes = changesOf(rows);
    } catch (const db::DatabaseError& error) {
        reading.off = offStateOf(error.code());
        if (!reading.off)
            throw;
        return reading;
    }
    if (reading.changes.size() > size_t(rowsPerReading)) {
        reading.overflow = true;
        return reading;
    }
    std::set<qint64> lots;
    for (const FollowedChange& change : reading.changes)
        if (!isOwn(change, own) && change.season == season && !isDeletion(change))
            lots.insert(change.lotId);
    if (!lots.empty()) {
        reading.lots = connection.query(
            registerStatement(registerLotsWhere(season, filtrSQL1, {lots.begin(), lots.end()}),
                              QString())
                .join(QStringLiteral("\r\n")));
        reading.lotsRead = true;
    }
    return reading;
}

void LogCursor::take(const LogReading& reading, qint64 nowMs) {
    if (reading.off || !m_settled)
        return;
    if (reading.overflow && reading.newest) {
        // The whole register is read again: the log is followed from its newest row.
        m_settled = *reading.newest;
        m_taken.clear();
        return;
    }
    for (const FollowedChange& change : reading.changes)
        if (change.id > *m_settled)
            m_taken.emplace(change.id, nowMs);
    settle(nowMs);
}

void LogCursor::settle(qint64 nowMs) {
    // Below a row taken lateKeptMs ago, nothing is looked for any more; a row committed
    // late has a lower id than rows taken before it, so the highest such row counts.
    qint64 settled = *m_settled;
    for (const auto& [id, when] : m_taken)
        if (nowMs - when >= lateKeptMs)
            settled = qMax(settled, id);
    // The rows right above it leave no id to wait for.
    while (m_taken.count(settled + 1))
        ++settled;
    m_taken.erase(m_taken.begin(), m_taken.upper_bound(settled));
    // Many rows in a short time: the statement names each row kept, so the oldest go.
    while (m_taken.size() > lateRowsAtMost) {
        settled = m_taken.begin()->first;
        m_taken.erase(m_taken.begin());
    }
    m_settled = settled;
}

} // namespace velmora
