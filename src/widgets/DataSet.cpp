/*
 * Keeps a query's records behind a grid: the rows on show (every record, or through m_visible only
 * those the filter passes), a current row, and a key-to-record index built lazily. Opening goes
 * through openWith, which reads first and then emits aboutToReset followed by opened or closed, so
 * a view resets once. Single-record changes (refreshRows, removeRecord, insertRow) instead emit
 * paired before and after row signals and move m_current so it stays on its record, with
 * m_changingRows blocking setCurrentRow while the rows shift. Any change to the held records'
 * order clears m_keyIndex, which indexKeys rebuilds at the next look-up by key.
 */
#include "DataSet.h"

#include "../db/DeadlockRetry.h"
#include "../db/Transaction.h"

#include "../services/Error.h"
#include "RowStatements.h"
#include "WaitCursor.h"

#include <QHash>
#include <algorithm>

namespace velmora {

DataSet::DataSet(db::Connection& connection, QObject* parent)
    : QObject(parent), m_query(connection) {}

// A new table or key makes the old key index meaningless, so it is dropped; the next look-up by
// key rebuilds it from m_keyField.
void DataSet::setUpdateTable(const QString& table, const QString& keyField) {
    m_table = table;
    m_keyField = keyField;
    m_keyIndex.clear();
}

void DataSet::open() {
    openWith([this] { return m_query.fetch(); });
}

void DataSet::openWith(const std::function<db::ResultSet()>& read) {
    // The rows shown so far stay until the new ones are there: a window waiting for the
    // server goes on showing them. Then one reset of whatever shows the rows: from
    // aboutToReset() to opened(), or closed() on failure.
    db::ResultSet rows;
    try {
        // The WaitCursor object lives only while read() runs, so it is gone before any signal
        // reaches the views.
        if (m_waitCursor) {
            const WaitCursor wait;
            rows = read();
        } else {
            rows = read();
        }
    } catch (const db::Busy&) {
        throw; // refused before it began: the rows shown are still what the list holds
    } catch (...) {
        // Any other failure empties the list: aboutToReset then closed gives the views the same
        // single reset as a success, with no current row and no key index left over.
        emit aboutToReset();
        m_query.close();
        m_keyIndex.clear();
        m_current = -1;
        emit closed();
        throw;
    }
    emit aboutToReset();
    // The new rows are adopted only after read() returned, so a throwing read never leaves part of
    // a reading held.
    m_query.adopt(std::move(rows));
    m_keyIndex.clear();
    m_current = -1;
    showFromFirstRow();
}

// Shared by openWith and setFiltered, each of which has emitted aboutToReset already; the filter
// runs again here, then row 0 becomes current, e.g. 3 rows passing gives m_current 0 and
// afterScroll, none gives -1 and only opened().
void DataSet::showFromFirstRow() {
    selectVisible();
    m_current = rowCount() > 0 ? 0 : -1;
    emit opened();
    if (m_current >= 0)
        emit afterScroll();
}

int DataSet::rowCount() const {
    if (!m_query.isOpen())
        return 0;
    // Filtered, the count is what selectVisible let through; e.g. 10 records of which 4 pass gives
    // 4.
    return m_filtered ? int(m_visible.size()) : m_query.rows().rowCount();
}

void DataSet::selectVisible() {
    m_visible.clear();
    // Unfiltered or closed, m_visible stays empty and record(row) maps each row to itself; with
    // the flag on but no m_filter set, every record passes.
    if (!m_filtered || !m_query.isOpen())
        return;
    const db::ResultSet& records = m_query.rows();
    for (int record = 0; record < records.rowCount(); ++record)
        if (!m_filter || m_filter(records, record))
            m_visible.push_back(record);
}

void DataSet::setFiltered(bool on) {
    // Switching either way is a full reset of the views, and the current row goes back to the
    // first row rather than staying on its record.
    emit aboutToReset();
    m_filtered = on;
    showFromFirstRow();
}

void DataSet::close() {
    const bool wasOpen = m_query.isOpen();
    m_query.close();
    m_keyIndex.clear();
    m_current = -1;
    if (wasOpen)
        emit closed();
}

void DataSet::setCurrentRow(int row) {
    // Ignored while removeRecord or insertRow is changing rows, so the view's own moves of its
    // current cell in between emit no afterScroll; rows out of range and the row already current
    // are dropped silently.
    if (m_changingRows || row < 0 || row >= rowCount() || row == m_current)
        return;
    m_current = row;
    emit afterScroll();
}

int DataSet::columnOf(const QString& name) const {
    // A missing field throws rather than returning -1, so callers never index the records with -1.
    const int column = m_query.rows().fieldIndex(name);
    if (column < 0)
        throw Error(QStringLiteral("Pole \u201E%1\u201C v seznamu není.").arg(name));
    return column;
}

void DataSet::requireOpen(const QString& consequence) const {
    if (!isOpen())
        throw Error(QStringLiteral("Seznam není načtený (jeho dotaz skončil chybou); ") +
                    consequence);
}

void DataSet::requireCurrentRow() const {
    if (m_current < 0)
        throw Error(QStringLiteral("Seznam je prázdný."));
}

ListValue DataSet::current(const QString& fieldName) const {
    const int column = columnOf(fieldName);
    // An empty list gives record -1, which ListValue reads as NULL, empty text or 0; the field
    // must still exist, as columnOf throws otherwise.
    return {records(), m_current < 0 ? -1 : record(m_current), column};
}

// Walks list rows, not records, so with the filter on only visible records can match and the row
// moved to is a list row; NULL cells never match.
template <typename Matches> bool DataSet::locateWhere(int column, Matches matches) {
    for (int row = 0; row < rowCount(); ++row) {
        const int at = record(row);
        if (!records().isNull(at, column) && matches(at)) {
            // When the match is already the current row, nothing is emitted but the result is
            // still true.
            setCurrentRow(row);
            return true;
        }
    }
    return false;
}

// A closed list answers false rather than throwing; an unknown field still throws from columnOf.
bool DataSet::locate(const QString& fieldName, qint64 value) {
    if (!isOpen())
        return false;
    const int column = columnOf(fieldName);
    return locateWhere(column, [&](int at) { return records().integer(at, column) == value; });
}

bool DataSet::locate(const QString& fieldName, const QString& value) {
    if (!isOpen())
        return false;
    const int column = columnOf(fieldName);
    return locateWhere(column, [&](int at) { return records().text(at, column) == value; });
}

qint64 DataSet::currentKey() const {
    requireCurrentRow();
    return current(m_keyField).integer();
}

void DataSet::requireModifiable() const {
    if (m_table.isEmpty())
        throw Error(QStringLiteral("Seznam nelze měnit."));
}

// Reads one row by key with its own statement; an empty answer means the row left the table, so it
// leaves the list too.
void DataSet::refreshRowOf(qint64 key) {
    requireModifiable();
    db::ResultSet fresh;
    {
        const WaitCursor wait;
        fresh = m_query.connection().query(rowByKeyStatement(m_table, m_keyField, key));
    }
    if (fresh.rowCount() == 0)
        removeRowOf(key); // deleted meanwhile: the list follows the table
    else
        refreshRows(fresh);
}

// Matches fresh rows to held records by key through m_keyIndex and replaces them in place. With
// duplicate keys in the reading, the last row wins, as QHash::insert overwrites.
std::vector<qint64> DataSet::refreshRows(const db::ResultSet& freshReading) {
    std::vector<qint64> unknown;
    if (!isOpen() || m_table.isEmpty() || freshReading.columnCount() != records().columnCount())
        return unknown;
    const int freshKey = freshReading.fieldIndex(m_keyField);
    QHash<qint64, int> freshRows;
    for (int row = 0; row < freshReading.rowCount(); ++row)
        freshRows.insert(freshReading.integer(row, freshKey), row);
    QHash<int, int> shown; // record -> list row, for the records a record filter lets through
    // The map is built before any replacement so a refreshed record can report its list row; a
    // record the filter hides is replaced silently, and the filter is not asked again.
    if (m_filtered)
        for (int row = 0; row < rowCount(); ++row)
            shown.insert(record(row), row);
    db::ResultSet& held = m_query.rows();
    indexKeys();
    // Each matched entry is erased, so what remains after the loop is exactly the keys the list
    // does not hold.
    for (auto fresh = freshRows.begin(); fresh != freshRows.end();) {
        const auto found = m_keyIndex.constFind(fresh.key());
        if (found == m_keyIndex.constEnd()) {
            ++fresh;
            continue;
        }
        const int at = *found;
        held.replaceRow(at, freshReading, fresh.value());
        fresh = freshRows.erase(fresh);
        if (!m_filtered)
            emit rowRefreshed(at);
        else if (const auto row = shown.constFind(at); row != shown.constEnd())
            emit rowRefreshed(*row);
    }
    for (auto left = freshRows.cbegin(); left != freshRows.cend(); ++left)
        unknown.push_back(left.key());
    return unknown;
}

void DataSet::indexKeys() {
    // Made at the first look-up by key after an opening: a register of tens of thousands of
    // rows is not walked for each lot.
    if (!m_keyIndex.isEmpty() || !isOpen() || m_table.isEmpty())
        return;
    // Throws when the key field is missing from the records.
    const int key = columnOf(m_keyField);
    const db::ResultSet& held = m_query.rows();
    for (int at = 0; at < held.rowCount(); ++at)
        m_keyIndex.insert(held.integer(at, key), at);
}

// Unfiltered, the record is the list row; filtered, m_visible is searched linearly, e.g. record 7
// with m_visible {2, 7, 9} gives row 1, and a record the filter hides gives -1.
int DataSet::rowOf(qint64 key) {
    indexKeys();
    const auto found = m_keyIndex.constFind(key);
    if (found == m_keyIndex.constEnd())
        return -1;
    if (!m_filtered)
        return *found;
    const auto row = std::find(m_visible.begin(), m_visible.end(), *found);
    return row == m_visible.end() ? -1 : int(row - m_visible.begin());
}

// Returns whether the row was still in the table; either way removeRowOf then drops it from the
// list, so a row deleted elsewhere also disappears here.
bool DataSet::deleteRowOf(qint64 key) {
    requireModifiable();
    bool found = false;
    {
        const WaitCursor wait;
        db::Connection& connection = m_query.connection();
        const auto deleteRow = [&] {
            connection.execute(deleteRowByKeyStatement(m_table, m_keyField, key));
        };
        // The row is locked first: one another workstation deleted meanwhile is told, not
        // taken for deleted here. A deletion can meet another workstation's change in a
        // deadlock (a move shifting the season's lots); the server then rolls it back whole,
        // and it runs again from its first read.
        db::retryDeadlocks([&] {
            // Refilled on every retry, so found reflects the last attempt.
            db::ResultSet locked;
            db::Transaction whole(connection, lockedRowByKeyStatement(m_table, m_keyField, key),
                                  &locked);
            found = locked.rowCount() > 0;
            if (!found)
                return; // rolled back: nothing to delete
            // The hook receives deleteRow instead of the deletion being done for it, so it decides
            // what runs before and after the row's deletion inside the same transaction.
            if (m_deleteHook)
                m_deleteHook(key, locked, deleteRow);
            else
                deleteRow();
            whole.commit();
        });
    }
    removeRowOf(key);
    return found;
}

// A key the list lacks gives false with no signals; a record the filter hides is still taken out
// of the records, with row -1 so the views hear nothing.
bool DataSet::removeRowOf(qint64 key) {
    if (!isOpen() || m_table.isEmpty())
        return false;
    indexKeys();
    const auto found = m_keyIndex.constFind(key);
    if (found == m_keyIndex.constEnd())
        return false;
    removeRecord(*found, rowOf(key));
    return true;
}

void DataSet::removeRecord(int removed, int row) {
    // The old current row decides the new one; e.g. current 5: removing row 2 makes it 4, removing
    // row 5 keeps 5 (the next row moved up) or, when 5 was last, the new last row, and removing
    // the only row gives -1.
    const int current = m_current;
    m_changingRows = true;
    if (row >= 0)
        emit rowAboutToBeRemoved(row);
    m_query.rows().removeRow(removed);
    m_keyIndex.clear(); // the records after it moved up
    if (m_filtered) {
        // The records after it move up by one.
        if (row >= 0)
            m_visible.erase(m_visible.begin() + row);
        for (int& at : m_visible)
            if (at > removed)
                --at;
    }
    if (row >= 0 && row < current)
        m_current = current - 1;
    else if (row == current)
        m_current = qMin(row, rowCount() - 1);
    m_changingRows = false;
    // A hidden record changed no list row, so no rowRemoved or afterScroll goes out.
    if (row < 0)
        return;
    emit rowRemoved(row);
    // afterScroll only when the current record itself went and another row took its place.
    if (row == current && m_current >= 0)
        emit afterScroll();
}

// Refused with the filter on, since no m_visible entry would be made; also for a row outside
// 0..rowCount(), differing column counts, a freshRow outside the reading, a reading without the
// key field, or a key already held.
bool DataSet::insertRow(int row, const db::ResultSet& fresh, int freshRow) {
    if (!isOpen() || m_table.isEmpty() || m_filtered || row < 0 || row > rowCount() ||
        fresh.columnCount() != records().columnCount() || freshRow < 0 ||
        freshRow >= fresh.rowCount())
        return false;
    const int key = fresh.fieldIndex(m_keyField);
    if (key < 0 || rowOf(fresh.integer(freshRow, key)) >= 0)
        return false;
    m_changingRows = true;
    emit rowAboutToBeInserted(row);
    m_query.rows().insertRow(row, fresh, freshRow);
    m_keyIndex.clear(); // the records after it moved down
    // E.g. current 3: inserting at row 3 or above makes it 4, at row 4 or below leaves it 3; into
    // an empty list the new row becomes current and afterScroll follows.
    const bool first = m_current < 0;
    if (first)
        m_current = 0; // a list with rows has a current row
    else if (row <= m_current)
        ++m_current;
    m_changingRows = false;
    emit rowInserted(row);
    if (first)
        emit afterScroll();
    return true;
}

} // namespace velmora
