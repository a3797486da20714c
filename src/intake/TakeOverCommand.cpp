#include "TakeOverCommand.h"

#include "../changelog/ChangeRecorder.h"
#include "../db/DatabaseError.h"
#include "../db/DeadlockRetry.h"
#include "../db/Query.h"
#include "../db/SequenceTurn.h"
#include "../db/Transaction.h"
#include "../services/Error.h"

namespace velmora {

TakeOverResult TakeOverCommand::run(const PpLot& lot, const QString& season,
                                    const EarlierSettled& told) {
    // Checked before anything is written, so a bad list never leaves a half-taken lot.
    if (!lot.podnik.isEmpty() && hasApplicationList(lot.slouPartie) &&
        !isValidApplicationList(lot.slouPartie))
        throw Error(
            QStringLiteral("Seznam přihlášek partie \u201E%1\u201C není platný: čekám čísla "
                           "oddělená čárkami. Partie nebyla převzata.")
                .arg(lot.slouPartie));
    const QString code = wholeLotCode(lot);
    if (m_check.unsettled()) {
        const QString earlier = m_check.unsettled()->lotCode;
        const bool taken = m_check.settle(); // while the server is away, no take-over at all
        if (taken && earlier == code)
            return {TakeOverOutcome::TakenBefore, code};
        if (told)
            told({earlier, taken});
    }
    bool answered = true;
    // A take-over refused for a conflict (on a cluster, another node's change of the season
    // committed first) runs again from its first read: the end of the sequence is read anew.
    db::retryDeadlocks([&] { answered = insert(lot, season); }, db::sequenceAttempts);
    if (answered)
        return {TakeOverOutcome::Taken, code};
    bool taken = false;
    try {
        taken = m_check.settle();
    } catch (const db::ConnectionLost& lost) {
        throw lost.withNote(QStringLiteral("\n\nServer nepotvrdil převzetí partie %1, takže není "
                                           "jisté, zda převzata byla. Program to zjistí při "
                                           "příštím \u201EPřevzít\u201C, až server odpoví.")
                                .arg(code));
    }
    if (!taken)
        throw Error(QStringLiteral("Spojení s databází se přerušilo při převzetí; partie %1 "
                                   "převzata nebyla. Zkuste to prosím znovu.")
                        .arg(code));
    return {TakeOverOutcome::TakenAnswerLost, code};
}

bool TakeOverCommand::insert(const PpLot& lot, const QString& season) {
    const Quote quote = m_connection.quoter();
    const QString code = wholeLotCode(lot);
    db::Query statements(m_connection);
    // Two take-overs at once must not read the same highest position, and a lot is taken
    // over whole or not at all (a connection lost between the statements).
    db::Transaction whole(m_connection);
    const db::SequenceTurn turn(m_connection, season);
    statements.executeTraced(takeOverInsert(lot, season, quote));
    const qint64 lotId = m_connection.query(insertedIdStatement(), db::Resend::Never).integer(0, 0);
    const bool logged = m_changes && m_changes->isOn();
    std::vector<LotChange> changes;
    if (logged)
        changes.push_back(takenOver(m_changes->readLot(lotId)));
    if (!lot.podnik.isEmpty()) {
        // The update sets every lot of the code, one taken over earlier too: each is logged.
        const db::ResultSet before = logged ? m_changes->readLots(code) : db::ResultSet();
        statements.executeTraced(takeOverUpdate(lot, quote));
        if (logged) {
            const std::vector<LotChange> updated = changedLots(before, m_changes->readLots(code));
            changes.insert(changes.end(), updated.begin(), updated.end());
        }
    }
    if (logged)
        m_changes->record(changes);
    // The COMMIT may have been carried out when its answer is lost: until the server says
    // whether the lot is there, another take-over must not add it again.
    m_check.sent({lotId, season, code});
    try {
        whole.commit();
    } catch (const db::ConnectionLost&) {
        m_check.answerLost();
        return false;
    } catch (...) {
        m_check.forget(); // the server answered: not committed
        throw;
    }
    m_check.forget();
    return true;
}

} // namespace velmora
