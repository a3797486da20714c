#include "ChangeLog.h"

#include "../db/Cp1250.h"
#include "../widgets/Formats.h"

namespace velmora {
namespace {

QString shown(const db::ResultSet& row, const char* field) {
    const int column = row.fieldIndex(QString::fromLatin1(field));
    return column < 0 || row.rowCount() == 0 ? QString() : displayValue(row, 0, column);
}

LotChange lotEvent(const db::ResultSet& lot, const char* event) {
    LotChange change;
    const int id = lot.fieldIndex(QStringLiteral("id"));
    change.lotId = id < 0 || lot.rowCount() == 0 ? 0 : lot.integer(0, id);
    change.lotCode = shown(lot, "PARTIECELA");
    change.season = shown(lot, "ROKS");
    change.field = QString::fromUtf8(event);
    change.title = change.field;
    return change;
}

} // namespace

QString changeLogNotice(ChangeLogState state) {
    switch (state) {
    case ChangeLogState::On:
        break;
    case ChangeLogState::NoTable:
        return QStringLiteral("změny se nezaznamenávají (v databázi chybí tabulka pp_vu_zmeny, "
                              "viz sql/audit.sql)");
    case ChangeLogState::NoRight:
        return QStringLiteral("změny se nezaznamenávají (přihlášení nemá právo zapisovat do "
                              "tabulky pp_vu_zmeny)");
    }
    return {};
}

QString changeLogRefusal(ChangeLogState state) {
    switch (state) {
    case ChangeLogState::On:
        break;
    case ChangeLogState::NoTable:
        return QStringLiteral("Změny se nezaznamenávají: v databázi chybí tabulka pp_vu_zmeny "
                              "(správce ji založí skriptem sql/audit.sql).");
    case ChangeLogState::NoRight:
        return QStringLiteral("Změny se nezaznamenávají: přihlášení k databázi nemá právo číst "
                              "a zapisovat tabulku pp_vu_zmeny (správce mu dá práva SELECT a "
                              "INSERT na ni).");
    }
    return {};
}

std::optional<ChangeLogState> offStateOf(unsigned errorCode) {
    switch (errorCode) {
    case 1146: // no such table
        return ChangeLogState::NoTable;
    case 1142: // command denied on the table
    case 1143: // command denied on a column
        return ChangeLogState::NoRight;
    default:
        return std::nullopt;
    }
}

QString lotRowStatement(qint64 lotId) {
    return QStringLiteral("select * from pp_vu where id = %1 for update").arg(lotId);
}

std::vector<LotChange> changedColumns(const db::ResultSet& before, const db::ResultSet& after,
                                      const FieldTitle& titleOf) {
    std::vector<LotChange> changes;
    if (before.rowCount() != 1 || after.rowCount() != 1)
        return changes;
    const LotChange lot = lotEvent(after, "");
    for (int column = 0; column < after.columnCount(); ++column) {
        const QString field = after.field(column).name;
        const int was = before.fieldIndex(field);
        if (was < 0)
            continue;
        // What the server sent, compared first: most columns are untouched by a save.
        if (before.isNull(0, was) == after.isNull(0, column) &&
            before.raw(0, was) == after.raw(0, column))
            continue;
        const QString old = displayValue(before, 0, was), now = displayValue(after, 0, column);
        if (old == now && before.isNull(0, was) == after.isNull(0, column))
            continue;
        LotChange change = lot;
        change.field = field;
        change.title = titleOf(field);
        change.before = old;
        change.after = now;
        changes.push_back(change);
    }
    return changes;
}

LotChange takenOver(const db::ResultSet& lot) {
    LotChange change = lotEvent(lot, "převzato");
    change.after = change.lotCode;
    return change;
}

LotChange deleted(const db::ResultSet& lot) {
    LotChange change = lotEvent(lot, "smazáno");
    change.before = QStringLiteral("%1; pořadí %2; do velmrora %3 kg; čistého %4 kg; ukončeno %5")
                        .arg(change.lotCode, shown(lot, "PORADI"), shown(lot, "MNOZVU"),
                             shown(lot, "MNOZCI"), shown(lot, "UKONCENO"));
    return change;
}

QString changeLogInsert(const std::vector<LotChange>& changes, const ChangeAuthor& author,
                        const Quote& quote, const ColumnWidth& widthOf) {
    if (changes.empty())
        return {};
    const auto fitted = [&](const char* column, const QString& text) {
        const int width = widthOf ? widthOf(QString::fromLatin1(column)) : 0;
        const QString carried = db::cp1250::withStandIns(text, u'?');
        return quote(width > 0 ? carried.left(width) : carried);
    };
    QString sql = QStringLiteral("insert into pp_vu_zmeny (lot_id, partiecela, roks, sloupec, "
                                 "titulek, stara, nova, cislopc, uzivatel, pocitac, verze, cas) "
                                 "values ");
    const QString by = fitted("cislopc", author.cisloPC) + u',' + fitted("uzivatel", author.user) +
                       u',' + fitted("pocitac", author.computer) + u',' +
                       fitted("verze", author.version);
    for (size_t index = 0; index < changes.size(); ++index) {
        const LotChange& change = changes[index];
        if (index > 0)
            sql += u',';
        sql += u'(' + QString::number(change.lotId) + u',' + fitted("partiecela", change.lotCode) +
               u',' + fitted("roks", change.season) + u',' + fitted("sloupec", change.field) +
               u',' + fitted("titulek", change.title) + u',' + fitted("stara", change.before) +
               u',' + fitted("nova", change.after) + u',' + by + QStringLiteral(",now())");
    }
    return sql;
}

QString changeLogProbe() { return QStringLiteral("select * from pp_vu_zmeny limit 0"); }

QStringList changeHistoryStatement(const QString& where, const QString& order) {
    return {QStringLiteral("select id, cas, partiecela, titulek, stara, nova, cislopc, "
                           "uzivatel, pocitac, verze, sloupec, lot_id from pp_vu_zmeny") +
                where,
            order};
}

QString lotHistoryWhere(qint64 lotId) { return QStringLiteral(" where lot_id = %1").arg(lotId); }

QString dayHistoryWhere(const QDate& day) {
    return QStringLiteral(" where cas >= '%1' and cas < '%2'")
        .arg(day.toString(Qt::ISODate), day.addDays(1).toString(Qt::ISODate));
}

QString historyOrder() { return QStringLiteral("order by cas desc, id desc"); }

} // namespace velmora
