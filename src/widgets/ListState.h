#pragma once
#include <QString>

namespace velmora {

// What a list window keeps of its filter, sort and WHERE clause.
struct ListState {
    QString filtrSQL1;  // the filter fragment: empty, or " and " cond { " AND " cond }
    QString textFiltr;  // the readable filter
    QString znakSQL1;   // the operator of the filter command being carried out
    QString JakySLO;    // the filter-list key: base name of the two history files
    QString filtrTXT;   // the whole WHERE clause of the list, built by its re-query
    QString setridSQL1; // the order clause of the list
};

} // namespace velmora
