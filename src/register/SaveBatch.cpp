#include "SaveBatch.h"

#include "../services/Error.h"
#include "../services/SqlValues.h"
#include "EditableColumns.h"

#include <cmath>

namespace velmora {
namespace {

// The yield figures follow the clean quantity only for finished lots with a divisor.
QStringList recomputation(const QString& id) {
    return {QStringLiteral("UPDATE pp_vu SET PR=100*MNOZCI/SUMAPP"),
            QStringLiteral(" where id = ") + id +
                QStringLiteral(" and not ISNULL(UKONCENO) and SUMAPP>0;"),
            QStringLiteral("UPDATE pp_vu SET VYNOS=MNOZCI/UZN_PLOCH"),
            QStringLiteral(" where id = ") + id +
                QStringLiteral(" and not ISNULL(UKONCENO) and UZN_PLOCH>0;")};
}

// A lot whose finish date is cleared is in progress again: its yields, computed when it
// was finished, no longer hold, and it shows none, as a lot that was never finished.
QStringList unfinishing(const QString& id) {
    return {QStringLiteral("UPDATE pp_vu SET PR=0, VYNOS=0"),
            QStringLiteral(" where id = ") + id + QStringLiteral(" and ISNULL(UKONCENO);")};
}

// Moving a lot shifts the lots between its old and new place by one, season-wide.
QStringList resequencing(const QString& season, qint64 oldPlace, qint64 newPlace) {
    const QString from = QString::number(oldPlace), to = QString::number(newPlace);
    if (oldPlace < newPlace)
        return {QStringLiteral("UPDATE pp_vu SET PORADI=PORADI-1"),
                QStringLiteral(" where ROKS = ") + season,
                QStringLiteral(" and PORADI<=") + to + QStringLiteral(" and PORADI>") + from +
                    u';'};
    if (oldPlace > newPlace)
        return {QStringLiteral("UPDATE pp_vu SET PORADI=PORADI+1"),
                QStringLiteral(" where ROKS = ") + season,
                QStringLiteral(" and PORADI>=") + to + QStringLiteral(" and PORADI<") + from +
                    u';'};
    return {};
}

QString noteText(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

qint64 currentPoradi(db::Connection& connection, const QString& id) {
    // Locked: a deletion of the lot that another workstation has not committed yet is
    // waited for, and the move refused whole once it is, before anything is shifted.
    const db::ResultSet lot = connection.query(
        QStringLiteral("select PORADI from pp_vu where id = ") + id + QStringLiteral(" for update"),
        db::Resend::Never);
    if (lot.rowCount() == 0)
        throw Error(QStringLiteral("Partie už v registru není (smazala ji jiná pracovní "
                                   "stanice); nic nebylo uloženo."));
    return lot.integer(0, 0);
}

QStringList saveBatch(const CellSave& save, const std::function<QString(const QString&)>& quote) {
    const EditableColumn* column = editableColumn(save.field);
    if (!column)
        return {};
    const CellValue& value = save.value;
    const QString set = QStringLiteral("UPDATE pp_vu SET ") + save.field + u'=';
    const QString where = QStringLiteral(" where id = ") + save.id + u';';
    const qint64 whole = qint64(std::trunc(value.number));

    QStringList batch;
    switch (column->editor) {
    case CellEditorKind::WholeNumber:
        if (save.field == QLatin1String("PORADI"))
            batch << resequencing(save.season, save.oldPoradi, whole);
        batch << set + QString::number(whole) << where;
        break;
    case CellEditorKind::TwoDecimals:
        if (save.field == QLatin1String("ODHADPR")) {
            // The literal 0 in front is the shared database's habit: 012.5 reads as 12.5.
            batch << QStringLiteral("UPDATE pp_vu SET ODHADPR=0") +
                         (value.number != 0 ? sqlNumber(value.number, 2) : QString())
                  << QStringLiteral(" ,ODHADVU=MNOZVU*ODHADPR/100") << where;
        } else {
            batch << set + sqlNumber(value.number, 2) << where;
        }
        break;
    case CellEditorKind::Date:
        // An emptied date field clears the date: a day-zero date would mark the lot
        // finished on 30 December 1899 and compute its yields from that.
        batch << set + (value.date.isValid() ? sqlDate(value.date) : QStringLiteral("NULL"))
              << where;
        break;
    case CellEditorKind::ShortText:
        batch << set + quote(value.text) << where;
        break;
    case CellEditorKind::Note:
        batch << set + quote(noteText(value.lines)) << where;
        break;
    }
    if (save.field == QLatin1String("MNOZCI") || save.field == QLatin1String("UKONCENO"))
        batch << recomputation(save.id);
    if (save.field == QLatin1String("UKONCENO") && !value.date.isValid())
        batch << unfinishing(save.id);
    return batch;
}

} // namespace velmora
