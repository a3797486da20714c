#pragma once
#include "../db/Query.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <vector>

namespace velmora {

// One value of a list: a record's column. A NULL, or no record at all, reads as the empty
// text, 0 or an invalid date.
class ListValue {
public:
    ListValue(const db::ResultSet& records, int record, int column)
        : m_records(records), m_record(record), m_column(column) {}
    bool isNull() const { return m_record < 0 || m_records.isNull(m_record, m_column); }
    QString text() const { return m_record < 0 ? QString() : m_records.text(m_record, m_column); }
    qint64 integer() const { return m_record < 0 ? 0 : m_records.integer(m_record, m_column); }
    double number() const { return m_record < 0 ? 0 : m_records.number(m_record, m_column); }
    QDate date() const { return m_record < 0 ? QDate() : m_records.date(m_record, m_column); }

private:
    const db::ResultSet& m_records;
    int m_record;
    int m_column;
};

// A query bound to a grid: its records, the rows it shows (all records, or those the
// record filter lets through), a current row with an "after scroll" signal, and the few
// record operations the lists need (locate, re-read, delete). Record operations address
// the table and key named by setUpdateTable().
class DataSet : public QObject {
    Q_OBJECT
public:
    explicit DataSet(db::Connection& connection, QObject* parent = nullptr);

    QStringList& sql() { return m_query.sql(); }
    QString text() const { return m_query.text(); }
    db::Connection& connection() const { return m_query.connection(); }
    void setUpdateTable(const QString& table, const QString& keyField);
    // Whether rows can be re-read and deleted: only a list of one table with its key.
    bool isModifiable() const { return !m_table.isEmpty(); }
    // What else a deletion of a row does, in the deletion's transaction: `row` is the record
    // of key `key` as the deletion locked it ("select * … for update"), `deleteRow` deletes it.
    using DeleteHook = std::function<void(qint64 key, const db::ResultSet& row,
                                          const std::function<void()>& deleteRow)>;
    void setDeleteHook(DeleteHook hook) { m_deleteHook = std::move(hook); }
    // A list that reloads as the user moves through another (a few rows by its key)
    // shows no wait cursor: it would only flicker.
    void setWaitCursor(bool shown) { m_waitCursor = shown; }

    // Runs the statement; on failure the data set stays closed and the error is thrown.
    void open();
    // The same with the rows `read` brings (read with other statements in one wait).
    void openWith(const std::function<db::ResultSet()>& read);
    void close();
    bool isOpen() const { return m_query.isOpen(); }
    // Throws "the list is not loaded (its statement failed); <consequence>" when closed.
    void requireOpen(const QString& consequence) const;
    bool isEmpty() const { return rowCount() == 0; }
    // Rows of the list: with the record filter on, only the records it lets through.
    int rowCount() const;
    // All records as the server sent them, filtered or not; record(row) is the record
    // of a list row. Read a row's values with value(), never by indexing the records.
    const db::ResultSet& records() const { return m_query.rows(); }
    int record(int row) const { return m_filtered ? m_visible[size_t(row)] : row; }
    // The value of a list row (mapped to its record) in a column of the records.
    ListValue value(int row, int column) const { return {records(), record(row), column}; }

    // The record filter: asked for every record at every opening and at setFiltered().
    using RecordFilter = std::function<bool(const db::ResultSet& records, int record)>;
    void setRecordFilter(RecordFilter filter) { m_filter = std::move(filter); }
    // Switches the filter on or off; the list shows the records it lets through.
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    int currentRow() const { return m_current; }
    void setCurrentRow(int row);

    // Column of a field in the records; throws when the list has no such field.
    int columnOf(const QString& name) const;
    // A field of the current row (none when the list is empty): current("id").integer().
    ListValue current(const QString& fieldName) const;

    // Moves to the first row whose field equals the value; false (and no move) when none.
    bool locate(const QString& fieldName, qint64 value);
    // The same for a value compared as text: exact, with regard to case.
    bool locate(const QString& fieldName, const QString& value);
    // The key of the current row (the list must have one).
    qint64 currentKey() const;
    // Reads the record with the key again from the server, wherever it is in the list now;
    // one the table no longer has leaves the list.
    void refreshRowOf(qint64 key);
    // Replaces the records of the rows of `fresh` (a reading of the same columns) that have
    // their key, where they are, without a reset: the current row, the selection and the
    // scroll position stay. Returns the keys of `fresh` that the list does not hold.
    std::vector<qint64> refreshRows(const db::ResultSet& fresh);
    // The list row of the record with the key; -1 when the list does not show it.
    int rowOf(qint64 key);
    // Takes the record with the key out of the list (not out of the table) where it is,
    // without a reset: the current row stays on its record, or where that was the record
    // taken out, goes on to the row that takes its place. False when the list does not
    // hold the key.
    bool removeRowOf(qint64 key);
    // Puts row `freshRow` of `fresh` (a reading of the same columns) into the list as list
    // row `row`, without a reset: the current row stays on its record. False, with nothing
    // put in, when the list holds that key already, its record filter is on, or the
    // columns differ.
    bool insertRow(int row, const db::ResultSet& fresh, int freshRow);
    // Deletes the record with the key from the table and from the list, wherever it is in
    // the list now. False, with nothing deleted, when the table no longer had it (it leaves
    // the list then too).
    bool deleteRowOf(qint64 key);
    bool deleteCurrentRow() { return deleteRowOf(currentKey()); }

signals:
    // The rows are about to be replaced; opened() or closed() follows.
    void aboutToReset();
    void opened();
    void closed();
    void rowRefreshed(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    // The current row changed, or the set was opened with at least one row.
    void afterScroll();

private:
    void requireCurrentRow() const;
    void selectVisible();
    // The rows as the filter lets them through, the first current: opened(), afterScroll().
    void showFromFirstRow();
    template <typename Matches> bool locateWhere(int column, Matches matches);
    // Takes a record out, and its list row (`row`; -1 where the record filter hides it).
    void removeRecord(int removed, int row);
    // Throws "the list cannot be changed" for a list without a table and key.
    void requireModifiable() const;
    void indexKeys();

    db::Query m_query;
    QString m_table;
    QString m_keyField;
    DeleteHook m_deleteHook;
    int m_current = -1;
    // Rows are being inserted or removed: the view's own moves of its current cell meanwhile
    // do not move the current row, which is set once the rows are in place.
    bool m_changingRows = false;
    bool m_waitCursor = true;
    RecordFilter m_filter;
    bool m_filtered = false;
    std::vector<int> m_visible;    // records shown while filtered
    QHash<qint64, int> m_keyIndex; // record of each key, made when first needed
};

} // namespace velmora
