#include "RegisterColumns.h"

namespace velmora {

GridColumns registerColumns() {
    constexpr Qt::Alignment left = Qt::AlignLeft;
    constexpr Qt::Alignment centre = Qt::AlignHCenter;
    constexpr Qt::Alignment right = Qt::AlignRight;
    const auto column = [](const char* field, const char* title, int width,
                           Qt::Alignment titleAlignment = Qt::AlignLeft,
                           std::optional<Qt::Alignment> alignment = std::nullopt) {
        return GridColumn{QString::fromLatin1(field),
                          QString::fromUtf8(title),
                          width,
                          alignment,
                          titleAlignment,
                          true};
    };
    return {
        column("PORADI", "pořadí", 40, left, centre),
        column("PARTIECELA", "", 90),
        column("NAZ_DRU", "", 150),
        column("NAZ_ODRU", "", 130),
        column("STUPEN", "gen", 25),
        column("UZN_PLOCH", "uzn.plo", 40, centre),
        column("ODHAD_VYN", "odh.vynos", 60, right),
        column("ICO", "", 60),
        column("NAZEVPODNI", "", 200),
        column("KODPAR", "", 130),
        column("SUMAPP", "suma PP", 60, right),
        column("DAT_VU", "datum VU", 70, centre, right),
        column("MNOZVU", "do velmrora", 60),
        column("LINKA1", "", 80),
        column("LINKA2", "", 80),
        column("LINKA3", "", 80),
        column("ODHADPR", "odhad %", 49, left, centre),
        column("ODHADVU", "odhad kg", 70, right),
        column("MNOZCI", "čistého kg", 60, right),
        column("UKONCENO", "ukončeno", 70, centre, right),
        column("PR", "výnos %", 48),
        column("VYNOS", "výnos kg", 80, right),
    };
}

} // namespace velmora
