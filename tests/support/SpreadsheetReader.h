#pragma once
#include <QList>
#include <QString>

// A spreadsheet file as LibreOffice reads it: converted in headless mode (its own profile,
// the Czech locale) to a flat OpenDocument sheet and taken apart. A reader that is not the
// writer: what it finds is what an office user sees.
struct SheetCell {
    QString type;    // "string", "float", "date" …; empty for an empty cell
    QString value;   // office:value or office:date-value; the text for a string
    QString shown;   // the cell's text as the spreadsheet shows it
    QString formula; // "of:=SUM([.E2:.E3])"; empty for a value
    bool bold = false;
    QString alignment; // "center", "end", "start"; empty for the spreadsheet's own
};

struct Spreadsheet {
    QString error; // why the file could not be read; empty when it was
    QString sheetName;
    QString title, subject, creator;
    QList<QList<SheetCell>> rows; // up to the last cell with content; rows end likewise
    QList<double> columnWidths;   // in points, for the columns the rows use
    QString filterRange;          // the autofilter's range, "A1:E3"

    const SheetCell& at(int row, int column) const;
    // The shown texts of a row.
    QStringList shownRow(int row) const;
};

Spreadsheet readWithLibreOffice(const QString& path);

// A part of an Office Open XML file as stored in its zip ("xl/worksheets/sheet1.xml"),
// taken out by Python's zip module; for what a converted copy does not keep, such as
// the frozen panes of a sheet's view.
QByteArray xlsxPart(const QString& path, const QString& part);

// The text of the sheet printed by LibreOffice (PDF, then pdftotext -layout): what a user
// reads, "###" where a column is too narrow for its number.
QString printedText(const QString& path);
