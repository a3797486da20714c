#pragma once
#include "../db/Connection.h"
#include "ChangeLog.h"

namespace velmora {

// Writes the change log inside the transaction of the change it records, so that a
// change rolled back leaves no row. Where the plant has not created the log table, it
// records nothing and never fails a change for it.
class ChangeRecorder {
public:
    explicit ChangeRecorder(db::Connection& connection) : m_connection(connection) {}

    void setAuthor(ChangeAuthor author) { m_author = std::move(author); }
    // Looks once whether the log table is there; false when it is not.
    bool probe();
    bool isOn() const { return m_on; }

    // The lot's row, locked for the transaction; no rows when the log is off.
    db::ResultSet readLot(qint64 lotId);
    // What changed on the lot between `before` (readLot before the change) and now.
    void recordChanges(qint64 lotId, const db::ResultSet& before, const FieldTitle& titleOf);
    void record(const std::vector<LotChange>& changes);

private:
    db::Connection& m_connection;
    ChangeAuthor m_author;
    bool m_on = false;
};

} // namespace velmora
