/*
 * Renders numbers, dates, LIKE patterns and column names as statement text and reads the server's
 * decimals back, the same on any workstation locale; a LIKE pattern takes likeEscape on its text,
 * then the connection's quoting, then likeEscapeClause.
 */
#include "SqlValues.h"

#include "XProcs.h"

#include <QRegularExpression>

namespace velmora {

QString sqlNumber(double value, int maxDecimals) {
    // The 'f' format ignores the locale, so the separator is always a point: sqlNumber(12.5, 3)
    // prints "12.500" and trims to "12.5", while trimming only after a point keeps "100" whole.
    QString text = QString::number(value, 'f', maxDecimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // -0.001 at two decimals prints "-0.00", which trims to "-0".
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

std::string_view withoutTrailingZeros(std::string_view text) {
    if (text.find('.') == std::string_view::npos)
        return text;
    while (!text.empty() && text.back() == '0')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    return text;
}

qint64 tenThousandths(std::string_view text) {
    qint64 whole = 0, fraction = 0;
    int fractionDigits = 0;
    bool negative = false, inFraction = false;
    // Example "-12.5": whole is 12, fraction is 5 from one digit and is padded to 5000, giving
    // -125000; digits past the fourth decimal are dropped, not rounded.
    for (const char c : text) {
        if (c == '-')
            negative = true;
        else if (c == '.')
            inFraction = true;
        else if (c >= '0' && c <= '9' && !inFraction)
            whole = whole * 10 + (c - '0');
        else if (c >= '0' && c <= '9' && fractionDigits < 4)
            fraction = fraction * 10 + (c - '0'), ++fractionDigits;
    }
    for (; fractionDigits < 4; ++fractionDigits)
        fraction *= 10;
    const qint64 value = whole * 10000 + fraction;
    return negative ? -value : value;
}

QString likeEscape(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == likeEscapeCharacter || c == u'%' || c == u'_')
            escaped += likeEscapeCharacter;
        escaped += c;
    }
    return escaped;
}

QString likeEscapeClause() {
    return QStringLiteral(" ESCAPE '") + QChar(likeEscapeCharacter) + u'\'';
}

QString sqlDate(const QDate& date) { return u'\'' + VratDatumMy(date) + u'\''; }

QString sqlIdentifier(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch())
        return name;
    return u'`' + QString(name).replace(u'`', QStringLiteral("``")) + u'`';
}

} // namespace velmora
