#include "SqlValues.h"

#include "XProcs.h"

namespace velmora {

QString sqlNumber(double value, int maxDecimals) {
    QString text = QString::number(value, 'f', maxDecimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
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

QString likeEscape(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString sqlDate(const QDate& date) { return u'\'' + VratDatumMy(date) + u'\''; }

} // namespace velmora
