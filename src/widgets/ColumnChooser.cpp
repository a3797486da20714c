#include "ColumnChooser.h"

#include "ColumnLayout.h"
#include "DataGrid.h"

#include <QHeaderView>
#include <QMenu>

namespace velmora {

ColumnChooser::ColumnChooser(DataGrid& grid, GridColumns designed, QString keyField)
    : QObject(&grid), m_grid(grid), m_designed(std::move(designed)),
      m_keyField(std::move(keyField)), m_menu(new QMenu(QStringLiteral("Sloupce"), &grid)) {
    m_menu->setObjectName(QStringLiteral("Sloupce"));
    m_menu->setTitle(QStringLiteral("Sloupce"));
    QHeaderView* header = grid.horizontalHeader();
    header->setAccessibleName(QStringLiteral("záhlaví sloupců"));
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &ColumnChooser::popUp);
    connect(m_menu, &QMenu::aboutToShow, this, &ColumnChooser::fillMenu);
    connect(&grid.dataSet(), &DataSet::opened, this, &ColumnChooser::leaveOutUnknownFields);
}

void ColumnChooser::useLayout(const GridColumns& layout) {
    m_grid.setColumns(withKeyShown(layout, m_designed, m_keyField));
    m_layoutToCheck = true;
    if (m_grid.dataSet().isOpen())
        leaveOutUnknownFields();
}

void ColumnChooser::leaveOutUnknownFields() {
    if (!m_layoutToCheck)
        return;
    m_layoutToCheck = false;
    const db::ResultSet& records = m_grid.dataSet().records();
    QStringList fields;
    for (int column = 0; column < records.columnCount(); ++column)
        fields << records.field(column).name;
    GridColumns arranged = m_grid.columns();
    const QStringList unknown = withoutUnknownFields(arranged, fields);
    if (unknown.isEmpty())
        return;
    m_grid.setColumns(arranged);
    emit unknownFields(unknown);
}

void ColumnChooser::addTo(QMenu* contextMenu) {
    contextMenu->addSeparator();
    contextMenu->addMenu(m_menu);
}

QStringList ColumnChooser::fields() const {
    QStringList offered;
    for (const GridColumn& column : m_grid.columns())
        offered << column.field;
    const DataSet& list = m_grid.dataSet();
    if (list.isOpen())
        for (int column = 0; column < list.records().columnCount(); ++column) {
            const QString name = list.records().field(column).name;
            if (!offered.contains(name, Qt::CaseInsensitive))
                offered << name;
        }
    return offered;
}

void ColumnChooser::fillMenu() {
    m_menu->clear();
    const GridColumns arranged = m_grid.columns();
    for (const QString& field : fields()) {
        QString caption = field;
        for (const GridColumn& column : arranged)
            if (column.field.compare(field, Qt::CaseInsensitive) == 0 && !column.title.isEmpty() &&
                column.title.trimmed() != field)
                caption = column.title.trimmed() + QStringLiteral(" (") + field + u')';
        QAction* item = m_menu->addAction(QString(caption).replace(u'&', QStringLiteral("&&")));
        item->setObjectName(QStringLiteral("Sloupec_") + field);
        item->setCheckable(true);
        const bool shown = m_grid.isFieldShown(field);
        item->setChecked(shown);
        const bool isKey = field.compare(m_keyField, Qt::CaseInsensitive) == 0;
        item->setEnabled(!(isKey && shown));
        connect(item, &QAction::toggled, this,
                [this, field](bool checked) { m_grid.setFieldShown(field, checked); });
    }
    m_menu->addSeparator();
    QAction* all = m_menu->addAction(QStringLiteral("Zobrazit všechny"));
    all->setObjectName(QStringLiteral("ZobrazitVsechny"));
    connect(all, &QAction::triggered, this, [this] { m_grid.showFields(fields()); });
    QAction* designed = m_menu->addAction(QStringLiteral("Výchozí rozvržení"));
    designed->setObjectName(QStringLiteral("VychoziRozvrzeni"));
    connect(designed, &QAction::triggered, this, [this] { m_grid.setColumns(m_designed); });
}

void ColumnChooser::popUp(const QPoint& at) {
    QHeaderView* header = m_grid.horizontalHeader();
    m_menu->popup(header->viewport()->mapToGlobal(at));
}

} // namespace velmora
