#include "GridMenu.h"

#include <QAbstractScrollArea>
#include <QMenu>

namespace velmora {
namespace {

QAction* add(QMenu* menu, const char* objectName, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

} // namespace

GridMenuActions addGridCommands(QMenu* menu) {
    GridMenuActions actions{};
    actions.sortAscending =
        add(menu, "Setditpodlesloupce1", QStringLiteral("Setřídit podle sloupce"));
    actions.sortDescending = add(menu, "Setditsestupn1", QStringLiteral("Setřídit sestupně"));
    menu->addSeparator();
    actions.search = add(menu, "Vyhledatvesloupci1", QStringLiteral("Vyhledat ve sloupci"));
    menu->addSeparator();
    QMenu* filter = menu->addMenu(QStringLiteral("Filtr"));
    actions.filter = filter;
    filter->setObjectName(QStringLiteral("Filtr1"));
    const char* names[] = {"Nf1", "Nf2", "Nf3", "Nf4", "Nf5", "Nf6"};
    const char* operators[] = {"=", "<>", ">", ">=", "<", "<="};
    for (size_t i = 0; i < actions.operators.size(); ++i)
        actions.operators[i] = add(filter, names[i], QString::fromLatin1(operators[i]));
    actions.showFilter = add(menu, "zobrazitfiltr1", QStringLiteral("zobrazit filtr"));
    actions.clearFilter = add(menu, "smazatcelfiltr1", QStringLiteral("smazat celý filtr"));
    actions.removeLast = add(menu, "smazatposledn1", QStringLiteral("smazat poslední"));
    menu->addSeparator();
    actions.exportCsv = add(menu, "ExportdoCSV2", QStringLiteral("Export do CSV…"));
    actions.exportXlsx = add(menu, "ExportdoExcelu2", QStringLiteral("Export do Excelu…"));
    return actions;
}

void useAsContextMenu(QAbstractScrollArea* grid, QMenu* menu) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, menu,
                     [grid, menu](QPoint at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
}

} // namespace velmora
