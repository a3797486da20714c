#pragma once
#include <QString>

class QWidget;

namespace velmora {

class DataGrid;

// Writes what the grid shows to a CSV file a Czech spreadsheet opens directly: the visible
// columns in display order with their titles, and the rows of the list as it stands
// (season, filter and sort). Over 10,000 rows a progress dialog can cancel it; the file
// is then left as it was. Throws Error naming the file when it cannot be written.
void exportCsv(const DataGrid& grid, const QString& path, QWidget* parent);

} // namespace velmora
