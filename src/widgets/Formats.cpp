#include "Formats.h"

#include "../services/SqlValues.h"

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
    const std::string_view text = withoutTrailingZeros(serverText);
    QString shown = QString::fromLatin1(text.data(), qsizetype(text.size()));
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral("."))
        shown.replace(u'.', point);
    return shown;
}

} // namespace velmora
