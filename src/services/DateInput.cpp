#include "DateInput.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <vector>

namespace velmora {
namespace {

enum class Part { Day, Month, Year };

// Order of day, month and year in the workstation's short date format.
std::array<Part, 3> partOrder() {
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    std::array<std::pair<qsizetype, Part>, 3> found{{{format.indexOf(u'd'), Part::Day},
                                                     {format.indexOf(u'M'), Part::Month},
                                                     {format.indexOf(u'y'), Part::Year}}};
    for (const auto& [position, part] : found)
        if (position < 0)
            return {Part::Day, Part::Month, Part::Year};
    std::sort(found.begin(), found.end());
    return {found[0].second, found[1].second, found[2].second};
}

} // namespace

int expandTwoDigitYear(int twoDigits, const QDate& today) {
    int year = today.year() - today.year() % 100 + twoDigits;
    if (year > today.year() + 50)
        year -= 100;
    else if (year < today.year() - 50)
        year += 100;
    return year;
}

QDate readTypedDate(const QString& text, const QDate& today) {
    const QString typed = text.trimmed();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    if (const QRegularExpressionMatch match = iso.match(typed); match.hasMatch())
        return QDate(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());

    // The workstation's own short form with a four-digit year, whatever it looks like
    // (a month name included), reads as itself.
    const QLocale locale;
    QString ownForm = locale.dateFormat(QLocale::ShortFormat);
    if (!ownForm.contains(QStringLiteral("yyyy")))
        ownForm.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    if (const QDate own = locale.toDate(typed, ownForm); own.isValid())
        return own;

    // Two or three groups of digits, each closed by a separator or the end of the text.
    static const QRegularExpression parts(
        QStringLiteral("^(\\d{1,4})\\s*[./-]\\s*(\\d{1,4})\\s*(?:[./-]\\s*(\\d{0,4}))?$"));
    const QRegularExpressionMatch match = parts.match(typed);
    if (!match.hasMatch())
        return {};
    // Without a year ("d.M." or "d.M"), the day and month keep their order and the
    // year is this year's.
    std::vector<Part> order;
    for (const Part part : partOrder())
        if (part != Part::Year || !match.captured(3).isEmpty())
            order.push_back(part);
    int day = 0, month = 0, year = today.year();
    for (size_t index = 0; index < order.size(); ++index) {
        const QString digits = match.captured(int(index) + 1);
        if (order[index] == Part::Year) {
            if (digits.size() == 2)
                year = expandTwoDigitYear(digits.toInt(), today);
            else if (digits.size() == 4)
                year = digits.toInt();
            else
                return {};
        } else if (digits.size() > 2) {
            return {};
        } else {
            (order[index] == Part::Day ? day : month) = digits.toInt();
        }
    }
    return QDate(year, month, day);
}

} // namespace velmora
