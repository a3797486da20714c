#include "XlsxSheet.h"

#include "../services/Error.h"
#include "../services/SqlValues.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <cerrno>
#include <charconv>
#include <cstdio>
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

enum class CellKind { Text, Number, Date, DateTime };

CellKind kindOf(const db::FieldInfo& field) {
    switch (field.type) {
    case db::FieldType::Date:
        return CellKind::Date;
    case db::FieldType::DateTime:
        return CellKind::DateTime;
    case db::FieldType::Int32:
        return CellKind::Number;
    case db::FieldType::Other:
        break;
    }
    return field.numeric ? CellKind::Number : CellKind::Text;
}

// "yyyy-mm-dd[ hh:mm:ss]" as the server writes it; false for a zero or partial date.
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
    if (raw.size() >= 19 &&
        (!part(11, 2, out.hour) || !part(14, 2, out.min) || !part(17, 2, second)))
        return false;
    out.sec = second;
    return true;
}

} // namespace

QString excelNumberFormat(int decimals) {
    if (decimals > maxDecimalPlaces)
        return QStringLiteral("General");
    return decimals <= 0 ? QStringLiteral("#,##0")
                         : QStringLiteral("#,##0.") + QString(decimals, u'0');
}

struct XlsxSheet::Book {
    QString path;
    const db::ResultSet& rows;
    std::vector<SheetColumn> columns;
    std::vector<CellKind> kinds;
    std::vector<lxw_format*> formats;      // a data cell's format, per column
    std::vector<lxw_format*> totalFormats; // the same in bold, for the row "celkem"
    std::vector<qint64> sums;              // of the summed columns, in ten-thousandths
    QTemporaryFile file;                   // where the workbook is written first
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* bold = nullptr;
    QHash<QString, lxw_format*> madeFormats;
    lxw_row_t row = 0; // the next row to write
    QByteArray text;   // a cell's text as UTF-8, kept for the library's call

    Book(const QString& target, const db::ResultSet& records, std::vector<SheetColumn> shown)
        : path(target), rows(records), columns(std::move(shown)) {}
    ~Book() {
        if (workbook) // unfinished: nothing is written, the temporary file goes
            lxw_workbook_free(workbook);
    }

    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR)
            throw fileWriteError(path, QString::fromUtf8(lxw_strerror(error)));
    }
    // One format object for each distinct format: the library looks an object up by its
    // whole content on every cell until the object has an index of its own, which only the
    // first of equal objects gets.
    lxw_format* numberFormat(const QString& format, bool inBold) {
        const QString key = format + (inBold ? QStringLiteral("|bold") : QString());
        if (lxw_format* known = madeFormats.value(key))
            return known;
        lxw_format* made = workbook_add_format(workbook);
        text = format.toUtf8();
        format_set_num_format(made, text.constData());
        if (inBold)
            format_set_bold(made);
        madeFormats.insert(key, made);
        return made;
    }
    lxw_format* formatOf(CellKind kind, int decimals, bool inBold) {
        switch (kind) {
        case CellKind::Date:
            return numberFormat(QStringLiteral("dd.mm.yyyy"), inBold);
        case CellKind::DateTime:
            return numberFormat(QStringLiteral("dd.mm.yyyy hh:mm:ss"), inBold);
        case CellKind::Number:
            return numberFormat(excelNumberFormat(decimals), inBold);
        case CellKind::Text:
            break;
        }
        return numberFormat(QStringLiteral("@"), inBold);
    }
    void writeText(lxw_col_t column, const QString& value, lxw_format* format) {
        text = value.left(maxTextLength).toUtf8();
        check(worksheet_write_string(sheet, row, column, text.constData(), format));
    }
};

