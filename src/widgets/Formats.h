#pragma once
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

} // namespace velmora
