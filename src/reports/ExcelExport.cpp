/*
 * Exports the grid's shown columns to an XLSX file. Each shown column becomes a SheetColumn
 * carrying its caption, record index, width, alignments and whether it is summed. XlsxSheet then
 * takes the rows one by one, and finish completes the workbook.
 */
#include "ExcelExport.h"

#include "../services/History.h"
#include "../services/Messages.h"
#include "../widgets/DataGrid.h"
#include "../widgets/ListWindow.h"
#include "../widgets/WaitCursor.h"
#include "RowsProgress.h"
#include "XlsxSheet.h"

namespace velmora {

void exportXlsx(const DataGrid& grid, const ExportNames& names, const QString& filter,
                const QString& path, QWidget* parent) {
    const DataSet& list = grid.dataSet();
    list.requireOpen(QStringLiteral("není co vyvézt."));
    const WaitCursor wait;

    std::vector<SheetColumn> columns;
    // Summed fields match the column's field name without regard to case.
    for (const ShownColumn& shown : grid.shownColumns())
        columns.push_back({shown.column.caption(), shown.record, shown.column.width,
                           names.summedFields.contains(shown.column.field, Qt::CaseInsensitive),
                           shown.column.alignment, shown.column.titleAlignment});
    // The heading carries the sheet name, the title, the readable filter and the program's name
    // with its build version.
    const SheetHeading heading{names.sheet, names.title, filter,
                               QStringLiteral("Velmora ") + buildVersionText()};
    XlsxSheet sheet(path, heading, list.records(), std::move(columns));

    RowsProgress progress(QStringLiteral("Export do Excelu…"), list.rowCount(), list.rowCount(),
                          parent);
    for (int row = 0; row < list.rowCount(); ++row) {
        if (row % 1000 == 0 && !progress.carryOn(row))
            return; // the sheet goes unfinished: the file stays as it was
        sheet.addRow(list.record(row));
    }
    sheet.finish();
    // cutTexts is read after finish, so the count covers every row written and is told in one
    // message, not one per cell.
    if (sheet.cutTexts() > 0)
        messages().information(
            QStringLiteral("Sešit je uložen, ale některé texty jsou delší, než pojme buňka Excelu "
                           "(32 767 znaků), a jsou v něm zkrácené (počet: %1). Celé je má "
                           "export do CSV.")
                .arg(sheet.cutTexts()));
}

} // namespace velmora
