#pragma once
#include "../db/ResultSet.h"

#include <QDate>
#include <QString>
#include <string_view>

namespace velmora {

// The workstation's short date format, always with a four-digit year.
QString shortDateFormat();
QString displayDate(const QDate& date);
// A decimal number as the server sends it ("1234.50"), shown the way the workstation
// writes numbers: its decimal separator, no trailing zeros.
QString displayDecimal(std::string_view serverText);
// A value of a list as grids and reports show it; a NULL is the empty text.
QString displayValue(const db::ResultSet& rows, int record, int column);
// Whether displayValue shows a field's values as the server sends them (texts, whole
// numbers), so that its decoded bytes are what the user sees.
bool shownAsReceived(const db::FieldInfo& field);
// The same, a number with its thousands grouped as totals show them ("1 800,5").
QString displayGroupedValue(const db::ResultSet& rows, int record, int column);
// An exact amount in ten-thousandths as a total shows it: grouped digits, the
// workstation's separators, at most two decimals and no trailing zeros ("1 234 567,5").
QString displayAmount(qint64 tenThousandths);

} // namespace velmora
