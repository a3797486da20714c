#include "CrateWriter.h"

#include "../db/DatabaseError.h"
#include "../services/Error.h"
#include "../services/Messages.h"
#include "../widgets/Formats.h"
#include "CrateChecks.h"

namespace velmora {
namespace {

// Why a row cannot be written as it stands; empty when it can.
QString rowProblem(const CrateRow& row) {
    if (!isPartNumber(row.dil))
        return QStringLiteral("Řádek %1: díl \u201E%2\u201C není jedno- ani dvoumístné číslo; "
                              "řádek nebyl zapsán.")
            .arg(row.number)
            .arg(row.dil);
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

// The earlier row of the sheet that already names the row's crate, if any: a row that
// is processed (its part number given and its own texts sound).
const CrateRow* earlierRowOfCrate(const std::vector<CrateRow>& rows, const CrateRow& row) {
    for (const CrateRow& earlier : rows) {
        if (earlier.number >= row.number)
            break;
        if (!earlier.dil.isEmpty() && rowProblem(earlier).isEmpty() &&
            earlier.cislo.toInt() == row.cislo.toInt())
            return &earlier;
    }
    return nullptr;
}

// A stored or typed amount of kg ("1234.50", "12.5"), exactly, in ten-thousandths.
qint64 amountOf(const QString& amount) { return tenThousandths(amount.toLatin1().toStdString()); }

// The same as the workstation writes numbers ("1 234,5").
QString kg(const QString& amount) { return displayAmount(amountOf(amount)); }

struct CrateContent {
    bool found = false;
    QString holder;  // the lot code the crate holds
    QString balance; // ZUSTATEK as the server writes it
};

CrateContent crateContent(const CrateRow& row, db::Query& query, const Quote& quote) {
    query.close();
    query.sql() = crateContentStatement(row.cislo, quote);
    const db::ResultSet& crate = query.open();
    CrateContent content;
    content.found = crate.rowCount() > 0;
    if (content.found) {
        content.holder = crate.text(0, 0);
        content.balance = crate.text(0, 1);
    }
    query.close();
    return content;
}

// What the user is asked before the crate's stored seed is overwritten; empty when the
// crate holds nothing the write would lose: another lot's seed, or this lot's with a
// balance other than the one written (stock moved since, or the crate is on the sheet
// twice).
QString overwriteQuestion(const CrateRow& row, const CrateLot& lot, const CrateContent& crate) {
    const qint64 stored = amountOf(crate.balance);
    if (!crateOfLot(crate.holder, lot.pace))
        return stored > 0 ? QStringLiteral("Bedna %1 obsahuje %2 kg partie %3. Přepsat ji "
                                           "partií %4?")
                                .arg(row.cislo, kg(crate.balance), crate.holder, lot.pace)
                          : QString();
    const QString written = crateQuantity(row.mnozstvi).value_or(QString());
    if (stored == amountOf(written))
        return {};
    return QStringLiteral("Bedna %1 partie %2 má zůstatek %3 kg; zápis ho přepíše na %4 kg. "
                          "Přepsat ji?")
        .arg(row.cislo, crate.holder, kg(crate.balance), kg(written.isEmpty() ? "0" : written));
}

// How far a write got: the rows written, the rows refused with their reasons, and the
// row being processed when a command failed.
struct WriteProgress {
    QStringList written;
    QStringList notWritten;
    int current = 0;
    bool sent = false; // the current row's write went to the server
};

void writeRows(std::vector<CrateRow>& rows, const CrateLot& lot, db::Query& query,
               const Quote& quote, WriteProgress& progress) {
    QStringList& written = progress.written;
    QStringList& notWritten = progress.notWritten;
    for (CrateRow& row : rows) {
        if (row.dil.isEmpty())
            continue;
        progress.current = row.number;
        progress.sent = false;
        if (const QString problem = rowProblem(row); !problem.isEmpty()) {
            notWritten << problem;
            continue;
        }
        if (const CrateRow* earlier = earlierRowOfCrate(rows, row)) {
            notWritten << QStringLiteral("Řádek %1: bedna %2 je už na řádku %3; řádek nebyl "
                                         "zapsán.")
                              .arg(row.number)
                              .arg(row.cislo)
                              .arg(earlier->number);
            continue;
        }
        // The place as the field check sees it now: it may have been taken meanwhile, or
        // never checked (kept from an earlier opening, or left towards "Zpět").
        const PlaceCheck place = checkPlace(row.misto, query, quote, row.cislo.toInt());
        row.misto = place.shown;
        if (!place.refusal.isEmpty()) {
            QString reason = place.refusal;
            if (reason.endsWith(u'.'))
                reason.chop(1);
            notWritten
                << QStringLiteral("Řádek %1: %2; řádek nebyl zapsán.").arg(row.number).arg(reason);
            continue;
        }
        const QString question = QStringLiteral("Řádek %1: Díl=%2, Číslo=%3, Místo=%4, Mn=%5")
                                     .arg(row.number)
                                     .arg(row.dil, row.cislo, row.misto, row.mnozstvi);
        if (!messages().question(question, QStringLiteral("Ukládám:")))
            continue;

        const CrateContent crate = crateContent(row, query, quote);
        if (!crate.found) {
            notWritten << QStringLiteral("Řádek %1: bedna %2 v evidenci beden není; nic nebylo "
                                         "zapsáno.")
                              .arg(row.number)
                              .arg(row.cislo);
            continue;
        }
        if (const QString overwrite = overwriteQuestion(row, lot, crate);
            !overwrite.isEmpty() &&
            !messages().riskyQuestion(overwrite, QStringLiteral("Ukládám:")))
            continue;
        progress.sent = true;
        query.executeTraced(crateWriteStatement(row, lot, quote));
        written << QString::number(row.number);
    }
    progress.current = 0;
}

// "Zapsány řádky: 1, 3." or that none was.
QString writtenRows(const QStringList& written) {
    return written.isEmpty()
               ? QStringLiteral("Nebyl zapsán žádný řádek.")
               : QStringLiteral("Zapsány řádky: %1.").arg(written.join(QStringLiteral(", ")));
}

// What the user reads when a row's command failed with `cause`: the rows written before
// it, the failed row and the rows after it that were not processed, and the rows refused
// before it; `details` (the server's own words) last.
QString partialWriteMessage(const std::vector<CrateRow>& rows, const WriteProgress& progress,
                            const QString& cause, const QString& details) {
    QStringList left;
    for (const CrateRow& row : rows)
        if (row.number >= progress.current && !row.dil.isEmpty())
            left << QString::number(row.number);
    QString text = QStringLiteral("Řádek %1 nebyl zapsán. %2\n\n%3 ")
                       .arg(progress.current)
                       .arg(cause, writtenRows(progress.written));
    text += left.size() == 1
                ? QStringLiteral("Řádek %1 nebyl zapsán a zůstává na listu; zapište ho znovu.")
                      .arg(left[0])
                : QStringLiteral("Řádky %1 nebyly zapsány a zůstávají na listu; zapište je "
                                 "znovu.")
                      .arg(left.join(QStringLiteral(", ")));
    if (!progress.notWritten.isEmpty())
        text += QStringLiteral("\n\n") + progress.notWritten.join(u'\n');
    if (!details.isEmpty())
        text += QStringLiteral("\n\n") + details;
    return text;
}

} // namespace

void writeCrates(std::vector<CrateRow>& rows, const CrateLot& lot, db::Query& query,
                 const Quote& quote) {
    WriteProgress progress;
    if (lot.pace.isEmpty())
        throw Error(QStringLiteral("Partie nemá kód: bedny k ní nelze zapsat."));
    // Each row is one statement: the rows before a failure are written, the rest are not
    // and stay on the sheet for the next "Zapsat". The user reads which are which, never
    // the "nic nebylo uloženo" of a failed statement alone.
    try {
        writeRows(rows, lot, query, quote, progress);
    } catch (const db::ConnectionLost& lost) {
        QString note = QStringLiteral("\n\n") + writtenRows(progress.written);
        // The server may have written the row and lost only its answer. Writing it again
        // sets the same content, so the user may safely do so.
        if (progress.sent)
            note += QStringLiteral(" Řádek %1 se zapisoval, když se spojení přerušilo: není "
                                   "jisté, zda byl zapsán; zapsat ho znovu je bezpečné.")
                        .arg(progress.current);
        note += QStringLiteral(" Ostatní řádky zůstávají na listu; po obnovení spojení je "
                               "zapište znovu.");
        if (!progress.notWritten.isEmpty())
            note += QStringLiteral("\n\n") + progress.notWritten.join(u'\n');
        throw lost.withNote(note);
    } catch (const db::DatabaseError& error) {
        throw db::DatabaseError(
            partialWriteMessage(
                rows, progress, db::databaseErrorCause(error.code(), error.reason()),
                db::databaseErrorDetails(error.code(), error.reason(), error.server())),
            error.code(), error.reason(), error.server());
    } catch (const Error& error) {
        throw Error(partialWriteMessage(rows, progress, error.message(), {}));
    }
    QString done = QStringLiteral("Zpracování dokončeno.");
    if (!progress.notWritten.isEmpty())
        done += QStringLiteral("\n\n") + progress.notWritten.join(u'\n');
    messages().information(done);
}

} // namespace velmora
