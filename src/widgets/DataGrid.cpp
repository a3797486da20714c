#include "DataGrid.h"

#include "../services/Messages.h"
#include "ErrorReport.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QScrollBar>

namespace velmora {
namespace {

// Cells keep 2 pixels of room at each side, as list grids of the plant's desktop do;
// the widgets' default of 3 costs the narrow number columns a digit.
class GridCellStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin)
            return 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A header whose size is worked out once per column layout. Qt measures every title
// again after each change of the rows or of the row indicator, which is most of the
// cost of a move or a reload in a small list.
class GridHeader : public QHeaderView {
public:
    GridHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {}
    QSize sizeHint() const override {
        if (!m_hint.isValid())
            m_hint = QHeaderView::sizeHint();
        return m_hint;
    }
    void setHint(QSize hint) { m_hint = hint; }

private:
    mutable QSize m_hint;
};

} // namespace

DataGrid::DataGrid(DataSet& dataSet, QWidget* parent)
    : QTableView(parent), m_dataSet(dataSet), m_model(new DataSetModel(dataSet, this)) {
    setHorizontalHeader(new GridHeader(Qt::Horizontal, this));
    setVerticalHeader(new GridHeader(Qt::Vertical, this));
    setModel(m_model);
    auto* style = new GridCellStyle;
    style->setParent(this);
    setStyle(style);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    // The scroll bar counts rows: the user's place is kept as the row at the top.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // A value wider than its column ends in "…": a number must never lose digits unseen.
    setTextElideMode(Qt::ElideRight);
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    horizontalHeader()->setFont(small);
    setAlternatingRowColors(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(small).height() + 3);
    verticalHeader()->setFixedWidth(14);
    static_cast<GridHeader*>(verticalHeader())
        ->setHint(QSize(14, verticalHeader()->defaultSectionSize()));
    connect(&dataSet, &DataSet::afterScroll, this, &DataGrid::followCurrentRow);
    connect(&dataSet, &DataSet::opened, this, &DataGrid::followCurrentRow);
    connect(&dataSet, &DataSet::rowRemoved, this, &DataGrid::followCurrentRow);
    connect(&dataSet, &DataSet::rowRemoved, this, [this](int row) { keepRowsOnScreen(row, -1); });
    connect(&dataSet, &DataSet::rowInserted, this, [this](int row) { keepRowsOnScreen(row, 1); });
}

void DataGrid::keepRowsOnScreen(int row, int shift) {
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value(); // the first row on screen, the grid scrolling by rows
    // A row put in at the first row on screen goes above it, unless the list is shown
    // from its start; a row taken out there lets the next one take its place.
    const bool above = shift > 0 ? row < top || (row == top && top > 0) : row < top;
    if (!above)
        return;
    updateGeometries(); // the scroll range the row count has now
    bar->setValue(top + shift);
}

void DataGrid::setColumns(GridColumns columns) {
    // Display order is the description's order: undo any moves of the previous layout.
    QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
        header->moveSection(header->visualIndex(visual), visual);
    m_model->setColumns(std::move(columns));
    static_cast<GridHeader*>(header)->setHint({}); // new titles: measured once more
    m_selectedColumn = -1;
    const GridColumns& shown = m_model->columns();
    for (int index = 0; index < int(shown.size()); ++index) {
        setColumnWidth(index, shown[size_t(index)].width);
        setColumnHidden(index, !shown[size_t(index)].visible);
    }
}

GridColumns DataGrid::columns() const {
    GridColumns result;
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        GridColumn column = m_model->columns()[size_t(logical)];
        column.visible = !isColumnHidden(logical);
        if (column.visible)
            column.width = columnWidth(logical);
        result.push_back(column);
    }
    return result;
}

GridColumns DataGrid::visibleColumns() const {
    GridColumns shown = columns();
    std::erase_if(shown, [](const GridColumn& column) { return !column.visible; });
    return shown;
}

std::vector<ShownColumn> DataGrid::shownColumns() const {
    std::vector<ShownColumn> shown;
    for (const GridColumn& column : visibleColumns())
        shown.push_back(
            {column, m_dataSet.isOpen() ? m_dataSet.records().fieldIndex(column.field) : -1});
    return shown;
}

