#pragma once
#include "../db/Connection.h"
#include "../db/DatabaseError.h"
#include "../db/Transaction.h"
#include "ChangeLog.h"

#include <functional>
#include <optional>

namespace velmora {

// Writes the change log inside the transaction of the change it records, so that a
// change rolled back leaves no row. Where the plant has not created the log table, or
// has not given the program's login the right to it, it records nothing and never fails
// a change for it.
class ChangeRecorder {
public:
    using StateListener = std::function<void(ChangeLogState)>;

    explicit ChangeRecorder(db::Connection& connection) : m_connection(connection) {}

    void setAuthor(ChangeAuthor author) { m_author = std::move(author); }
    // This workstation as its rows in the log name it (cut to the columns' widths once the
    // table has been looked up): how it knows its own rows from others'.
    ChangeAuthor loggedAuthor() const;
    // Told when the state is first known and when the log turns off during a run (a table
    // dropped, a right taken away), so that the status line says so at once.
    void setStateListener(StateListener listener) { m_listener = std::move(listener); }
    // Whether the log is kept, and why not; looked up the first time it is asked (and
    // again after a look-up the server did not answer: a lost connection decides nothing).
    ChangeLogState state();
    bool isOn() { return state() == ChangeLogState::On; }

    // The read of the lot's row (locked) that a change's transaction sends with its start,
    // so the log costs no round trip there; empty when the log is off.
    QString lotRead(qint64 lotId) { return isOn() ? lotRowStatement(lotId) : QString(); }
    // Reads the lot again and commits the change with one log row per value that changed
    // since `before`, the rows in the commit's round trip. Returns that reading of the lot
    // (the whole row, as committed), or no rows when the log is off.
    db::ResultSet commitChanges(db::Transaction& whole, qint64 lotId, const db::ResultSet& before,
                                const FieldTitle& titleOf);
    // The lot's row, locked for the transaction; no rows when the log is off.
    db::ResultSet readLot(qint64 lotId);
    // Every lot of a code, locked for the transaction; no rows when the log is off.
    db::ResultSet readLots(const QString& lotCode);
    // Writes the rows in the open transaction.
    void record(const std::vector<LotChange>& changes);

private:
    QString insertOf(const std::vector<LotChange>& changes) const;
    ColumnWidth widthOf() const;
    // Turns the log off where `error` means the table or the right is missing; false for
    // any other error.
    bool turnsOff(const db::DatabaseError& error);
    void setState(ChangeLogState state);

    db::Connection& m_connection;
    ChangeAuthor m_author;
    StateListener m_listener;
    std::optional<ChangeLogState> m_state; // unknown until looked up
    db::ResultSet m_columns;               // the table's columns as looked up, for their widths
};

} // namespace velmora
