#include "Formats.h"

#include "../services/SqlValues.h"

#include <QLocale>
#include <cstdlib>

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

QString displayValue(const db::ResultSet& rows, int record, int column) {
    if (rows.isNull(record, column))
        return {};
    const db::FieldInfo& info = rows.field(column);
    switch (info.type) {
    case db::FieldType::Date:
        return displayDate(rows.date(record, column));
    case db::FieldType::DateTime: {
        const QDateTime value = rows.dateTime(record, column);
        return displayDate(value.date()) + value.toString(QStringLiteral(" HH:mm:ss"));
    }
    case db::FieldType::Int32:
        return rows.text(record, column);
    case db::FieldType::Other:
        break;
    }
    return info.numeric ? displayDecimal(rows.raw(record, column)) : rows.text(record, column);
}

bool shownAsReceived(const db::FieldInfo& field) {
    return field.type == db::FieldType::Int32 ||
           (field.type == db::FieldType::Other && !field.numeric);
}

QString displayGroupedValue(const db::ResultSet& rows, int record, int column) {
    if (rows.isNull(record, column) || !rows.field(column).numeric)
        return displayValue(rows, record, column);
    return displayAmount(tenThousandths(rows.raw(record, column)));
}

QString displayAmount(qint64 tenThousandths) {
    // Rounded to hundredths half away from zero, in whole numbers so nothing is lost.
    const qint64 hundredths = (tenThousandths + (tenThousandths < 0 ? -50 : 50)) / 100;
    const QLocale locale;
    QString shown = locale.toString(hundredths / 100);
    if (hundredths < 0 && hundredths / 100 == 0)
        shown.prepend(locale.negativeSign());
    qint64 fraction = std::abs(hundredths % 100);
    if (fraction != 0) {
        QString digits = QString::number(fraction).rightJustified(2, u'0');
        if (digits.endsWith(u'0'))
            digits.chop(1);
        shown += locale.decimalPoint() + digits;
    }
    return shown;
}

} // namespace velmora
