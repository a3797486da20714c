/*
 * Builds the lookup dialog's one SQL statement for a mode; every mode aliases the searched column
 * as nazev and orders by it.
 */
#include "LookupStatement.h"

#include "../services/SqlValues.h"

namespace velmora {

QStringList lookupStatement(int mode, const QString& field, const QString& vyhl) {
    const QString sloup = sqlIdentifier(field);
    if (mode == 13) // the change log
        return {QStringLiteral("select id, ") + sloup +
                QStringLiteral(" as nazev from pp_vu_zmeny ") + vyhl +
                QStringLiteral(" order by ") + sloup};
    // One row per lot: rows are grouped by PODNIK and PARTIE, and the id is the two joined.
    if (mode == 12)
        return {QStringLiteral("select concat(PODNIK,PARTIE) as id, ") + sloup +
                QStringLiteral(" as nazev from pp ") + vyhl +
                QStringLiteral(" GROUP BY PODNIK,PARTIE order by ") + sloup};
    // Every other mode, 11 included, reads pp_vu.
    return {QStringLiteral("select id, ") + sloup + QStringLiteral(" as nazev from pp_vu ") + vyhl +
            QStringLiteral(" order by ") + sloup};
}

} // namespace velmora
