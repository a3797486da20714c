#pragma once
#include <QDate>
#include <QString>
#include <functional>
#include <string_view>

// How values are written into statements, whatever the workstation's number format.
namespace velmora {

// Makes a complete text literal of a value: the connection's quoting routine.
using Quote = std::function<QString(const QString&)>;

// A number with a point as decimal separator, no grouping, at most `maxDecimals`
// decimals and no trailing zeros: 12.50 is "12.5", 12.00 is "12", minus zero is "0".
QString sqlNumber(double value, int maxDecimals);
// A decimal as the server writes it ("1234.50") without its trailing zeros ("1234.5"),
// and without the point when nothing follows it ("12.00" is "12").
std::string_view withoutTrailingZeros(std::string_view serverText);
// A decimal as the server sends it ("-12.5") in ten-thousandths, so that sums stay exact.
qint64 tenThousandths(std::string_view serverText);
// The escape character every LIKE of the program names with " ESCAPE '!'": under
// NO_BACKSLASH_ESCAPES the server has no default one, and '!' needs no escaping in a
// literal in either mode.
constexpr char16_t likeEscapeCharacter = u'!';
// A text to be matched literally inside a LIKE pattern: the escape character and the
// wildcards % and _ are escaped with it. Quote the pattern as any text and follow it
// with likeEscapeClause().
QString likeEscape(const QString& text);
// " ESCAPE '!'"
QString likeEscapeClause();
// 'yyyy-mm-dd' in single quotes.
QString sqlDate(const QDate& date);
// A column's name as a statement names it: a plain name (a letter or "_", then letters,
// digits and "_") as it stands, any other in backticks with a backtick in it doubled, so
// that no name can end the identifier and go on as a statement.
QString sqlIdentifier(const QString& name);

} // namespace velmora
