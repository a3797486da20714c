#include "ChangeLog.h"

#include "../db/Cp1250.h"
#include "../widgets/Formats.h"

#include <QRegularExpression>

namespace velmora {
namespace {

// The server's text of a value; NULL stays NULL.
std::optional<QString> serverText(const db::ResultSet& rows, int row, int column) {
    if (rows.isNull(row, column))
        return std::nullopt;
    return rows.text(row, column);
}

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
    if (before.rowCount() != 1 || after.rowCount() != 1)
        return {};
    return changedColumns(before, 0, after, 0, titleOf);
}

std::vector<LotChange> changedColumns(const db::ResultSet& before, int beforeRow,
                                      const db::ResultSet& after, int afterRow,
                                      const FieldTitle& titleOf) {
    std::vector<LotChange> changes;
    LotChange lot;
    const int id = after.fieldIndex(QStringLiteral("id"));
    lot.lotId = id < 0 ? 0 : after.integer(afterRow, id);
    for (const char* name : {"PARTIECELA", "ROKS"}) {
        const int column = after.fieldIndex(QString::fromLatin1(name));
        const QString value = column < 0 ? QString() : displayValue(after, afterRow, column);
        (name[0] == 'P' ? lot.lotCode : lot.season) = value;
    }
    for (int column = 0; column < after.columnCount(); ++column) {
        const QString field = after.field(column).name;
        const int was = before.fieldIndex(field);
        if (was < 0)
            continue;
        if (before.isNull(beforeRow, was) == after.isNull(afterRow, column) &&
            before.raw(beforeRow, was) == after.raw(afterRow, column))
            continue;
        LotChange change = lot;
        change.field = field;
        change.title = titleOf(field);
        change.before = serverText(before, beforeRow, was);
        change.after = serverText(after, afterRow, column);
        changes.push_back(change);
    }
    return changes;
}

std::vector<LotChange> changedLots(const db::ResultSet& before, const db::ResultSet& after,
                                   const FieldTitle& titleOf) {
    std::vector<LotChange> changes;
    const int idBefore = before.fieldIndex(QStringLiteral("id"));
    const int idAfter = after.fieldIndex(QStringLiteral("id"));
    if (idBefore < 0 || idAfter < 0)
        return changes;
    for (int row = 0; row < after.rowCount(); ++row)
        for (int was = 0; was < before.rowCount(); ++was)
            if (before.integer(was, idBefore) == after.integer(row, idAfter)) {
                const std::vector<LotChange> lot = changedColumns(before, was, after, row, titleOf);
                changes.insert(changes.end(), lot.begin(), lot.end());
            }
    return changes;
}

std::vector<LotChange> changedLots(const db::ResultSet& before, const db::ResultSet& after) {
    return changedLots(before, after, [](const QString& field) { return field; });
}

QString lotsOfCodeStatement(const QString& lotCode, const Quote& quote) {
    return QStringLiteral("select * from pp_vu where PARTIECELA = %1 order by id for update")
        .arg(quote(lotCode));
}

QString shownLoggedValue(const QString& stored, const db::FieldInfo* field) {
    if (!field)
        return stored;
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    static const QRegularExpression decimal(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    switch (field->type) {
    case db::FieldType::Date:
    case db::FieldType::DateTime: {
        const bool withTime = field->type == db::FieldType::DateTime;
        if (!(withTime ? dateTime : date).match(stored).hasMatch())
            return stored; // logged as an earlier version's workstation showed it
        const QDateTime value =
            QDateTime::fromString(stored, withTime ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                   : QStringLiteral("yyyy-MM-dd"));
        if (!value.isValid()) // the zero date, or one with a zero part
            return stored.startsWith(QLatin1String("0000-00-00"))
                       ? QStringLiteral("00.00.0000") + stored.mid(10)
                       : stored;
        return displayDate(value.date()) +
               (withTime ? value.toString(QStringLiteral(" HH:mm:ss")) : QString());
    }
    case db::FieldType::Int32:
        return stored;
    case db::FieldType::Other:
        break;
    }
    if (field->numeric && decimal.match(stored).hasMatch())
        return displayDecimal(stored.toLatin1().toStdString());
    return stored;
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

QString fittedText(const QString& text, const char* column, const ColumnWidth& widthOf) {
    const int width = widthOf ? widthOf(QString::fromLatin1(column)) : 0;
    const QString carried = db::cp1250::withStandIns(text, u'?');
    return width > 0 ? carried.left(width) : carried;
}

ChangeAuthor loggedAuthor(const ChangeAuthor& author, const ColumnWidth& widthOf) {
    return {fittedText(author.cisloPC, "cislopc", widthOf),
            fittedText(author.user, "uzivatel", widthOf),
            fittedText(author.computer, "pocitac", widthOf),
            fittedText(author.version, "verze", widthOf)};
}

QString changeLogInsert(const std::vector<LotChange>& changes, const ChangeAuthor& author,
                        const Quote& quote, const ColumnWidth& widthOf, bool withUtc) {
    if (changes.empty())
        return {};
    const auto fitted = [&](const char* column, const std::optional<QString>& text) {
        return text ? quote(fittedText(*text, column, widthOf)) : QStringLiteral("NULL");
    };
    QString sql = QStringLiteral("insert into pp_vu_zmeny (lot_id, partiecela, roks, sloupec, "
                                 "titulek, stara, nova, cislopc, uzivatel, pocitac, verze, cas") +
                  (withUtc ? QStringLiteral(", cas_utc) values ") : QStringLiteral(") values "));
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
               u',' + fitted("nova", change.after) + u',' + by +
               (withUtc ? QStringLiteral(",now(),utc_timestamp())") : QStringLiteral(",now())"));
    }
    return sql;
}

QString changeLogProbe() { return QStringLiteral("select * from pp_vu_zmeny limit 0"); }

QString registerColumnsStatement() { return QStringLiteral("select * from pp_vu limit 0"); }

QString historyTimeColumn(bool withUtc) {
    return withUtc ? QStringLiteral("cas_utc") : QStringLiteral("cas");
}

QStringList changeHistoryStatement(const QString& timeColumn, const QString& where,
                                   const QString& order) {
    return {QStringLiteral("select id, %1, partiecela, titulek, stara, nova, cislopc, "
                           "uzivatel, pocitac, verze, sloupec, lot_id from pp_vu_zmeny")
                    .arg(timeColumn) +
                where,
            order};
}

QString lotHistoryWhere(qint64 lotId, const QString& lotCode, const Quote& quote) {
    if (lotCode.isEmpty())
        return QStringLiteral(" where lot_id = %1").arg(lotId);
    return QStringLiteral(" where (lot_id = %1 or partiecela = %2)").arg(lotId).arg(quote(lotCode));
}

QString codeHistoryWhere(const QString& lotCode, const Quote& quote) {
    return QStringLiteral(" where partiecela = %1").arg(quote(lotCode));
}

QString dayHistoryWhere(const QString& timeColumn, const QDate& day) {
    const auto bound = [&timeColumn](const QDate& date) {
        const QDateTime midnight = date.startOfDay();
        return (timeColumn == QLatin1String("cas_utc") ? midnight.toUTC() : midnight)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    return QStringLiteral(" where %1 >= '%2' and %1 < '%3'")
        .arg(timeColumn, bound(day), bound(day.addDays(1)));
}

QString historyOrder(const QString& timeColumn) {
    return QStringLiteral("order by %1 desc, id desc").arg(timeColumn);
}

} // namespace velmora
