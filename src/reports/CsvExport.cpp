/*
 * Exports the grid's shown columns and rows as CSV. The rows are built in memory, then written
 * once with the byte-order mark and title line in front, and the replacement file is committed
 * last, so a cancel returns before any commit.
 */
#include "CsvExport.h"

#include "../services/Error.h"
#include "../services/SafeFile.h"
#include "../widgets/DataGrid.h"
#include "../widgets/WaitCursor.h"
#include "CsvFormat.h"
#include "RowsProgress.h"

namespace velmora {

void exportCsv(const DataGrid& grid, const QString& path, QWidget* parent) {
    const DataSet& list = grid.dataSet();
    list.requireOpen(QStringLiteral("není co vyvézt."));
    const WaitCursor wait;
    const std::vector<ShownColumn> columns = grid.shownColumns();

    FileReplacement file(path);
    file.open();
    QStringList titles;
    for (const ShownColumn& column : columns)
        titles << column.column.caption();
    QString text;
    // A rough pre-size of twelve characters per cell plus slack: 1,000 rows by 5 columns reserve
    // 60,256.
    text.reserve(qsizetype(list.rowCount()) * qsizetype(columns.size()) * 12 + 256);

    RowsProgress progress(QStringLiteral("Export do CSV…"), list.rowCount(), list.rowCount(),
                          parent);
    for (int row = 0; row < list.rowCount(); ++row) {
        // Progress is checked every 1,000 rows, starting at row 0.
        if (row % 1000 == 0 && !progress.carryOn(row))
            return; // the file stays as it was
        for (size_t index = 0; index < columns.size(); ++index) {
            if (index > 0)
                text += u';';
            // A column with no record index gets an empty field, and its separator is kept.
            if (columns[index].record >= 0)
                appendCsvField(text,
                               csvValue(list.records(), list.record(row), columns[index].record));
        }
        text += QStringLiteral("\r\n");
    }
    file.write(csvByteOrderMark() + csvLine(titles) + text.toUtf8());
    file.commit();
}

} // namespace velmora
