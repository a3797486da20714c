#pragma once
#include <QString>

class QWidget;

namespace velmora {

class DataGrid;
struct ExportNames;

// Writes what the grid shows to an Excel workbook: the visible columns in display order
// with their titles and widths, and the rows of the list as it stands (season, filter and
// sort), each value as a cell of its type; the fields `names` sums get a last row
// "celkem". `filter` is the readable filter, kept as the workbook's subject. Over 10,000
// rows a progress dialog can cancel it; the file is then left as it was. Texts cut to
// what a cell holds are told once. Throws Error naming the file when it cannot be
// written or is write-protected.
void exportXlsx(const DataGrid& grid, const ExportNames& names, const QString& filter,
                const QString& path, QWidget* parent);

} // namespace velmora
