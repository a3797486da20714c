#pragma once
#include "../db/ResultSet.h"

#include <QByteArray>
#include <QStringList>

// The list as a Czech spreadsheet opens it directly: UTF-8 with a byte-order mark, ";"
// between fields, CR LF between rows, decimal comma, dates dd.mm.yyyy, and a field in
// double quotes (its quotes doubled) when it holds ";", a quote or a line break. A text
// that a spreadsheet would run as a formula (beginning with =, +, -, @, a tab or a CR)
// gets a leading apostrophe, inside quotes; numbers and dates are never touched.
namespace velmora {

// Appends the field to a line being built.
void appendCsvField(QString& out, const QString& text);
// A value of the list as the spreadsheet gets it; NULL is an empty field.
QString csvValue(const db::ResultSet& rows, int row, int column);
// A date ("yyyy-mm-dd[ hh:mm:ss]" as the server writes it) as "dd.mm.yyyy[ hh:mm:ss]",
// the zero date included ("00.00.0000"); what is not a date stays as it is.
QString dayFirstDate(std::string_view raw, bool withTime);
QByteArray csvLine(const QStringList& fields);
QByteArray csvByteOrderMark();

} // namespace velmora
