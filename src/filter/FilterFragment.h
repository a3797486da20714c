#pragma once
#include "../services/SqlValues.h"

#include <QString>
#include <optional>

namespace velmora {

// A filter read back from the history files, which anyone who can write the working
// directory could have edited: taken only in the form the filter commands write it,
// " and " and then conditions joined by " AND ", each a column's name with one of the six
// operators and a number or a text literal, or with "is null" / "is not null". Given back
// written anew: the name as an identifier (sqlIdentifier) and the text through `quote`,
// the connection's quoting routine. Nothing for a line of any other form.
std::optional<QString> rewrittenFilterFragment(const QString& line, const Quote& quote);

} // namespace velmora
