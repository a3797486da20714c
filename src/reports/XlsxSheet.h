#pragma once
#include "../db/ResultSet.h"

#include <QString>
#include <Qt>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// A column of a sheet: its title, the result column it shows (-1: none, the column stays
// empty), its width in the grid's pixels, and whether the last row sums it.
struct SheetColumn {
    QString title;
    int record = -1;
    int width = 64;
    bool summed = false;
    std::optional<Qt::Alignment> alignment; // unset: the spreadsheet's own (numbers right)
    Qt::Alignment titleAlignment = Qt::AlignLeft;
};

// What names the sheet and the workbook.
struct SheetHeading {
    QString sheet;   // the sheet's tab, at most 31 characters
    QString title;   // the workbook's document properties
    QString subject; // the readable filter
    QString creator; // the program and its version
};

// A list written as an Excel workbook of one sheet, row by row (libxlsxwriter in its
// constant-memory mode): a bold title row frozen above the data, an autofilter over it,
// and every value as a cell of its type. A text is a text cell, whatever it begins with
// ("00012345" and "=1+1" stay as typed, "_x0041_" too); a whole-number column (a season,
// a position) shows its numbers plain, another number column with thousands grouped and
// the column's decimals; a date is a date cell shown dd.mm.yyyy, and one Excel cannot show
// (the zero date, a date before March 1900) is the text the CSV export writes; NULL is an
// empty cell. A text longer than a cell holds (32,767 characters) is cut: cutTexts().
// A column is as wide as in the grid, and wider where a number or a date would not fit.
// The file appears whole or not at all: it is written in a folder of its own beside the
// target and put in its place by finish(); a sheet dropped unfinished leaves the target as
// it was. Throws Error naming the file when it cannot be written, or when it is a link or
// there and write-protected. Control characters in the names and properties become spaces.
class XlsxSheet {
public:
    XlsxSheet(const QString& path, const SheetHeading& heading, const db::ResultSet& rows,
              std::vector<SheetColumn> columns);
    ~XlsxSheet();
    XlsxSheet(const XlsxSheet&) = delete;
    XlsxSheet& operator=(const XlsxSheet&) = delete;

    // The next row of the sheet: record `record` of the rows.
    void addRow(int record);
    // After the last row: a row "celkem" with SUBTOTAL formulas (the rows an autofilter
    // shows) over the summed columns (when the sheet has rows), then the file in its place.
    void finish();
    // How many texts were cut to what a cell holds.
    int cutTexts() const;

    // The rows a sheet takes below its title row and above its totals.
    static constexpr int maxRows = 1048576 - 2;

private:
    struct Book;
    std::unique_ptr<Book> m_book;
};

// A column's number format as Excel writes it (its display follows the reader's
// locale, so a Czech Excel shows "1 234,50"): whole numbers "#,##0", decimals with the
// column's places, and the general format for floating columns.
QString excelNumberFormat(int decimals);

} // namespace velmora
