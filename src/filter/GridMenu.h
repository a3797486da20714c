#pragma once
#include <array>

class QAbstractScrollArea;
class QAction;
class QMenu;

namespace velmora {

// The sort, search and filter commands that the register and the PP list carry in their
// grids' context menus, in the order both show them.
struct GridMenuActions {
    QAction* sortAscending;
    QAction* sortDescending;
    QAction* search;
    QMenu* filter;                     // "Filtr", holding the six operators
    std::array<QAction*, 6> operators; // =, <>, >, >=, <, <=
    QAction* showFilter;
    QAction* clearFilter;
    QAction* removeLast;
    QAction* exportCsv;
    QAction* exportXlsx;
};

// Appends the commands to `menu`: the two sorts, a separator, the column search,
// a separator, the "Filtr" submenu with the six operators, then "zobrazit filtr",
// "smazat celý filtr" and "smazat poslední", a separator, "Export do CSV…" and
// "Export do Excelu…".
GridMenuActions addGridCommands(QMenu* menu);

// Opens `menu` where the grid is right-clicked (or at the menu key).
void useAsContextMenu(QAbstractScrollArea* grid, QMenu* menu);

} // namespace velmora
