#pragma once
#include <QString>
#include <Qt>
#include <optional>
#include <vector>

namespace velmora {

// One column of a data-aware grid: the bound field and how it is shown.
struct GridColumn {
    QString field;
    QString title; // empty: the grid shows the field name
    int width = 64;
    std::optional<Qt::Alignment> alignment; // unset: numbers right, the rest left
    Qt::Alignment titleAlignment = Qt::AlignLeft;
    bool visible = true;

    QString caption() const { return title.isEmpty() ? field : title; }
};

using GridColumns = std::vector<GridColumn>;

} // namespace velmora
