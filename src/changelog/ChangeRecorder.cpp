#include "ChangeRecorder.h"

#include "../db/DatabaseError.h"

namespace velmora {
namespace {
constexpr unsigned noSuchTable = 1146;
} // namespace

bool ChangeRecorder::isOn() {
    if (m_on)
        return *m_on;
    try {
        m_connection.query(changeLogProbe());
        m_on = true;
    } catch (const db::DatabaseError& error) {
        if (error.code() != noSuchTable)
            throw;
        m_on = false;
    }
    return *m_on;
}

db::ResultSet ChangeRecorder::readLot(qint64 lotId) {
    return isOn() ? m_connection.query(lotRowStatement(lotId), db::Resend::Never) : db::ResultSet();
}

db::ResultSet ChangeRecorder::commitChanges(db::Transaction& whole, qint64 lotId,
                                            const db::ResultSet& before,
                                            const FieldTitle& titleOf) {
    db::ResultSet after = readLot(lotId);
    const std::vector<LotChange> changes = changedColumns(before, after, titleOf);
    if (changes.empty()) {
        whole.commit();
        return after;
    }
    try {
        whole.commit(changeLogInsert(changes, m_author, m_connection.quoter()));
    } catch (const db::DatabaseError& error) {
        if (error.code() != noSuchTable)
            throw;
        m_on = false; // dropped while the program runs: the change goes on unlogged
        whole.commit();
    }
    return after;
}

void ChangeRecorder::record(const std::vector<LotChange>& changes) {
    if (changes.empty() || !isOn())
        return;
    try {
        m_connection.execute(changeLogInsert(changes, m_author, m_connection.quoter()));
    } catch (const db::DatabaseError& error) {
        // Dropped while the program runs: the change itself goes on unlogged; a failed
        // statement leaves the transaction as it was.
        if (error.code() != noSuchTable)
            throw;
        m_on = false;
    }
}

} // namespace velmora
