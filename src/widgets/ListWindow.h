#pragma once
#include "ListState.h"

#include <QStringList>

namespace velmora {

class DataGrid;

// How an export names a list: the file it proposes (without its extension), and for a
// workbook the sheet, the title and the fields summed in a last row "celkem".
struct ExportNames {
    QString fileName;
    QString sheet;
    QString title;
    QStringList summedFields;
};

// What a list window offers the filter, sort and search commands: its grid, its list
// state, its re-query and how the lookup dialog searches it.
class ListWindow {
public:
    virtual ~ListWindow() = default;
    virtual DataGrid& listGrid() = 0;
    virtual ListState& listState() = 0;
    // Rebuilds the WHERE clause from the state and re-opens the list.
    virtual void udelejSQL() = 0;
    // The lookup dialog's mode for this list: 11 the register, 12 the PP list.
    virtual int lookupMode() const = 0;
    // Whether the list takes its order from the sort commands.
    virtual bool isSortable() const = 0;
    // How exports name the list.
    virtual ExportNames exportNames() const = 0;
    // A word in the window's status line about what a list command did not do; an empty
    // text takes it away.
    virtual void showNotice(const QString& text) = 0;
};

} // namespace velmora
