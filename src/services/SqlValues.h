#pragma once
#include <QDate>
#include <QString>

// How values are written into statements, whatever the workstation's number format.
namespace velmora {

// A number with a point as decimal separator, no grouping, at most `maxDecimals`
// decimals and no trailing zeros: 12.50 is "12.5", 12.00 is "12", minus zero is "0".
QString sqlNumber(double value, int maxDecimals);
// 'yyyy-mm-dd' in single quotes.
QString sqlDate(const QDate& date);

} // namespace velmora
