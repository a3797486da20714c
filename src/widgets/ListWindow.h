#pragma once
#include "ListState.h"

namespace velmora {

class DataGrid;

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
    // The file name the CSV export proposes.
    virtual QString exportFileName() const = 0;
};

} // namespace velmora
