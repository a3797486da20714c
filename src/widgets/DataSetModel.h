#pragma once
#include "DataSet.h"
#include "GridColumn.h"

#include <QAbstractTableModel>
#include <QHash>
#include <functional>

namespace velmora {

// Shows a data set's rows through a column description; read-only: values change
// through the windows' own statements, never by typing into a cell.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet& dataSet, QObject* parent = nullptr);

    void setColumns(GridColumns columns);
    // How a field's values are shown, where a list shows them otherwise than as the
    // server's type says (a time in UTC, values of other fields' types).
    using DisplayText = std::function<QString(const db::ResultSet& rows, int record, int column)>;
    void setDisplay(const QString& field, DisplayText display);
    // What a cell says besides its value (a background, a tooltip, an accessible
    // description), asked for every role but the value's and its alignment.
    using CellHint =
        std::function<QVariant(const db::ResultSet& rows, int record, int column, int role)>;
    void setCellHint(CellHint hint) { m_hint = std::move(hint); }
    // The hints changed, of every row or of one: the views ask again, without a reset.
    void hintsChanged();
    void hintsChanged(int row);
    const GridColumns& columns() const { return m_columns; }
    // A column's width as the user left it, kept while the column is hidden.
    void keepWidth(int column, int width) { m_columns[size_t(column)].width = width; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void resolveFields();

    DataSet& m_dataSet;
    GridColumns m_columns;
    std::vector<int> m_fieldColumns;        // result column of each grid column, -1 when absent
    QHash<QString, DisplayText> m_displays; // by field, in lower case
    CellHint m_hint;
    int m_indicatorRow = -1;
    bool m_resetting = false; // between the data set's aboutToReset and its new rows
};

} // namespace velmora
