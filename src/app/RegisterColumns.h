#pragma once
#include "../widgets/GridColumn.h"

namespace velmora {

// The register grid's designed columns, shown unless a stored layout replaces them.
GridColumns registerColumns();
// A register field as the grid names it: its column's title among `shown`, else the
// designed one; the note, which has no column, by its box's title.
QString registerColumnTitle(const GridColumns& shown, const QString& field);

} // namespace velmora
