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
