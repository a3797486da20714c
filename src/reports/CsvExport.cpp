#include "CsvExport.h"

#include "../services/Error.h"
#include "../widgets/DataGrid.h"
#include "../widgets/WaitCursor.h"
#include "CsvFormat.h"
#include "ExportTarget.h"
#include "RowsProgress.h"

#include <QSaveFile>

namespace velmora {

void exportCsv(const DataGrid& grid, const QString& path, QWidget* parent) {
    const DataSet& list = grid.dataSet();
    list.requireOpen(QStringLiteral("není co vyvézt."));
    const WaitCursor wait;
    const std::vector<ShownColumn> columns = grid.shownColumns();

    refuseWriteProtected(path);
    // Qt's buffer takes a short write at its flush for a whole one (a full disk): the bytes
    // go straight to the file, and their count is checked below.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw fileWriteError(path, file.errorString());
    QStringList titles;
    for (const ShownColumn& column : columns)
        titles << column.column.caption();
    QString text;
    text.reserve(qsizetype(list.rowCount()) * qsizetype(columns.size()) * 12 + 256);

    RowsProgress progress(QStringLiteral("Export do CSV…"), list.rowCount(), list.rowCount(),
                          parent);
    for (int row = 0; row < list.rowCount(); ++row) {
        if (row % 1000 == 0 && !progress.carryOn(row))
            return; // the file stays as it was
        for (size_t index = 0; index < columns.size(); ++index) {
            if (index > 0)
                text += u';';
            if (columns[index].record >= 0)
                appendCsvField(text,
                               csvValue(list.records(), list.record(row), columns[index].record));
        }
        text += QStringLiteral("\r\n");
    }
    const QByteArray bytes = csvByteOrderMark() + csvLine(titles) + text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw fileWriteError(path, file.errorString());
}

} // namespace velmora
