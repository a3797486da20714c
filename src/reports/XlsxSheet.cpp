#include "XlsxSheet.h"

#include "../services/CNumericLocale.h"
#include "../services/Error.h"
#include "../services/SafeFile.h"
#include "../services/SqlValues.h"
#include "CsvFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <xlsxwriter.h>

namespace velmora {
namespace {

constexpr int maxDecimalPlaces = 30; // above it the server marks a floating column
constexpr int maxTextLength = 32767; // Excel's limit for one cell
// The grid is designed in an 8-point font, Excel's sheet in 11-point Calibri: a column
// keeps its proportions and what fits in the grid fits in the sheet.
constexpr double widthScale = 11.0 / 8.0;
// A character of a number or a date in the sheet's font, bold included, and the cell's
// margins, in pixels: enough that Excel never shows "###" in place of a value.
constexpr int characterPixels = 8, cellPadding = 12;

enum class CellKind { Text, Integer, Number, Date, DateTime };

CellKind kindOf(const db::FieldInfo& field) {
    switch (field.type) {
    case db::FieldType::Date:
        return CellKind::Date;
    case db::FieldType::DateTime:
        return CellKind::DateTime;
    case db::FieldType::Int32:
        return CellKind::Integer;
    case db::FieldType::Other:
        break;
    }
    return field.numeric ? CellKind::Number : CellKind::Text;
}

// "yyyy-mm-dd[ hh:mm:ss]" as the server writes it; false for a zero or partial date, and
// for a date before 1 March 1900, which Excel shows as "#####" (its serial numbers start
// there, counting a 29 February 1900 that never was).
bool readDateTime(std::string_view raw, lxw_datetime& out) {
    const auto part = [raw](size_t at, size_t length, int& value) {
        if (raw.size() < at + length)
            return false;
        const auto [end, error] = std::from_chars(raw.data() + at, raw.data() + at + length, value);
        return error == std::errc() && end == raw.data() + at + length;
    };
    int second = 0;
    out = lxw_datetime{};
    if (!part(0, 4, out.year) || !part(5, 2, out.month) || !part(8, 2, out.day))
        return false;
    if (out.year == 0 || out.month == 0 || out.day == 0)
        return false;
    if (out.year < 1900 || (out.year == 1900 && out.month < 3))
        return false;
    if (raw.size() >= 19 &&
        (!part(11, 2, out.hour) || !part(14, 2, out.min) || !part(17, 2, second)))
        return false;
    out.sec = second;
    return true;
}

// Characters a number takes as the sheet shows it: sign, digits with a separator
// between thousands, the decimal separator and the column's places.
int shownNumberLength(std::string_view raw, int decimals) {
    if (decimals > maxDecimalPlaces)
        return int(raw.size());
    const bool negative = !raw.empty() && raw.front() == '-';
    const size_t point = raw.find('.');
    const int digits = std::max(
        1, int((point == std::string_view::npos ? raw.size() : point) - (negative ? 1 : 0)));
    return (negative ? 1 : 0) + digits + (digits - 1) / 3 + (decimals > 0 ? decimals + 1 : 0);
}

// A text as the workbook's names and properties can carry it: a control character, which
// XML 1.0 does not allow (a filter on a cell that holds one), becomes a space.
QString withoutControlCharacters(QString text) {
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0xFFFE ||
            c.unicode() == 0xFFFF)
            c = u' ';
    return text;
}

// A sheet's tab also refuses the characters Excel keeps for references.
QString sheetName(const QString& name) {
    QString tab = withoutControlCharacters(name);
    for (QChar& c : tab)
        if (QStringView(u"[]:*?/\\").contains(c))
            c = u'_';
    return tab.left(31);
}

// Excel reads "_xHHHH_" in a text as the character HHHH (LibreOffice fewer digits too); a
// text that holds such a run
// gets its underscore written as the format writes one ("_x005F_").
QString withLiteralEscapes(const QString& text) {
    if (!text.contains(QStringLiteral("_x"), Qt::CaseInsensitive))
        return text;
    static const QRegularExpression escape(QStringLiteral("_(?=[xX][0-9A-Fa-f]+_)"));
    return QString(text).replace(escape, QStringLiteral("_x005F_"));
}

lxw_format_alignments horizontalAlignment(Qt::Alignment alignment) {
    if (alignment & Qt::AlignHCenter)
        return LXW_ALIGN_CENTER;
    if (alignment & Qt::AlignRight)
        return LXW_ALIGN_RIGHT;
    return LXW_ALIGN_LEFT;
}

} // namespace

QString excelNumberFormat(int decimals) {
    if (decimals > maxDecimalPlaces)
        return QStringLiteral("General");
    return decimals <= 0 ? QStringLiteral("#,##0")
                         : QStringLiteral("#,##0.") + QString(decimals, u'0');
}

// The workbook being written, with what each column needs for its cells and its totals.
struct XlsxSheet::Book {
    struct Column {
        SheetColumn shown;
        CellKind kind = CellKind::Text;
        int decimals = 0;
        lxw_format* cell = nullptr;
        lxw_format* total = nullptr; // the row "celkem"
        qint64 sum = 0;              // in ten-thousandths, when summed
        int widest = 0;              // characters of its widest number or date
    };

