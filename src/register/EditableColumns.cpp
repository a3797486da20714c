/*
 * Maps a register column name to its cell editor and load kind through a fixed table searched in
 * order.
 */
#include "EditableColumns.h"

namespace velmora {

const EditableColumn* editableColumn(const QString& field) {
    using K = CellEditorKind;
    using L = CellLoad;
    // Function-local static, built once, so the returned pointers stay valid for the program's
    // life.
    static const EditableColumn columns[] = {
        {"PORADI", K::WholeNumber, L::Integer},    {"UZN_PLOCH", K::WholeNumber, L::Integer},
        {"ODHAD_VYN", K::TwoDecimals, L::Integer}, {"DAT_VU", K::Date, L::DateOrToday},
        {"MNOZVU", K::WholeNumber, L::Integer},    {"ODHADPR", K::TwoDecimals, L::Decimal},
        {"LINKA1", K::ShortText, L::Text},         {"LINKA2", K::ShortText, L::Text},
        {"LINKA3", K::ShortText, L::Text},         {"MNOZCI", K::WholeNumber, L::Integer},
        {"UKONCENO", K::Date, L::DateOrToday},     {"POZNAMKA", K::Note, L::Lines},
    };
    // A linear scan; each of the twelve names appears once, so the first match is the only one.
    for (const EditableColumn& column : columns)
        if (field == QLatin1String(column.field))
            return &column;
    return nullptr;
}

} // namespace velmora
