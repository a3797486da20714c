// The main window's cell editor: opening it on a register cell, saving, cancelling.
#include "../db/DeadlockRetry.h"
#include "../db/SequenceTurn.h"
#include "../db/Transaction.h"
#include "../services/Error.h"
#include "../services/XProcs.h"
#include "CellEditorStrip.h"
#include "TForm1.h"

#include <QTimer>
#include <optional>

namespace velmora {

void TForm1::Zmnit1Click() {
    const EditableColumn* column = editableColumn(DBGrid1->selectedField());
    if (!column || FDQuery1->isEmpty())
        return;
    openEditor(*column, DBGrid1->selectedTitle());
}

void TForm1::ZmenitPoznamku1Click() {
    // The designed grid has no note column: the note box is where a user finds the note.
    if (FDQuery1->isEmpty())
        return;
    openEditor(*editableColumn(QStringLiteral("POZNAMKA")), QStringLiteral("poznámka"));
}

void TForm1::openEditor(const EditableColumn& column, const QString& title) {
    Timer1->stop(); // the table's time rests while a value is being edited; the log does not
    editor->open(column, title, *FDQuery1);
    // What the editor was loaded from, to tell a colleague's change of it at the save.
    const db::ResultSet& records = FDQuery1->records();
    const int record = FDQuery1->record(FDQuery1->currentRow());
    const int field = records.fieldIndex(QString::fromLatin1(column.field));
    if (field >= 0) {
        const std::string_view raw = records.raw(record, field);
        m_editLoaded =
            records.isNull(record, field)
                ? std::optional<QByteArray>()
                : std::optional<QByteArray>(QByteArray(raw.data(), qsizetype(raw.size())));
    }
}

void TForm1::vstButton4Click() {
    editor->hideAll();
    Timer1->start();
    afterEditorClosed();
}

void TForm1::vstButton3Click() {
    if (!editor->isOpen())
        return;
    const EditableColumn& column = *editor->column();
    const qint64 lotId = editor->lotId();
    // The save belongs to the lot the editor was opened on, wherever the grid went since.
    if (!FDQuery1->locate(QStringLiteral("id"), lotId))
        throw Error(QStringLiteral("Upravovaný záznam už v seznamu není; změna nebyla uložena."));

    const CellValue value = editor->value(); // refuses a date that is not one
    // The lot's own season: its sequence is the one a move changes.
    CellSave save{QString::fromLatin1(column.field), QString::number(lotId),
                  FDQuery1->current(QStringLiteral("ROKS")).text(), editor->loadedPoradi(), value};
    db::ResultSet after; // the lot as committed, when the change log read it
    // Another workstation saved this value since the editor opened: the transaction is
    // rolled back, and the user decides outside it (holding no lock) whether to save over it.
    db::ResultSet changedMeanwhile;
    quint64 heldBefore = m_heldReadings;
    while (!saveCell(save, lotId, after, changedMeanwhile)) {
        if (!askOverwrite(changedMeanwhile))
            return; // the editor stays open with what the user typed
        heldBefore = m_heldReadings;
    }
    // What the following held for the editor before the save is older than the save's own
    // reading. What it read while the save waited for the server may be newer: a colleague's
    // change committed right after this one. The lot is then read once more.
    const bool readWhileSaving = m_heldReadings != heldBefore;
    m_heldLot.reset();
    refreshAfterSave(save.field, lotId, readWhileSaving ? db::ResultSet() : after);
    Ucas = registerUpdateTime().value_or(dayZero());
    vstButton4Click();
    // Another workstation deleted the lot while it was being edited: the update met no
    // row, and the list has followed the table.
    if (!FDQuery1->locate(QStringLiteral("id"), lotId))
        throw Error(QStringLiteral("Partie už v registru není (smazala ji jiná pracovní "
                                   "stanice); změna nebyla uložena."));
}

bool TForm1::saveCell(CellSave& save, qint64 lotId, db::ResultSet& after,
                      db::ResultSet& changedMeanwhile) {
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
                whole.emplace(FDConnection1);
                turn.emplace(FDConnection1, save.season);
                save.oldPoradi = currentPoradi(FDConnection1, save.id);
                if (const QString read = m_changes.lotRead(lotId); !read.isEmpty())
                    before = FDConnection1.query(read, db::Resend::Never);
            } else {
                whole.emplace(FDConnection1, m_changes.lotRead(lotId), &before);
            }
            if (changedSinceOpened(before)) {
                changedMeanwhile = before;
                saved = false;
                return; // rolled back
            }
            FDQuery2.executeTraced(saveBatch(save, FDConnection1.quoter()));
            // One log row per value the save changed, the moved lot's position included,
            // none for the lots a move shifts.
            after = m_changes.commitChanges(
                *whole, lotId, before, [this](const QString& field) { return columnTitle(field); });
            saved = true;
        },
        move ? db::sequenceAttempts : db::deadlockAttempts);
    return saved;
}

// By the lot's key: while the save waited for the server, other workstations' changes may
// have moved the current row. Without `after` (none read, or one a colleague's later
// change may have overtaken) the lot is read again.
void TForm1::refreshAfterSave(const QString& field, qint64 lotId, const db::ResultSet& after) {
    if (field == QLatin1String("PORADI")) {
        // Other lots moved too: the season is read as a rebuild reads it, following the log
        // afresh from its newest rows, so that a colleague's change taken in while this
        // reading waited is not covered by rows read before it.
        readRegister();
        FDQuery1->locate(QStringLiteral("id"), lotId);
    } else if (after.rowCount() == 1) {
        FDQuery1->refreshRows(after); // read in the save's transaction already
    } else {
        FDQuery1->refreshRowOf(lotId);
    }
}

} // namespace velmora
