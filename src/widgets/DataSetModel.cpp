/*
 * Maps a DataSet's list rows and a column description onto a read-only Qt table model. Each grid
 * column is resolved to a column of the records in m_fieldColumns whenever the columns are set or
 * the set opens or closes; data() then reads the row's record through a display function
 * registered for the field, or the standard formatting. The data set's signals become the model's
 * reset, insert, remove and change notifications, and the vertical header shows a marker at
 * m_indicatorRow, which follows the set's current row.
 */
#include "DataSetModel.h"

#include "Formats.h"

namespace velmora {

DataSetModel::DataSetModel(DataSet& dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet) {
    // beginResetModel comes from aboutToReset, or from the reset itself when closed() arrives
    // without one; m_resetting keeps it to one call per endResetModel.
    connect(&dataSet, &DataSet::aboutToReset, this, [this] {
        if (!m_resetting)
            beginResetModel();
        m_resetting = true;
    });
    const auto reset = [this] {
        if (!m_resetting)
            beginResetModel();
        // Fields are resolved again because new records can have other columns; a closed set gives
        // -1 for every column.
        resolveFields();
        m_indicatorRow = m_dataSet.currentRow();
        m_resetting = false;
        endResetModel();
    };
    connect(&dataSet, &DataSet::opened, this, reset);
    connect(&dataSet, &DataSet::closed, this, reset);
    connect(&dataSet, &DataSet::rowRefreshed, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
    connect(&dataSet, &DataSet::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    // The row indicator stays with the current record, which a row above it moved.
    connect(&dataSet, &DataSet::rowRemoved, this, [this] {
        m_indicatorRow = m_dataSet.currentRow();
        endRemoveRows();
    });
    connect(&dataSet, &DataSet::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(&dataSet, &DataSet::rowInserted, this, [this] {
        m_indicatorRow = m_dataSet.currentRow();
        endInsertRows();
    });
    // The old marker row is repainted only while still in range, then the new one.
    connect(&dataSet, &DataSet::afterScroll, this, [this] {
        const int old = m_indicatorRow;
        m_indicatorRow = m_dataSet.currentRow();
        if (old >= 0 && old < rowCount())
            emit headerDataChanged(Qt::Vertical, old, old);
        if (m_indicatorRow >= 0)
            emit headerDataChanged(Qt::Vertical, m_indicatorRow, m_indicatorRow);
    });
}

void DataSetModel::setDisplay(const QString& field, DisplayText display) {
    beginResetModel();
    // Keys are lower-cased here and in data(), so a field matches its display without regard to
    // case; the reset makes the views ask again.
    m_displays.insert(field.toLower(), std::move(display));
    endResetModel();
}

void DataSetModel::setColumns(GridColumns columns) {
    beginResetModel();
    m_columns = std::move(columns);
    resolveFields();
    endResetModel();
}

void DataSetModel::resolveFields() {
    m_fieldColumns.clear();
    for (const GridColumn& column : m_columns)
        m_fieldColumns.push_back(m_dataSet.isOpen() ? m_dataSet.records().fieldIndex(column.field)
                                                    : -1);
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_dataSet.rowCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    // A grid column with no matching field in the records is empty for every role, alignment and
    // hints included.
    if (!index.isValid() || index.row() >= m_dataSet.rowCount())
        return {};
    const int fieldColumn = m_fieldColumns[size_t(index.column())];
    if (fieldColumn < 0)
        return {};
    if (role == Qt::DisplayRole) {
        const int record = m_dataSet.record(index.row());
        if (!m_displays.isEmpty())
            if (const auto display =
                    m_displays.constFind(m_columns[size_t(index.column())].field.toLower());
                display != m_displays.constEnd())
                return (*display)(m_dataSet.records(), record, fieldColumn);
        return m_columns[size_t(index.column())].grouped
                   ? displayGroupedValue(m_dataSet.records(), record, fieldColumn)
                   : displayValue(m_dataSet.records(), record, fieldColumn);
    }
    if (role == Qt::TextAlignmentRole) {
        const GridColumn& column = m_columns[size_t(index.column())];
        // The alignment depends on whether the server reports the field as numeric.
        const bool numeric = m_dataSet.records().field(fieldColumn).numeric;
        return QVariant::fromValue(column.cellAlignment(numeric) | Qt::AlignVCenter);
    }
    // Every other role goes to the cell hint, given the record rather than the list row.
    if (m_hint)
        return m_hint(m_dataSet.records(), m_dataSet.record(index.row()), fieldColumn, role);
    return {};
}

void DataSetModel::hintsChanged() {
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void DataSetModel::hintsChanged(int row) {
    if (row >= 0 && row < rowCount() && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // The row indicator: a marker beside the current row.
        if (role == Qt::DisplayRole)
            return section == m_indicatorRow ? QStringLiteral("\u25B8") : QString();
        return {};
    }
    if (section < 0 || section >= columnCount())
        return {};
    const GridColumn& column = m_columns[size_t(section)];
    if (role == Qt::DisplayRole)
        return column.caption();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.titleAlignment | Qt::AlignVCenter);
    return {};
}

} // namespace velmora
