#pragma once
#include "../db/Query.h"
#include "CrateStatements.h"

#include <vector>

namespace velmora {

// "Zapsat" of the crate sheet: every row with a part number is asked ("Ukládám:") and,
// confirmed, written to its crate through `query`, each statement traced to "a.txt"
// before it is sent. A row whose quantity or crate number cannot be written, or whose
// crate is not in the stock, is not sent and is named in the closing message; a crate
// holding another lot's balance is overwritten only when the user says so.
void writeCrates(const std::vector<CrateRow>& rows, const CrateLot& lot, db::Query& query,
                 const Quote& quote);

} // namespace velmora
