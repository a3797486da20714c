#pragma once
#include "../db/ResultSet.h"

#include <QString>
#include <optional>

namespace velmora {

// Where a row read with a list's own statement goes among the list's rows, as the server
// orders them by `order` (the list's ORDER BY clause, "order by FIELD" or "order by FIELD
// DESC"): the list row it goes before, or the row count for the end.
//
// Only where that place is certain: the field is a number, a date or a time, which the
// server orders by value as the program does (a text goes by the server's collation), and
// no row of the list has the same value (rows of one value come in the server's own order,
// which the statement does not fix). None as well for any other clause, and where the rows
// around the place are not in order themselves (a value changed in place since).
std::optional<int> placeInOrder(const db::ResultSet& rows, const QString& order,
                                const db::ResultSet& fresh, int freshRow);

// Whether a list's ORDER BY clause names `field` (without regard to case): a change of that
// field can move a row among the others.
bool isOrderedBy(const QString& order, const QString& field);

} // namespace velmora