int DataGrid::columnOfField(const QString& field) const {
    const GridColumns& described = m_model->columns();
    for (size_t index = 0; index < described.size(); ++index)
        if (described[index].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(index);
    return -1;
}

bool DataGrid::isFieldShown(const QString& field) const {
    const int column = columnOfField(field);
    return column >= 0 && !isColumnHidden(column);
}

void DataGrid::setFieldShown(const QString& field, bool shown) {
    const int column = columnOfField(field);
    if (column < 0) {
        if (shown)
            showFields({field});
        return;
    }
    if (shown == !isColumnHidden(column))
        return;
    if (!shown) {
        m_model->keepWidth(column, columnWidth(column));
        setColumnHidden(column, true);
        moveOffHiddenColumn();
    } else {
        setColumnHidden(column, false);
        if (columnWidth(column) <= 0)
            setColumnWidth(column, m_model->columns()[size_t(column)].width);
    }
}

void DataGrid::showFields(const QStringList& fields) {
    GridColumns arranged = columns();
    for (GridColumn& column : arranged)
        column.visible = column.visible || fields.contains(column.field, Qt::CaseInsensitive);
    for (const QString& field : fields)
        if (columnOfField(field) < 0)
            arranged.push_back(GridColumn{field, {}, 64, std::nullopt, Qt::AlignLeft, true});
    const int row = currentIndex().row();
    const QString selected =
        selectedIndex() >= 0 ? m_model->columns()[size_t(selectedIndex())].field : QString();
    setColumns(std::move(arranged));
    if (row >= 0 && !selected.isEmpty())
        setCurrentIndex(m_model->index(row, columnOfField(selected)));
}

// The selected cell never stays in a hidden column: the filter and the search act on it.
void DataGrid::moveOffHiddenColumn() {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !isColumnHidden(current.column()))
        return;
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) {
            setCurrentIndex(m_model->index(current.row(), logical));
            return;
        }
    }
}

int DataGrid::selectedIndex() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.column() : -1;
}

QString DataGrid::selectedField() const {
    const int index = selectedIndex();
    if (index < 0 || !m_dataSet.isOpen())
        return {};
    const int fieldColumn = m_dataSet.records().fieldIndex(m_model->columns()[size_t(index)].field);
    return fieldColumn < 0 ? QString() : m_dataSet.records().field(fieldColumn).name;
}

QString DataGrid::selectedTitle() const {
    const int index = selectedIndex();
    return index < 0 ? QString() : m_model->columns()[size_t(index)].caption();
}

QString DataGrid::selectedText() const { return currentIndex().data().toString(); }

void DataGrid::followCurrentRow() {
    const int row = m_dataSet.currentRow();
    if (row < 0 || currentIndex().row() == row)
        return;
    // A rebuild resets the view's current cell; the user's column stays selected.
    int column = currentIndex().isValid() ? currentIndex().column() : m_selectedColumn;
    if (column < 0 || column >= m_model->columnCount() || isColumnHidden(column)) {
        column = -1;
        const QHeaderView* header = horizontalHeader();
        for (int visual = 0; visual < header->count() && column < 0; ++visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                column = header->logicalIndex(visual);
    }
    if (column >= 0)
        setCurrentIndex(m_model->index(row, column));
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid()) {
        m_selectedColumn = current.column();
        m_dataSet.setCurrentRow(current.row());
    }
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        deleteCurrentRow();
        return;
    }
    // Shift+F10 and the Menu key open the grid's menu at the selected cell, as on the
    // plant's other desktop programs; not every platform turns them into a menu request.
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && contextMenuPolicy() == Qt::CustomContextMenu) {
        const QRect cell = visualRect(currentIndex());
        emit customContextMenuRequested(cell.isValid() ? cell.center() : QPoint(0, 0));
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::deleteCurrentRow() {
    if (m_dataSet.isEmpty() || !m_dataSet.isModifiable())
        return;
    // The row the user confirms is the row of the keypress: while the box is open, other
    // workstations' changes may take rows out of the list and move the current row.
    const qint64 key = m_dataSet.currentKey();
    if (!messages().confirmDelete(QStringLiteral("Delete record?")))
        return;
    reportErrors([this, key] {
        if (!m_dataSet.deleteRowOf(key))
            messages().information(QStringLiteral("Záznam už v databázi není (mezitím ho smazal "
                                                  "jiný uživatel); nic nebylo smazáno."));
    });
}

} // namespace velmora
