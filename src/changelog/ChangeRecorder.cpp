#include "ChangeRecorder.h"

namespace velmora {

ChangeLogState ChangeRecorder::state() {
    if (!m_state) {
        try {
            m_columns = m_connection.query(changeLogProbe());
            setState(ChangeLogState::On);
        } catch (const db::DatabaseError& error) {
            if (!turnsOff(error))
                throw;
        }
    }
    return *m_state;
}

bool ChangeRecorder::turnsOff(const db::DatabaseError& error) {
    const std::optional<ChangeLogState> off = offStateOf(error.code());
    if (off)
        setState(*off);
    return off.has_value();
}

void ChangeRecorder::setState(ChangeLogState state) {
    m_state = state;
    // Changes this workstation cannot log are logged by the server's triggers, where the
    // database has them, as made outside the program: the others still follow them.
    m_connection.setOwnChangesLogged(state == ChangeLogState::On);
    if (m_listener)
        m_listener(state);
}

ColumnWidth ChangeRecorder::widthOf() const {
    return [this](const QString& column) {
        const int index = m_columns.fieldIndex(column);
        return index < 0 ? 0 : m_columns.field(index).width;
    };
}

QString ChangeRecorder::insertOf(const std::vector<LotChange>& changes) const {
    // A table of an earlier sql/audit.sql has no UTC time: its rows keep the server's.
    const bool withUtc = m_columns.fieldIndex(QStringLiteral("cas_utc")) >= 0;
    return changeLogInsert(changes, m_author, m_connection.quoter(), widthOf(), withUtc);
}

ChangeAuthor ChangeRecorder::loggedAuthor() const {
    return velmora::loggedAuthor(m_author, widthOf());
}

db::ResultSet ChangeRecorder::readLot(qint64 lotId) {
    return isOn() ? m_connection.query(lotRowStatement(lotId), db::Resend::Never) : db::ResultSet();
}

db::ResultSet ChangeRecorder::readLots(const QString& lotCode) {
    return isOn() ? m_connection.query(lotsOfCodeStatement(lotCode, m_connection.quoter()),
                                       db::Resend::Never)
                  : db::ResultSet();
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
        whole.commit(insertOf(changes));
    } catch (const db::DatabaseError& error) {
        if (!turnsOff(error))
            throw;
        // The insert stopped the commit's round trip before COMMIT: the change is still
        // whole in the open transaction and goes on unlogged.
        whole.commit();
    }
    return after;
}

void ChangeRecorder::record(const std::vector<LotChange>& changes) {
    if (changes.empty() || !isOn())
        return;
    try {
        m_connection.execute(insertOf(changes));
    } catch (const db::DatabaseError& error) {
        // A failed statement leaves the transaction as it was: the change itself goes on
        // unlogged.
        if (!turnsOff(error))
            throw;
    }
}

} // namespace velmora