XlsxSheet::XlsxSheet(const QString& path, const SheetHeading& heading, const db::ResultSet& rows,
                     std::vector<SheetColumn> columns)
    : m_book(std::make_unique<Book>(path, rows, std::move(columns))) {
    Book& book = *m_book;
    if (book.columns.empty())
        throw fileWriteError(path, QStringLiteral("seznam nemá žádný sloupec"));
    const QFileInfo target(path);
    book.file.setFileTemplate(
        target.dir().filePath(u'.' + target.fileName() + QStringLiteral(".XXXXXX")));
    if (!book.file.open())
        throw fileWriteError(path, book.file.errorString());
    book.file.close(); // the library writes the file by its name

    const QByteArray temporary = QFile::encodeName(book.file.fileName());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    book.workbook = workbook_new_opt(temporary.constData(), &options);
    if (!book.workbook)
        throw fileWriteError(path, QStringLiteral("sešit nelze založit"));

    const QByteArray title = heading.title.toUtf8(), subject = heading.subject.toUtf8(),
                     creator = heading.creator.toUtf8();
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>(title.constData());
    properties.subject = const_cast<char*>(subject.constData());
    properties.author = const_cast<char*>(creator.constData());
    book.check(workbook_set_properties(book.workbook, &properties));

    const QByteArray sheetName = heading.sheet.left(31).toUtf8();
    book.sheet = workbook_add_worksheet(book.workbook, sheetName.constData());
    if (!book.sheet)
        throw fileWriteError(path, QStringLiteral("list sešitu nelze založit"));
    book.bold = workbook_add_format(book.workbook);
    format_set_bold(book.bold);

    for (lxw_col_t index = 0; index < book.columns.size(); ++index) {
        const SheetColumn& column = book.columns[index];
        const db::FieldInfo* field = column.record >= 0 ? &rows.field(column.record) : nullptr;
        const CellKind kind = field ? kindOf(*field) : CellKind::Text;
        const int decimals = field ? field->decimals : 0;
        book.kinds.push_back(kind);
        book.formats.push_back(book.formatOf(kind, decimals, false));
        book.totalFormats.push_back(book.formatOf(kind, decimals, true));
        book.check(worksheet_set_column_pixels(book.sheet, index, index,
                                               uint32_t(column.width * widthScale + 0.5), nullptr));
        book.writeText(index, column.title, book.bold);
    }
    book.sums.assign(book.columns.size(), 0);
    worksheet_freeze_panes(book.sheet, 1, 0);
    book.row = 1;
}

XlsxSheet::~XlsxSheet() = default;

void XlsxSheet::addRow(int record) {
    Book& book = *m_book;
    if (book.row > lxw_row_t(maxRows))
        throw fileWriteError(book.path, QStringLiteral("seznam má víc řádků, než list sešitu "
                                                       "pojme (%1)")
                                            .arg(maxRows));
    const db::ResultSet& rows = book.rows;
    for (lxw_col_t index = 0; index < book.columns.size(); ++index) {
        const int column = book.columns[index].record;
        if (column < 0 || rows.isNull(record, column))
            continue; // an empty cell
        const std::string_view raw = rows.raw(record, column);
        lxw_format* format = book.formats[index];
        switch (book.kinds[index]) {
        case CellKind::Number: {
            double number = 0;
            const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
            if (error != std::errc() || end != raw.data() + raw.size()) {
                book.writeText(index, rows.text(record, column), nullptr);
                break;
            }
            book.check(worksheet_write_number(book.sheet, book.row, index, number, format));
            if (book.columns[index].summed)
                book.sums[index] += tenThousandths(raw);
            break;
        }
        case CellKind::Date:
        case CellKind::DateTime: {
            lxw_datetime value;
            if (readDateTime(raw, value))
                book.check(worksheet_write_datetime(book.sheet, book.row, index, &value, format));
            else // a zero date keeps what the server holds, as text
                book.writeText(index, rows.text(record, column), nullptr);
            break;
        }
        case CellKind::Text:
            book.writeText(index, rows.text(record, column), format);
            break;
        }
    }
    ++book.row;
}

void XlsxSheet::finish() {
    Book& book = *m_book;
    const lxw_row_t lastData = book.row - 1;
    const lxw_col_t lastColumn = lxw_col_t(book.columns.size() - 1);
    book.check(worksheet_autofilter(book.sheet, 0, 0, lastData, lastColumn));

    bool anySummed = false;
    for (const SheetColumn& column : book.columns)
        anySummed = anySummed || column.summed;
    if (anySummed && lastData >= 1) {
        // "celkem" goes in the first column that is not summed.
        bool labelled = false;
        for (lxw_col_t index = 0; index <= lastColumn; ++index) {
            if (book.columns[index].summed) {
                char range[32];
                lxw_rowcol_to_range(range, 1, index, lastData, index);
                const QByteArray formula = "=SUM(" + QByteArray(range) + ')';
                book.check(worksheet_write_formula_num(
                    book.sheet, book.row, index, formula.constData(), book.totalFormats[index],
                    double(book.sums[index]) / 10000.0));
            } else if (!labelled) {
                book.writeText(index, QStringLiteral("celkem"), book.bold);
                labelled = true;
            }
        }
    }

    lxw_workbook* workbook = std::exchange(book.workbook, nullptr);
    book.check(workbook_close(workbook));
    const QByteArray from = QFile::encodeName(book.file.fileName());
    const QByteArray to = QFile::encodeName(book.path);
    // rename() puts the finished file in the target's place in one step.
    if (std::rename(from.constData(), to.constData()) != 0)
        throw fileWriteError(book.path, QString::fromLocal8Bit(std::strerror(errno)));
    book.file.setAutoRemove(false);
}

} // namespace velmora
