#pragma once
#include <QString>

namespace velmora {

// Which editor of the cell-editor strip serves a register column.
enum class CellEditorKind { WholeNumber, TwoDecimals, Date, ShortText, Note };
// How the editor is loaded from the stored value.
enum class CellLoad { Integer, Decimal, DateOrToday, Text, Lines };

struct EditableColumn {
    const char* field;
    CellEditorKind editor;
    CellLoad load;
};

// The register column that "Změnit" can edit, matched exactly and with regard to case;
// nullptr for every other column.
const EditableColumn* editableColumn(const QString& field);

} // namespace velmora