    // libxlsxwriter writes numbers (cell values, widths, margins) with printf, which
    // follows the process's locale: a Czech workstation would write "75,58". From the
    // workbook's start to its end the thread writes numbers as the file format has them.
    CNumericLocale numbers;
    QString path;
    const db::ResultSet& rows;
    std::vector<Column> columns;
    // The workbook is written first into a folder of the user's own beside the target:
    // the library opens the file by its name, and nobody else can put a link there.
    std::unique_ptr<QTemporaryDir> folder;
    QString temporary;
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    QHash<QString, lxw_format*> madeFormats;
    lxw_row_t row = 0; // the next row to write
    QByteArray text;   // a cell's text as UTF-8, kept for the library's call
    int cutTexts = 0;  // texts longer than a cell holds

    Book(const QString& target, const db::ResultSet& records) : path(target), rows(records) {}
    ~Book() {
        if (workbook) // unfinished: nothing is written, the folder goes with its file
            lxw_workbook_free(workbook);
    }

    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR)
            throw fileWriteError(path, QString::fromUtf8(lxw_strerror(error)));
    }
    // One format object for each distinct format: the library looks an object up by its
    // whole content on every cell until the object has an index of its own, which only the
    // first of equal objects gets.
    lxw_format* format(const QString& numberFormat, bool bold,
                       std::optional<Qt::Alignment> alignment) {
        const QString key = numberFormat + (bold ? QStringLiteral("|b|") : QStringLiteral("||")) +
                            (alignment ? QString::number(int(*alignment)) : QString());
        if (lxw_format* known = madeFormats.value(key))
            return known;
        lxw_format* made = workbook_add_format(workbook);
        if (!numberFormat.isEmpty()) {
            text = numberFormat.toUtf8();
            format_set_num_format(made, text.constData());
        }
        if (bold)
            format_set_bold(made);
        if (alignment)
            format_set_align(made, horizontalAlignment(*alignment));
        madeFormats.insert(key, made);
        return made;
    }
    static QString numberFormatOf(CellKind kind, int decimals) {
        switch (kind) {
        case CellKind::Date:
            return QStringLiteral("dd.mm.yyyy");
        case CellKind::DateTime:
            return QStringLiteral("dd.mm.yyyy hh:mm:ss");
        case CellKind::Integer:
            return QStringLiteral("0"); // a season, a position: never grouped
        case CellKind::Number:
            return excelNumberFormat(decimals);
        case CellKind::Text:
            break;
        }
        return QStringLiteral("@");
    }
    void writeText(lxw_col_t column, const QString& value, lxw_format* cellFormat) {
        QString written = withLiteralEscapes(value);
        if (written.size() > maxTextLength) {
            ++cutTexts;
            written.truncate(maxTextLength);
            if (written.back().isHighSurrogate())
                written.chop(1);
        }
        text = written.toUtf8();
        check(worksheet_write_string(sheet, row, column, text.constData(), cellFormat));
    }
    void writeTotals();
    void setColumnWidths();
    void putInPlace();
};

XlsxSheet::XlsxSheet(const QString& path, const SheetHeading& heading, const db::ResultSet& rows,
                     std::vector<SheetColumn> columns)
    : m_book(std::make_unique<Book>(path, rows)) {
    Book& book = *m_book;
    if (columns.empty())
        throw fileWriteError(path, QStringLiteral("seznam nemá žádný sloupec"));
    refuseUnsafeTarget(path);
    book.folder = std::make_unique<QTemporaryDir>(
        QFileInfo(path).dir().filePath(QStringLiteral(".velmora-XXXXXX")));
    if (!book.folder->isValid())
        throw fileWriteError(path, book.folder->errorString());
    book.temporary = book.folder->filePath(QFileInfo(path).fileName());

    const QByteArray temporary = QFile::encodeName(book.temporary);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    book.workbook = workbook_new_opt(temporary.constData(), &options);
    if (!book.workbook)
        throw fileWriteError(path, QStringLiteral("sešit nelze založit"));

    const QByteArray title = withoutControlCharacters(heading.title).toUtf8(),
                     subject = withoutControlCharacters(heading.subject).toUtf8(),
                     creator = withoutControlCharacters(heading.creator).toUtf8();
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>(title.constData());
    properties.subject = const_cast<char*>(subject.constData());
    properties.author = const_cast<char*>(creator.constData());
    book.check(workbook_set_properties(book.workbook, &properties));

    const QByteArray tab = sheetName(heading.sheet).toUtf8();
    book.sheet = workbook_add_worksheet(book.workbook, tab.constData());
    if (!book.sheet)
        throw fileWriteError(path, QStringLiteral("list sešitu nelze založit"));

    for (lxw_col_t index = 0; index < columns.size(); ++index) {
        Book::Column column;
        column.shown = std::move(columns[index]);
        if (column.shown.record >= 0) {
            const db::FieldInfo& field = rows.field(column.shown.record);
            column.kind = kindOf(field);
            column.decimals = field.decimals;
        }
        const QString numberFormat = Book::numberFormatOf(column.kind, column.decimals);
        column.cell = book.format(numberFormat, false, column.shown.alignment);
        column.total = book.format(numberFormat, true, column.shown.alignment);
        book.writeText(index, column.shown.title,
                       book.format({}, true, column.shown.titleAlignment));
        book.columns.push_back(std::move(column));
    }
    worksheet_freeze_panes(book.sheet, 1, 0);
    book.row = 1;
}

