#pragma once
#include "../db/Query.h"
#include "CrateStatements.h"

#include <vector>

namespace velmora {

// "Zapsat" of the crate sheet: every row with a part number is asked ("Ukládám:") and,
// confirmed, written to its crate through `query`, each statement traced to "a.txt"
// before it is sent. A row that cannot be written (part number, quantity or crate number
// that is none, a crate already on an earlier row, a place the field check refuses now,
// a crate not in the stock) is not sent and is named in the closing message; each place
// is completed to its full name in `rows`. A crate holding another lot's seed, or this
// lot's with another balance than the one written, is overwritten only when the user
// says so. A lot without a code writes nothing.
void writeCrates(std::vector<CrateRow>& rows, const CrateLot& lot, db::Query& query,
                 const Quote& quote);

} // namespace velmora
