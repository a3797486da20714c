/*
 * Builds the register grid's designed columns and turns a register field into the title the grid
 * shows for it. Each column gives its field, caption and width, and some give one or two
 * alignments. A title is looked up first among the shown columns, so a stored layout's caption
 * wins, then among the designed ones. Field names match without regard to case.
 */
#include "RegisterColumns.h"

namespace velmora {

GridColumns registerColumns() {
    constexpr Qt::Alignment left = Qt::AlignLeft;
    constexpr Qt::Alignment centre = Qt::AlignHCenter;
    constexpr Qt::Alignment right = Qt::AlignRight;
    return {
        gridColumn("PORADI", "pořadí", 40, left, centre),
        gridColumn("PARTIECELA", "", 90),
        gridColumn("NAZ_DRU", "", 150),
        gridColumn("NAZ_ODRU", "", 130),
        gridColumn("STUPEN", "gen", 25),
        gridColumn("UZN_PLOCH", "uzn.plo", 40, centre),
        gridColumn("ODHAD_VYN", "odh.vynos", 60, right),
        gridColumn("ICO", "", 60),
        gridColumn("NAZEVPODNI", "", 200),
        gridColumn("KODPAR", "", 130),
        gridColumn("SUMAPP", "suma PP", 60, right),
        gridColumn("DAT_VU", "datum VU", 70, centre, right),
        gridColumn("MNOZVU", "do velmrora", 60),
        gridColumn("LINKA1", "", 80),
        gridColumn("LINKA2", "", 80),
        gridColumn("LINKA3", "", 80),
        gridColumn("ODHADPR", "odhad %", 49, left, centre),
        gridColumn("ODHADVU", "odhad kg", 70, right),
        gridColumn("MNOZCI", "čistého kg", 60, right),
        gridColumn("UKONCENO", "ukončeno", 70, centre, right),
        gridColumn("PR", "výnos %", 48),
        gridColumn("VYNOS", "výnos kg", 80, right),
    };
}

QString registerColumnTitle(const GridColumns& shown, const QString& field) {
    if (field.compare(QLatin1String("POZNAMKA"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("poznámka"); // the note box's title: the grid has no such column
    // The shown list comes first. With an empty `shown`, for example, the designed column's
    // caption is used.
    for (const GridColumns& columns : {shown, registerColumns()})
        for (const GridColumn& column : columns)
            if (column.field.compare(field, Qt::CaseInsensitive) == 0)
                return column.caption();
    // A field that neither list has, such as one a stored layout left out and the design lacks,
    // comes back under its own name.
    return field;
}

} // namespace velmora
