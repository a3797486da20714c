// The main window's cell editor: opening it on a register cell, saving, cancelling, and a
// colleague's change of the value met at the save.
#include "../db/DeadlockRetry.h"
#include "../db/SequenceTurn.h"
#include "../services/Error.h"
#include "../services/Messages.h"
#include "../services/SqlValues.h"
#include "../services/XProcs.h"
#include "../widgets/Formats.h"
#include "CellEditorStrip.h"
#include "TForm1.h"

#include <QTimer>
#include <optional>

namespace velmora {

namespace {

std::optional<QByteArray> rawValue(const db::ResultSet& rows, int row, int column) {
    if (rows.isNull(row, column))
        return std::nullopt;
    const std::string_view raw = rows.raw(row, column);
    return QByteArray(raw.data(), qsizetype(raw.size()));
}

} // namespace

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
    CellSave save{QString::fromLatin1(column.field), QString::number(lotId), seasonText(),
                  editor->loadedPoradi(), value};
    db::ResultSet after; // the lot as committed, when the change log read it
    // Another workstation saved this value since the editor opened: the transaction is
    // rolled back, and the user decides outside it (holding no lock) whether to save over it.
    db::ResultSet changedMeanwhile;
    while (!saveCell(save, lotId, after, changedMeanwhile))
        if (!askOverwrite(changedMeanwhile))
            return;    // the editor stays open with what the user typed
    m_heldLot.reset(); // older than the save's own reading
    refreshAfterSave(save.field, lotId, after);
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

void TForm1::refreshAfterSave(const QString& field, qint64 lotId, const db::ResultSet& after) {
    if (field == QLatin1String("PORADI")) {
        // Other lots moved too: the whole list is read again.
        FDQuery1->open();
        FDQuery1->locate(QStringLiteral("id"), lotId);
    } else if (after.rowCount() == 1) {
        FDQuery1->refreshCurrentRow(after); // read in the save's transaction already
    } else {
        FDQuery1->refreshCurrentRow();
    }
}

bool TForm1::changedSinceOpened(const db::ResultSet& lotNow) const {
    if (!m_editLoaded || !editor->isOpen() || lotNow.rowCount() != 1)
        return false;
    // A position shifts with other lots' moves; the user names where the lot goes from
    // wherever it is now.
    const QString field = QString::fromLatin1(editor->column()->field);
    if (field == QLatin1String("PORADI"))
        return false;
    const int column = lotNow.fieldIndex(field);
    if (column < 0 || rawValue(lotNow, 0, column) == *m_editLoaded)
        return false;
    // The value there already is what the user saves: this save's own earlier try whose
    // answer was lost, or a colleague who wrote the same. Nothing to ask about.
    return !holdsValue(lotNow, column, editor->value());
}

// Values compared as what they are, not as shown: a number the editor shows grouped
// ("21 500") is the 21500.00 the table holds.
bool TForm1::holdsValue(const db::ResultSet& lotNow, int column, const CellValue& value) const {
    const db::FieldInfo& field = lotNow.field(column);
    if (field.type == db::FieldType::Date || field.type == db::FieldType::DateTime)
        return lotNow.date(0, column) == value.date;
    if (field.numeric)
        return !lotNow.isNull(0, column) &&
               qRound64(lotNow.number(0, column) * 100) == qRound64(value.number * 100);
    return displayValue(lotNow, 0, column) == editor->shownText();
}

// The two values the save question sets side by side, both as the grid shows the column:
// the editor shows a number grouped once it has lost the focus ("21 400").
bool TForm1::groupedInGrid(const QString& field) const {
    for (const GridColumn& column : DBGrid1->columns())
        if (column.field.compare(field, Qt::CaseInsensitive) == 0)
            return column.grouped;
    return false;
}

QString TForm1::shownLikeGrid(const db::ResultSet& lotNow, int column) const {
    return groupedInGrid(lotNow.field(column).name) ? displayGroupedValue(lotNow, 0, column)
                                                    : displayValue(lotNow, 0, column);
}

QString TForm1::editedLikeGrid(const db::ResultSet& lotNow, int column) const {
    const db::FieldInfo& field = lotNow.field(column);
    const CellValue value = editor->value();
    if (field.type == db::FieldType::Date || field.type == db::FieldType::DateTime)
        return displayDate(value.date);
    if (!field.numeric)
        return editor->shownText();
    // As the save writes it: the editors take at most two decimals.
    const std::string written = sqlNumber(value.number, 2).toStdString();
    return groupedInGrid(field.name) ? displayAmount(tenThousandths(written))
                                     : displayDecimal(written);
}

bool TForm1::askOverwrite(const db::ResultSet& lotNow) {
    const QString field = QString::fromLatin1(editor->column()->field);
    const int column = lotNow.fieldIndex(field);
    const ChangeMarks::Mark* mark = m_marks.find(editor->lotId(), field);
    const QString who =
        mark ? QStringLiteral("stanice ") + mark->cisloPC : QStringLiteral("jiná stanice");
    const bool save = messages().question(
        QStringLiteral("Hodnotu \u201E%1\u201C mezitím změnila %2 na %3. Uložit vaši hodnotu %4?")
            .arg(columnTitle(field), who, shownLikeGrid(lotNow, column),
                 editedLikeGrid(lotNow, column)),
        QStringLiteral("Hodnota se mezitím změnila"));
    if (save)
        m_editLoaded = rawValue(lotNow, 0, column); // the value the user chose to save over
    return save;
}

} // namespace velmora
