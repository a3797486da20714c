#include "ListStatements.h"

#include "../services/Error.h"

namespace velmora {

QString registerWhere(const QString& season, const QString& filtrSQL1) {
    return QStringLiteral(" where ROKS = ") + season + filtrSQL1;
}

QStringList registerStatement(const QString& where, const QString& order) {
    return {QStringLiteral("select * from pp_vu "), where, order};
}

QStringList registerDesignedStatement() { return {QStringLiteral("select * from pp_vu")}; }

QString registerSequenceOrder() { return QStringLiteral("order by PORADI"); }

QString ppWhere(const QDate& from, const QDate& to, const std::optional<QString>& onlyNewIn,
                const QString& filtrSQL1, const Quote& quote) {
    const QString onlyNew =
        onlyNewIn ? QStringLiteral(" and not exists (select 1 from pp_vu where pp_vu.ROKS=") +
                        quote(*onlyNewIn) +
                        QStringLiteral(" and pp_vu.PODNIK=pp.PODNIK and pp_vu.PARTIE=pp.PARTIE)")
                  : QString();
    return QStringLiteral(" where den>=") + sqlDate(from) + QStringLiteral(" and den<=") +
           sqlDate(to) + onlyNew + filtrSQL1;
}

QStringList ppStatement(const QString& where) {
    return {QStringLiteral("SELECT PODNIK,PARTIE,ICO,NAZEVPODNI,SIDLO,KODPAR,"),
            QStringLiteral(" DRUH,ODRUDA,STUPEN,NAZ_DRU,NAZ_ODRU,NAZEVOSIVA,"),
            QStringLiteral(" sum(HMOTNOSTPP) AS HMOTNOSTPP, MAX(sloupartie) AS SLOUPARTIE, "
                           "concat(PODNIK,PARTIE) as id  FROM pp"),
            where,
            QStringLiteral("GROUP BY PODNIK,PARTIE"),
            QStringLiteral("ORDER BY PODNIK,PARTIE")};
}

QString ppSessionSetup() {
    return QStringLiteral("SET SESSION tmp_table_size = 67108864, max_heap_table_size = 67108864");
}

const char* const filterOperators[6] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};

QString operatorCaption(const QString& znak) {
    return u' ' + znak.trimmed().leftJustified(2) + u' ';
}

FilterStep withCondition(const ListState& state, const QString& field, const QString& title,
                         const FilterCell& cell, const Quote& quote) {
    using Kind = FilterCell::Kind;
    const QString znak = state.znakSQL1;
    const QString column = sqlIdentifier(field);
    const bool first = state.filtrSQL1.isEmpty();
    QString condition, shown;
    if (cell.isNull) {
        // An empty cell matches empty cells: "is null", never 0, '' or a day-zero date.
        if (znak.trimmed() == QLatin1String("="))
            condition = column + QStringLiteral(" is null");
        else if (znak.trimmed() == QLatin1String("<>"))
            condition = column + QStringLiteral(" is not null");
        else
            throw Error(QStringLiteral("Prázdnou hodnotu ve sloupci \u201E%1\u201C nelze "
                                       "porovnávat operátorem %2; filtr se nezměnil.")
                            .arg(title, znak.trimmed()));
        shown = QStringLiteral("(prázdné)");
    } else {
        switch (cell.kind) {
        case Kind::Integer:
        case Kind::Decimal:
            // Numbers are numbers: '12,5' would be read by the server as 12.
            condition = column + znak + cell.sqlText;
            shown = cell.kind == Kind::Integer ? cell.sqlText : cell.shown;
            break;
        case Kind::Date:
        case Kind::DateTime:
            condition = column + znak + quote(cell.sqlText);
            shown = first ? cell.shown : cell.sqlText;
            break;
        case Kind::Text:
            condition = column + znak + quote(cell.sqlText);
            shown = cell.shown;
            break;
        }
    }
    const QString readable = title + znak + shown;
    if (first)
        return {QStringLiteral(" and ") + condition, readable};
    return {state.filtrSQL1 + QStringLiteral(" AND ") + condition,
            state.textFiltr + QStringLiteral(", ") + readable};
}

QString sortClause(const QString& field, bool descending) {
    return QStringLiteral("order by ") + sqlIdentifier(field) +
           (descending ? QStringLiteral(" DESC") : QString());
}

} // namespace velmora
