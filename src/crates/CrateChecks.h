#pragma once
#include "../db/Query.h"
#include "../services/SqlValues.h"

namespace velmora {

// What the crate sheet says of a crate number being left: the refusal, or empty when the
// number may stand. An empty field is not checked: there is nothing to refuse yet.
QString crateNumberRefusal(const QString& typed);

struct PlaceCheck {
    QString shown;   // the field's text afterwards: a found place's full name
    QString refusal; // empty when the place may take the crate
};

// Looks the typed place up (by name with a hyphen, else by code) on `query`: an unknown
// place and a single-crate place occupied by a crate other than `crate` are refused.
// The field check knows no crate yet (0): any occupant refuses.
PlaceCheck checkPlace(const QString& typed, db::Query& query, const Quote& quote, int crate = 0);

} // namespace velmora
