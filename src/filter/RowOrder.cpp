#include "RowOrder.h"

#include <QRegularExpression>

namespace velmora {

namespace {

struct OrderBy {
    QString field;
    bool descending = false;
};

std::optional<OrderBy> orderOf(const QString& clause) {
    static const QRegularExpression single(
        QStringLiteral("^\\s*order\\s+by\\s+(\\w+)(?:\\s+(asc|desc))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = single.match(clause);
    if (!match.hasMatch())
        return std::nullopt;
    return OrderBy{match.captured(1),
                   match.captured(2).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0};
}

bool orderedByValue(const db::FieldInfo& field) {
    return field.type == db::FieldType::Int32 || field.type == db::FieldType::Date ||
           field.type == db::FieldType::DateTime || field.numeric;
}

template <typename T> int compared(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// -1, 0 or 1 as value a comes before, with or after value b in ascending order. A NULL
// comes first, as the server puts it.
int ascending(const db::ResultSet& a, int aRow, int aColumn, const db::ResultSet& b, int bRow,
              int bColumn) {
    const bool aNull = a.isNull(aRow, aColumn), bNull = b.isNull(bRow, bColumn);
    if (aNull || bNull)
        return int(bNull) - int(aNull);
    switch (a.field(aColumn).type) {
    case db::FieldType::Int32:
        return compared(a.integer(aRow, aColumn), b.integer(bRow, bColumn));
    case db::FieldType::Date:
    case db::FieldType::DateTime:
        // Digits of one width in one layout ("2025-09-01 07:30:00"), the zero date too:
        // their characters order them as their values.
        return compared(a.raw(aRow, aColumn), b.raw(bRow, bColumn));
    case db::FieldType::Other:
        break;
    }
    // Two decimals that read as one double would be one value here: a tie, no place.
    return compared(a.number(aRow, aColumn), b.number(bRow, bColumn));
}

} // namespace

bool isOrderedBy(const QString& order, const QString& field) {
    static const QRegularExpression clause(QStringLiteral("^\\s*order\\s+by\\s+(.*)$"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = clause.match(order);
    if (!match.hasMatch())
        return false;
    for (const QString& term : match.captured(1).split(u',')) {
        const QString name = term.trimmed().section(u' ', 0, 0);
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<int> placeInOrder(const db::ResultSet& rows, const QString& order,
                                const db::ResultSet& fresh, int freshRow) {
    const std::optional<OrderBy> by = orderOf(order);
    if (!by)
        return std::nullopt;
    const int column = rows.fieldIndex(by->field);
    const int freshColumn = fresh.fieldIndex(by->field);
    if (column < 0 || freshColumn < 0 || !orderedByValue(rows.field(column)) ||
        rows.field(column).type != fresh.field(freshColumn).type)
        return std::nullopt;
    std::optional<int> place;
    for (int row = 0; row < rows.rowCount(); ++row) {
        int side = ascending(rows, row, column, fresh, freshRow, freshColumn);
        if (by->descending)
            side = -side;
        if (side == 0)
            return std::nullopt; // a tie
        if (side > 0 && !place)
            place = row; // the first row after it
        else if (side < 0 && place)
            return std::nullopt; // a row before it below one after it
    }
    return place.value_or(rows.rowCount());
}

} // namespace velmora
