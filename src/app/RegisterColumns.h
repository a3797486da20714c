#pragma once
#include "../widgets/GridColumn.h"

namespace velmora {

// The register grid's designed columns, shown unless a stored layout replaces them.
GridColumns registerColumns();

} // namespace velmora