XlsxSheet::~XlsxSheet() = default;

int XlsxSheet::cutTexts() const { return m_book->cutTexts; }

void XlsxSheet::addRow(int record) {
    Book& book = *m_book;
    if (book.row > lxw_row_t(maxRows))
        throw fileWriteError(book.path, QStringLiteral("seznam má víc řádků, než list sešitu "
                                                       "pojme (%1)")
                                            .arg(maxRows));
    const db::ResultSet& rows = book.rows;
    for (lxw_col_t index = 0; index < book.columns.size(); ++index) {
        Book::Column& column = book.columns[index];
        const int field = column.shown.record;
        if (field < 0 || rows.isNull(record, field))
            continue; // an empty cell
        const std::string_view raw = rows.raw(record, field);
        switch (column.kind) {
        case CellKind::Integer:
        case CellKind::Number: {
            double number = 0;
            const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
            if (error != std::errc() || end != raw.data() + raw.size()) {
                book.writeText(index, rows.text(record, field), nullptr);
                break;
            }
            book.check(worksheet_write_number(book.sheet, book.row, index, number, column.cell));
            column.widest = std::max(column.widest, shownNumberLength(raw, column.decimals));
            if (column.shown.summed)
                column.sum += tenThousandths(raw);
            break;
        }
        case CellKind::Date:
        case CellKind::DateTime: {
            lxw_datetime value;
            if (readDateTime(raw, value)) {
                book.check(
                    worksheet_write_datetime(book.sheet, book.row, index, &value, column.cell));
                column.widest = std::max(column.widest, column.kind == CellKind::Date ? 10 : 19);
            } else { // a zero date, or one Excel cannot show: as the CSV writes it, as text
                book.writeText(index, dayFirstDate(raw, column.kind == CellKind::DateTime),
                               nullptr);
            }
            break;
        }
        case CellKind::Text:
            book.writeText(index, rows.text(record, field), column.cell);
            break;
        }
    }
    ++book.row;
}

void XlsxSheet::finish() {
    Book& book = *m_book;
    const lxw_row_t lastData = book.row - 1;
    book.check(
        worksheet_autofilter(book.sheet, 0, 0, lastData, lxw_col_t(book.columns.size() - 1)));
    if (lastData >= 1)
        book.writeTotals();
    book.setColumnWidths();
    book.putInPlace();
}

void XlsxSheet::Book::writeTotals() {
    const bool anySummed = std::any_of(columns.begin(), columns.end(),
                                       [](const Column& column) { return column.shown.summed; });
    if (!anySummed)
        return;
    // "celkem" goes in the first column that is not summed.
    bool labelled = false;
    for (lxw_col_t index = 0; index < columns.size(); ++index) {
        Column& column = columns[index];
        if (column.shown.summed) {
            char range[32];
            lxw_rowcol_to_range(range, 1, index, row - 1, index);
            // The sum of the rows shown: a user's own filter in Excel hides rows.
            const QByteArray formula = "=SUBTOTAL(109," + QByteArray(range) + ')';
            const QByteArray whole = QByteArray::number(std::abs(column.sum / 10000));
            column.widest =
                std::max(column.widest, shownNumberLength({whole.constData(), size_t(whole.size())},
                                                          column.decimals) +
                                            (column.sum < 0 ? 1 : 0));
            check(worksheet_write_formula_num(sheet, row, index, formula.constData(), column.total,
                                              double(column.sum) / 10000.0));
        } else if (!labelled) {
            writeText(index, QStringLiteral("celkem"), format({}, true, std::nullopt));
            labelled = true;
        }
    }
}

void XlsxSheet::Book::setColumnWidths() {
    for (lxw_col_t index = 0; index < columns.size(); ++index) {
        const Column& column = columns[index];
        const int designed = int(column.shown.width * widthScale + 0.5);
        const int needed = column.widest > 0 ? column.widest * characterPixels + cellPadding : 0;
        check(worksheet_set_column_pixels(sheet, index, index, uint32_t(std::max(designed, needed)),
                                          nullptr));
    }
}

void XlsxSheet::Book::putInPlace() {
    check(workbook_close(std::exchange(workbook, nullptr)));
    // The export gets what the file it replaces had, or what a new file of the user gets.
    refuseUnsafeTarget(path);
    QFile::setPermissions(temporary,
                          QFile::exists(path) ? QFile::permissions(path) : newFilePermissions());
    placeFile(temporary, path);
}

} // namespace velmora
