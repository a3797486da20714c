#include "Formats.h"

#include <QLocale>

namespace velmora {

QString shortDateFormat() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString displayDate(const QDate& date) {
    const QString format = shortDateFormat();
    return date.isValid() ? date.toString(format) : QString();
}

QString displayDecimal(std::string_view serverText) {
    std::string_view text = serverText;
    if (text.find('.') != std::string_view::npos) {
        while (!text.empty() && text.back() == '0')
            text.remove_suffix(1);
        if (!text.empty() && text.back() == '.')
            text.remove_suffix(1);
    }
    QString shown = QString::fromLatin1(text.data(), qsizetype(text.size()));
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral("."))
        shown.replace(u'.', point);
    return shown;
}

} // namespace velmora
