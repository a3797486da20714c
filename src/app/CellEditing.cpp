// The register's cell editor: opening it on a cell, the save with its check for a
// colleague's change of the same value, and closing it.
#include "CellEditing.h"

#include "../changelog/ChangeRecorder.h"
#include "../db/ChangeWatch.h"
#include "../db/DeadlockRetry.h"
#include "../db/Query.h"
#include "../db/SequenceTurn.h"
#include "../db/Transaction.h"
#include "../services/Error.h"
#include "../services/Messages.h"
#include "../services/SqlValues.h"
#include "../services/XProcs.h"
#include "../widgets/DataGrid.h"
#include "../widgets/DataSet.h"
#include "../widgets/Formats.h"
#include "CellEditorStrip.h"
#include "RegisterColumns.h"
#include "RegisterFollowing.h"

namespace velmora {

namespace {

std::optional<QByteArray> rawValue(const db::ResultSet& rows, int row, int column) {
    if (rows.isNull(row, column))
        return std::nullopt;
    const std::string_view raw = rows.raw(row, column);
    return QByteArray(raw.data(), qsizetype(raw.size()));
}

} // namespace

CellEditing::CellEditing(Window window) : m_window(std::move(window)) {}

void CellEditing::openEditor(const EditableColumn& column, const QString& title) {
    // The table's time rests while a value is being edited; the log does not.
    m_window.following.stopLooks();
    DataSet& rows = m_window.rows;
    m_window.editor.open(column, title, rows);
    // What the editor was loaded from, to tell a colleague's change of it at the save.
    const db::ResultSet& records = rows.records();
    const int record = rows.record(rows.currentRow());
    const int field = records.fieldIndex(QString::fromLatin1(column.field));
    if (field >= 0)
        m_editLoaded = rawValue(records, record, field);
}

void CellEditing::closeEditor() {
    m_window.editor.hideAll();
    m_window.following.startLooks();
    m_editLoaded.reset();
    m_window.following.editorClosed();
}

void CellEditing::save() {
    CellEditorStrip& editor = m_window.editor;
    if (!editor.isOpen())
        return;
    DataSet& rows = m_window.rows;
    const EditableColumn& column = *editor.column();
    const qint64 lotId = editor.lotId();
    // The save belongs to the lot the editor was opened on, wherever the grid went since.
    if (!rows.locate(QStringLiteral("id"), lotId))
        throw Error(QStringLiteral("Upravovaný záznam už v seznamu není; změna nebyla uložena."));

    const CellValue value = editor.value(); // refuses a date that is not one
    // The lot's own season: its sequence is the one a move changes.
    CellSave save{QString::fromLatin1(column.field), QString::number(lotId),
                  rows.current(QStringLiteral("ROKS")).text(), editor.loadedPoradi(), value};
    db::ResultSet after; // the lot as committed, when the change log read it
    // Another workstation saved this value since the editor opened: the transaction is
    // rolled back, and the user decides outside it (holding no lock) whether to save over it.
    db::ResultSet changedMeanwhile;
    RegisterFollowing& following = m_window.following;
    quint64 heldBefore = following.heldReadings();
    while (!saveCell(save, lotId, after, changedMeanwhile)) {
        if (!askOverwrite(changedMeanwhile))
            return; // the editor stays open with what the user typed
        heldBefore = following.heldReadings();
    }
    // What the following held for the editor before the save is older than the save's own
    // reading. What it read while the save waited for the server may be newer: a colleague's
    // change committed right after this one. The lot is then read once more.
    const bool readWhileSaving = following.heldReadings() != heldBefore;
    following.dropHeldLot();
    refreshAfterSave(save.field, lotId, readWhileSaving ? db::ResultSet() : after);
    if (save.field != QLatin1String("PORADI")) // a move's reading of the season has the time
        following.setTableTime(registerUpdateTime().value_or(dayZero()));
    closeEditor();
    // Another workstation deleted the lot while it was being edited: the update met no
    // row, and the list has followed the table.
    if (!rows.locate(QStringLiteral("id"), lotId))
        throw Error(QStringLiteral("Partie už v registru není (smazala ji jiná pracovní "
                                   "stanice); změna nebyla uložena."));
}

bool CellEditing::saveCell(CellSave& save, qint64 lotId, db::ResultSet& after,
                           db::ResultSet& changedMeanwhile) {
    db::Connection& connection = m_window.connection;
    ChangeRecorder& changes = m_window.changes;
    const bool move = save.field == QLatin1String("PORADI");
    bool saved = false;
    // A transaction refused for a conflict (a deadlock; on a cluster, another node's commit
    // of the same lot or season) runs again from its first read.
    db::retryDeadlocks(
        [&] {
            // A batch takes effect whole or not at all: a connection lost between its
            // statements must not leave the season's sequence half shifted.
            db::ResultSet before; // the lot as the change log compares it
            std::optional<db::Transaction> whole;
            std::optional<db::SequenceTurn> turn;
            if (move) {
                // Workstations take turns with the season's sequence, and a lot moves from
                // where it is now, not from where this register loaded it.
                whole.emplace(connection);
                turn.emplace(connection, save.season);
                save.oldPoradi = currentPoradi(connection, save.id);
                if (const QString read = changes.lotRead(lotId); !read.isEmpty())
                    before = connection.query(read, db::Resend::Never);
            } else {
                whole.emplace(connection, changes.lotRead(lotId), &before);
            }
            if (changedSinceOpened(before)) {
                changedMeanwhile = before;
                saved = false;
                return; // rolled back
            }
            m_window.commands.executeTraced(saveBatch(save, connection.quoter()));
            // One log row per value the save changed, the moved lot's position included,
            // none for the lots a move shifts.
            after = changes.commitChanges(
                *whole, lotId, before, [this](const QString& field) { return columnTitle(field); });
            saved = true;
        },
        move ? db::sequenceAttempts : db::deadlockAttempts);
    return saved;
}

// By the lot's key: while the save waited for the server, other workstations' changes may
// have moved the current row. Without `after` (none read, or one a colleague's later
// change may have overtaken) the lot is read again.
void CellEditing::refreshAfterSave(const QString& field, qint64 lotId, const db::ResultSet& after) {
    if (field == QLatin1String("PORADI")) {
        // Other lots moved too: the season is read as a rebuild reads it, following the log
        // afresh from its newest rows, so that a colleague's change taken in while this
        // reading waited is not covered by rows read before it.
        m_window.readRegister();
        m_window.rows.locate(QStringLiteral("id"), lotId);
    } else if (after.rowCount() == 1) {
        m_window.rows.refreshRows(after); // read in the save's transaction already
    } else {
        m_window.rows.refreshRowOf(lotId);
    }
}

// Read on the program's connection, as part of the save, so that the save's own change
// never shows the notice.
std::optional<QDateTime> CellEditing::registerUpdateTime() {
    db::Query& query = m_window.commands;
    query.close();
    query.sql() = QStringList{
        db::tableStatusStatement(QStringLiteral("pp_vu"), m_window.connection.quoter())};
    const std::optional<QDateTime> time = db::tableUpdateTime(query.open());
    query.close();
    return time;
}

QString CellEditing::columnTitle(const QString& field) const {
    return registerColumnTitle(m_window.grid.columns(), field);
}

bool CellEditing::changedSinceOpened(const db::ResultSet& lotNow) const {
    const CellEditorStrip& editor = m_window.editor;
    if (!m_editLoaded || !editor.isOpen() || lotNow.rowCount() != 1)
        return false;
    // A position shifts with other lots' moves; the user names where the lot goes from
    // wherever it is now.
    const QString field = QString::fromLatin1(editor.column()->field);
    if (field == QLatin1String("PORADI"))
        return false;
    const int column = lotNow.fieldIndex(field);
    if (column < 0 || rawValue(lotNow, 0, column) == *m_editLoaded)
        return false;
    // The value there already is what the user saves: this save's own earlier try whose
    // answer was lost, or a colleague who wrote the same. Nothing to ask about.
    return !holdsValue(lotNow, column, editor.value());
}

// Values compared as what they are, not as shown: a number the editor shows grouped
// ("21 500") is the 21500.00 the table holds.
bool CellEditing::holdsValue(const db::ResultSet& lotNow, int column,
                             const CellValue& value) const {
    const db::FieldInfo& field = lotNow.field(column);
    if (field.type == db::FieldType::Date || field.type == db::FieldType::DateTime)
        return lotNow.date(0, column) == value.date;
    if (field.numeric)
        return !lotNow.isNull(0, column) &&
               qRound64(lotNow.number(0, column) * 100) == qRound64(value.number * 100);
    return displayValue(lotNow, 0, column) == m_window.editor.shownText();
}

// The two values the save question sets side by side, both as the grid shows the column:
// the editor shows a number grouped once it has lost the focus ("21 400").
bool CellEditing::groupedInGrid(const QString& field) const {
    for (const GridColumn& column : m_window.grid.columns())
        if (column.field.compare(field, Qt::CaseInsensitive) == 0)
            return column.grouped;
    return false;
}

QString CellEditing::shownLikeGrid(const db::ResultSet& lotNow, int column) const {
    return groupedInGrid(lotNow.field(column).name) ? displayGroupedValue(lotNow, 0, column)
                                                    : displayValue(lotNow, 0, column);
}

QString CellEditing::editedLikeGrid(const db::ResultSet& lotNow, int column) const {
    const db::FieldInfo& field = lotNow.field(column);
    const CellValue value = m_window.editor.value();
    if (field.type == db::FieldType::Date || field.type == db::FieldType::DateTime)
        return displayDate(value.date);
    if (!field.numeric)
        return m_window.editor.shownText();
    // As the save writes it: the editors take at most two decimals.
    const std::string written = sqlNumber(value.number, 2).toStdString();
    return groupedInGrid(field.name) ? displayAmount(tenThousandths(written))
                                     : displayDecimal(written);
}

bool CellEditing::askOverwrite(const db::ResultSet& lotNow) {
    const CellEditorStrip& editor = m_window.editor;
    const QString field = QString::fromLatin1(editor.column()->field);
    const int column = lotNow.fieldIndex(field);
    const ChangeMarks::Mark* mark = m_window.following.marks().find(editor.lotId(), field);
    const QString who =
        mark ? didWhat(mark->who, "změnila", "změnil") : QStringLiteral("změnila jiná stanice");
    // An emptied value (a note, an end date) is named, not left out of the sentence.
    const QString theirs = shownLikeGrid(lotNow, column), yours = editedLikeGrid(lotNow, column);
    const bool save = messages().question(
        QStringLiteral("Hodnotu \u201E%1\u201C mezitím %2 na %3. Uložit vaši %4?")
            .arg(columnTitle(field), who,
                 theirs.isEmpty() ? QStringLiteral("prázdnou hodnotu") : theirs,
                 yours.isEmpty() ? QStringLiteral("prázdnou hodnotu")
                                 : QStringLiteral("hodnotu ") + yours),
        QStringLiteral("Hodnota se mezitím změnila"));
    if (save)
        m_editLoaded = rawValue(lotNow, 0, column); // the value the user chose to save over
    return save;
}

} // namespace velmora
