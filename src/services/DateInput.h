#pragma once
#include <QDate>
#include <QString>

namespace velmora {

// Reads a date the way people type it into a date field: in the order of the
// workstation's short date format (day, month, year under Czech), with any of
// ". / -" between the parts, and also as "yyyy-mm-dd".
//  - "d.M.yyyy" as typed; "d.M.yy" in the century that puts the date within 50 years
//    of `today` (so "1.3.25" is 2025 and not 1925); "d.M." or "d.M" is in today's year.
// An empty text, or one that is no date, gives an invalid date.
QDate readTypedDate(const QString& text, const QDate& today = QDate::currentDate());

// The year of a two-digit year: the one nearest to `today`'s year, at most 50 years away.
int expandTwoDigitYear(int twoDigits, const QDate& today);

} // namespace velmora
