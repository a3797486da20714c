#pragma once
#include "../db/Connection.h"
#include "../db/ResultSet.h"
#include "../register/EditableColumns.h"
#include "../register/SaveBatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace velmora {

class CellEditorStrip;
class ChangeRecorder;
class DataGrid;
class DataSet;
class RegisterFollowing;
namespace db {
class Query;
}

// The register's cell editor from opening to closing: the save writes the edited value in
// a transaction with its change-log rows, unless another workstation changed that value
// since the editor opened and the user chooses to keep theirs; then it puts the lot as
// saved into the register and closes the editor.
class CellEditing {
public:
    // What the editing needs of the window that shows the register.
    struct Window {
        db::Connection& connection;
        db::Query& commands; // the window's traced commands
        ChangeRecorder& changes;
        DataSet& rows;
        const DataGrid& grid;
        CellEditorStrip& editor;
        RegisterFollowing& following;
        // Reads the register as a rebuild does, following the log afresh.
        std::function<void()> readRegister;
    };

    explicit CellEditing(Window window);

    // Opens the editor for the current lot's column; the table's looks rest meanwhile.
    void openEditor(const EditableColumn& column, const QString& title);
    // Writes the edited value, refreshes its lot and closes the editor; throws where the lot
    // has left the register. A user who keeps the colleague's value keeps the editor open.
    void save();
    // Closes the editor without writing; the table's looks resume and what other
    // workstations did to the edited lot meanwhile shows.
    void closeEditor();

private:
    // One try of the save: false, with nothing written, when the value changed meanwhile.
    bool saveCell(CellSave& save, qint64 lotId, db::ResultSet& after,
                  db::ResultSet& changedMeanwhile);
    void refreshAfterSave(const QString& field, qint64 lotId, const db::ResultSet& after);
    // Last change of the register table as the server reports it; empty when unknown.
    std::optional<QDateTime> registerUpdateTime();
    QString columnTitle(const QString& field) const;

    // Whether the lot's value in the editor was changed by another workstation since the
    // editor opened (`lotNow`: the lot's row as read at the save).
    bool changedSinceOpened(const db::ResultSet& lotNow) const;
    bool holdsValue(const db::ResultSet& lotNow, int column, const CellValue& value) const;
    // Asks whether to save over that change, showing both values.
    bool askOverwrite(const db::ResultSet& lotNow);
    bool groupedInGrid(const QString& field) const;
    QString shownLikeGrid(const db::ResultSet& lotNow, int column) const;
    QString editedLikeGrid(const db::ResultSet& lotNow, int column) const;

    Window m_window;
    // The edited value as the editor loaded it (its raw text; none for NULL).
    std::optional<std::optional<QByteArray>> m_editLoaded;
};

} // namespace velmora
