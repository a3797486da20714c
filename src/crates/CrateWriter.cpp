#include "CrateWriter.h"

#include "../db/DatabaseError.h"
#include "../services/Messages.h"

namespace velmora {
namespace {

// Why a row cannot be written as it stands; empty when it can.
QString rowProblem(const CrateRow& row) {
    if (!crateQuantity(row.mnozstvi))
        return QStringLiteral("Řádek %1: množství \u201E%2\u201C není číslo v kg; řádek nebyl "
                              "zapsán.")
            .arg(row.number)
            .arg(row.mnozstvi);
    if (!isCrateNumber(row.cislo))
        return QStringLiteral("Řádek %1: \u201E%2\u201C není číslo bedny od 0 do %3; řádek "
                              "nebyl zapsán.")
            .arg(row.number)
            .arg(row.cislo)
            .arg(lastCrateNumber);
    return {};
}

enum class CrateState { Missing, Free, OtherLot };

// Whether the crate is in the stock and, if so, whether it holds another lot's seed.
CrateState crateState(const CrateRow& row, const CrateLot& lot, db::Query& query,
                      const Quote& quote, QString& holder, QString& balance) {
    query.close();
    query.sql() = crateContentStatement(row.cislo, quote);
    const db::ResultSet& crate = query.open();
    const bool found = crate.rowCount() > 0;
    holder = found ? crate.text(0, 0) : QString();
    balance = found ? crate.text(0, 1) : QString();
    const bool holdsSeed = found && crate.number(0, 1) > 0;
    query.close();
    if (!found)
        return CrateState::Missing;
    return holdsSeed && !crateOfLot(holder, lot.pace) ? CrateState::OtherLot : CrateState::Free;
}

void writeRows(const std::vector<CrateRow>& rows, const CrateLot& lot, db::Query& query,
               const Quote& quote, QStringList& written, QStringList& notWritten) {
    for (const CrateRow& row : rows) {
        if (row.dil.isEmpty())
            continue;
        if (const QString problem = rowProblem(row); !problem.isEmpty()) {
            notWritten << problem;
            continue;
        }
        const QString question = QStringLiteral("Řádek %1: Díl=%2, Číslo=%3, Místo=%4, Mn=%5")
                                     .arg(row.number)
                                     .arg(row.dil, row.cislo, row.misto, row.mnozstvi);
        if (!messages().question(question, QStringLiteral("Ukládám:")))
            continue;

        QString holder, balance;
        switch (crateState(row, lot, query, quote, holder, balance)) {
        case CrateState::Missing:
            notWritten << QStringLiteral("Řádek %1: bedna %2 v evidenci beden není; nic nebylo "
                                         "zapsáno.")
                              .arg(row.number)
                              .arg(row.cislo);
            continue;
        case CrateState::OtherLot:
            if (!messages().riskyQuestion(
                    QStringLiteral("Bedna %1 obsahuje %2 kg partie %3. Přepsat ji partií %4?")
                        .arg(row.cislo, balance, holder, lot.pace),
                    QStringLiteral("Ukládám:")))
                continue;
            break;
        case CrateState::Free:
            break;
        }
        query.executeTraced(crateWriteStatement(row, lot, quote));
        written << QString::number(row.number);
    }
}

} // namespace

void writeCrates(const std::vector<CrateRow>& rows, const CrateLot& lot, db::Query& query,
                 const Quote& quote) {
    QStringList notWritten;
    QStringList written;
    try {
        writeRows(rows, lot, query, quote, written, notWritten);
    } catch (const db::ConnectionLost& lost) {
        // Each row is one statement: those before the loss are written, the rest are not
        // and stay on the sheet for the next "Zapsat".
        QString note =
            QStringLiteral("\n\n") +
            (written.isEmpty()
                 ? QStringLiteral("Nebyl zapsán žádný řádek.")
                 : QStringLiteral("Zapsány řádky: %1.").arg(written.join(QStringLiteral(", ")))) +
            QStringLiteral(" Ostatní řádky zůstávají na listu; po obnovení spojení "
                           "je zapište znovu.");
        if (!notWritten.isEmpty())
            note += QStringLiteral("\n\n") + notWritten.join(u'\n');
        throw lost.withNote(note);
    }
    QString done = QStringLiteral("Zpracování dokončeno.");
    if (!notWritten.isEmpty())
        done += QStringLiteral("\n\n") + notWritten.join(u'\n');
    messages().information(done);
}

} // namespace velmora
