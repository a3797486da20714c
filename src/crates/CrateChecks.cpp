/*
 * Field checks of the crate sheet: a typed crate number is refused only when present and invalid,
 * and a typed place is looked up, yielding its full name and any refusal. The lookup leaves the
 * caller's query closed for its next statement.
 */
#include "CrateChecks.h"

#include "CrateStatements.h"

namespace velmora {

QString crateNumberRefusal(const QString& typed) {
    if (typed.isEmpty() || isCrateNumber(typed))
        return {};
    return QStringLiteral("Chybné číslo kontejneru!");
}

PlaceCheck checkPlace(const QString& typed, db::Query& query, const Quote& quote, int crate) {
    query.close();
    query.sql() = placeLookupStatement(typed, quote);
    const db::ResultSet& places = query.open();
    PlaceCheck check{typed, {}};
    if (places.rowCount() == 0) {
        check.refusal = QStringLiteral("POZOR! Toto místo nenalezeno.");
    } else {
        const auto column = [&places](const char* name) {
            return places.fieldIndex(QString::fromLatin1(name));
        };
        check.shown = places.text(0, column("misto"));
        const qint64 occupant = places.integer(0, column("cislo"));
        // Only the first found row counts: a single-crate place holding crate 17 refuses crate 12
        // or 0 but accepts 17, and places of other capacities never refuse for an occupant.
        if (places.integer(0, column("pocetmist")) == 1 && occupant > 0 && occupant != crate)
            check.refusal =
                QStringLiteral("POZOR! Toto místo již obsazeno: ") + QString::number(occupant);
    }
    query.close();
    return check;
}

} // namespace velmora
