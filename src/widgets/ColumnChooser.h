#pragma once
#include "GridColumn.h"

#include <QObject>
#include <QStringList>

class QMenu;
class QPoint;

namespace velmora {

class DataGrid;

// The menu "Sloupce" of a grid's column titles: every field of the list with a check mark
// (shown or hidden), "Zobrazit všechny" and "Výchozí rozvržení" (the designed columns).
// It opens on a right-click on the titles, and it is a submenu of the grid's own context
// menu, which Shift+F10 and the Menu key open from the keyboard (the titles never hold
// the focus: Tab moves between the cells). The list's key field can be
// shown but never hidden, so a row always says which one it is. Dragging a title moves
// its column and dragging its edge sizes it; the grid keeps all of it for the session.
class ColumnChooser : public QObject {
    Q_OBJECT
public:
    ColumnChooser(DataGrid& grid, GridColumns designed, QString keyField);

    QMenu* menu() const { return m_menu; }
    // Appends a separator and the menu, as a submenu, to the grid's context menu.
    void addTo(QMenu* contextMenu);
    // The fields the menu offers: the grid's columns in display order, then the list's
    // other fields in the list's order.
    QStringList fields() const;
    // A layout read from a file: shown at once with the key column in it; the columns of
    // fields the list does not have go when the list has opened, named by unknownFields().
    void useLayout(const GridColumns& layout);

signals:
    void unknownFields(const QStringList& fields);

private:
    void fillMenu();
    void popUp(const QPoint& at);
    void leaveOutUnknownFields();

    DataGrid& m_grid;
    GridColumns m_designed;
    QString m_keyField;
    QMenu* m_menu;
    bool m_layoutToCheck = false; // a layout from a file, until the list has opened
};

} // namespace velmora
