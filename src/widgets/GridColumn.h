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
    bool grouped = false; // numbers with grouped thousands, as totals show them

    QString caption() const { return title.isEmpty() ? field : title; }
    Qt::Alignment cellAlignment(bool numeric) const {
        return alignment.value_or(numeric ? Qt::AlignRight : Qt::AlignLeft);
    }
};

using GridColumns = std::vector<GridColumn>;

// A column of a designed grid: field and title as written in the sources (UTF-8).
inline GridColumn gridColumn(const char* field, const char* title, int width,
                             Qt::Alignment titleAlignment = Qt::AlignLeft,
                             std::optional<Qt::Alignment> alignment = std::nullopt) {
    return GridColumn{QString::fromLatin1(field),
                      QString::fromUtf8(title),
                      width,
                      alignment,
                      titleAlignment,
                      true};
}

} // namespace velmora
