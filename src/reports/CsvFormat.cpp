#include "CsvFormat.h"

#include "../services/SqlValues.h"

namespace velmora {

namespace {

// A text a spreadsheet would read as a formula (or a formula behind a tab or line break).
bool looksLikeFormula(const QString& text) {
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
           first == u'\r';
}

} // namespace

void appendCsvField(QString& out, const QString& text) {
    // A neutralised text keeps its apostrophe inside quotes, as spreadsheets expect.
    bool plain = !text.startsWith(u'\'');
    for (const QChar c : text)
        if (c == u';' || c == u'"' || c == u'\n' || c == u'\r') {
            plain = false;
            break;
        }
    if (plain) {
        out += text;
        return;
    }
    out += u'"';
    for (const QChar c : text) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

QString csvValue(const db::ResultSet& rows, int row, int column) {
    if (rows.isNull(row, column))
        return {};
    const db::FieldInfo& field = rows.field(column);
    const std::string_view raw = rows.raw(row, column);
    switch (field.type) {
    case db::FieldType::Date:
    case db::FieldType::DateTime:
        return dayFirstDate(raw, field.type == db::FieldType::DateTime);
    case db::FieldType::Int32:
        return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    case db::FieldType::Other:
        break;
    }
    if (!field.numeric) {
        // Texts typed by users or taken from other systems are never run as formulas.
        const QString text = rows.text(row, column);
        return looksLikeFormula(text) ? u'\'' + text : text;
    }
    // "1234.50" as the server writes it: the decimal comma, no trailing zeros.
    const std::string_view number = withoutTrailingZeros(raw);
    return QString::fromLatin1(number.data(), qsizetype(number.size())).replace(u'.', u',');
}

QString dayFirstDate(std::string_view raw, bool withTime) {
    if (raw.size() < 10)
        return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    QString date = QString::fromLatin1(raw.data() + 8, 2) + u'.' +
                   QString::fromLatin1(raw.data() + 5, 2) + u'.' +
                   QString::fromLatin1(raw.data(), 4);
    if (withTime && raw.size() >= 19)
        date += QString::fromLatin1(raw.data() + 10, 9);
    return date;
}

QByteArray csvLine(const QStringList& fields) {
    QString line;
    for (qsizetype index = 0; index < fields.size(); ++index) {
        if (index > 0)
            line += u';';
        appendCsvField(line, fields[index]);
    }
    return (line + QStringLiteral("\r\n")).toUtf8();
}

QByteArray csvByteOrderMark() { return QByteArray("\xEF\xBB\xBF"); }

} // namespace velmora
