#pragma once
#include "DataSetModel.h"

#include <QTableView>

namespace velmora {

struct ShownColumn {
    GridColumn column;
    int record; // column of the records, -1 when the list has no such field
};

// The grid every list window shows: bound to a data set, following its current row both
// ways, with the column description's titles, widths and visibility. Cells are never
// typed into. Ctrl+Delete deletes the current row after the usual confirmation; Shift+F10
// and the Menu key open its context menu.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(DataSet& dataSet, QWidget* parent = nullptr);

    void setColumns(GridColumns columns);
    // The columns as the user arranged them: display order, widths, visibility.
    GridColumns columns() const;
    // The columns the user sees, in display order: what exports and reports show.
    GridColumns visibleColumns() const;
    // The visible columns in display order, each with its column in the list's records
    // (-1 when the list has no such field): what an export or a report puts out.
    std::vector<ShownColumn> shownColumns() const;
    DataSet& dataSet() const { return m_dataSet; }
    void setDisplay(const QString& field, DataSetModel::DisplayText display) {
        m_model->setDisplay(field, std::move(display));
    }
    void setCellHint(DataSetModel::CellHint hint) { m_model->setCellHint(std::move(hint)); }
    void hintsChanged() { m_model->hintsChanged(); }
    void hintsChanged(int row) { m_model->hintsChanged(row); }

    // What the header's column menu does, each keeping the order and widths the user made.
    // Whether the field has a visible column (compared without regard to case).
    bool isFieldShown(const QString& field) const;
    // Shows or hides the field's column; a field without a column gets one at the end.
    void setFieldShown(const QString& field, bool shown);
    // Shows every one of `fields`, those without a column at the end in the given order.
    void showFields(const QStringList& fields);

    // Grid column (in the column description) of the selected cell; -1 when none.
    int selectedIndex() const;
    // Field name of the selected column as the list reports it; empty when none.
    QString selectedField() const;
    QString selectedTitle() const;
    // The selected cell as the grid shows it.
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    int columnOfField(const QString& field) const; // in the column description; -1 if none
    void moveOffHiddenColumn();
    void followCurrentRow();
    void deleteCurrentRow();
    // A row put in or taken out above the first row on screen: the rows on screen stay.
    void keepRowsOnScreen(int row, int shift);

    DataSet& m_dataSet;
    DataSetModel* m_model;
    int m_selectedColumn = -1; // kept across rebuilds, which reset the view's current cell
};

} // namespace velmora
