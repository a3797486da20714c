// The main window follows the other workstations through the change log: a look at the
// log's newest row every second, on the watcher's session, and when it grew, the rows
// after the last one seen and the register rows of the lots they name. Changed values are
// put in place and marked; a deleted lot's row goes, and a lot taken over comes in where the
// register's order puts it, or the season is read again where the order cannot tell. A move
// reads the season again. Each keeps the user's lot, column and scroll position. Nothing of
// it touches the cell editor: the lot being edited is brought up to date when it closes.
#include "../filter/RowOrder.h"
#include "../reports/RowsProgress.h"
#include "../services/Messages.h"
#include "../services/SqlValues.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/Formats.h"
#include "CellEditorStrip.h"
#include "TForm1.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <set>

namespace velmora {

namespace {

qint64 nowMs() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// Light amber: it stands out beside the grid's white and its blue selection, in colour and
// in grey alike.
const QColor markColour(0xFF, 0xD8, 0x6B);

std::optional<QByteArray> rawValue(const db::ResultSet& rows, int row, int column) {
    if (rows.isNull(row, column))
        return std::nullopt;
    const std::string_view raw = rows.raw(row, column);
    return QByteArray(raw.data(), qsizetype(raw.size()));
}

} // namespace

void TForm1::startFollowing() {
    m_followTimer = new QTimer(this);
    m_followTimer->setObjectName(QStringLiteral("TimerSledovani"));
    m_followTimer->setInterval(followInterval);
    connect(m_followTimer, &QTimer::timeout, this, guarded([this] { followTick(); }));
    m_fadeTimer = new QTimer(this);
    m_fadeTimer->setInterval(5000);
    connect(m_fadeTimer, &QTimer::timeout, this, [this] { fadeMarks(); });
    DBGrid1->setCellHint([this](const db::ResultSet& rows, int record, int column, int role) {
        return cellHint(rows, record, column, role);
    });
}

// At each rebuild of the register: the log is followed from its newest rows as the
// rebuild's own reading begins, so that nothing committed after it is missed, also a row
// whose id was given before the newest one's and that commits after them.
bool TForm1::restartFollowing() {
    ++m_registerGeneration;
    m_cursor.reset();
    m_heldLot = {};           // older than the rows this reading brings
    m_rebuildPending = false; // this is the reading it waited for
    // A look at the log that failed once (its right taken away for a moment) is tried
    // again; a log missing at the start stays off until the next start.
    m_followOff = false;
    return m_changes.state() == ChangeLogState::On;
}

void TForm1::followFrom(db::Connection::Read& newestIds) {
    try {
        m_cursor.startAfterRows(newestIds.take(), nowMs());
    } catch (const db::DatabaseError& error) {
        if (!offStateOf(error.code()))
            throw;
        m_followOff = true; // the table's time and the refresh button, as without the log
        return;
    }
    m_followTimer->start();
}

bool TForm1::canFollow() {
    return !m_followOff && m_cursor.isStarted() && !m_serverAway && m_watched == Watched::Server &&
           FDQuery1->isOpen();
}

void TForm1::followTick() {
    // Positions changed elsewhere while a command of the user's waited for the server.
    if (m_rebuildPending && !editor->isOpen() && !FDConnection1.isBusy() && !m_serverAway &&
        !RowsProgress::anyRunning()) {
        rebuildKeepingPlace();
        return;
    }
    if (canFollow())
        m_watch->poll(false, true);
}

db::ChangeWatch::Reading TForm1::followReading() {
    if (!canFollow())
        return {};
    auto reading = std::make_shared<LogReading>();
    m_reading = reading;
    m_readingGeneration = m_registerGeneration;
    return [cursor = m_cursor, season = registerSeason(), filter = state.filtrSQL1,
            own = m_changes.loggedAuthor(), reading](db::Connection& connection) {
        *reading = cursor.read(connection, season, filter, own);
    };
}

void TForm1::takeReading(const LogReading& reading) {
    if (m_readingGeneration != m_registerGeneration || !m_cursor.isStarted())
        return; // read for a register since rebuilt
    if (RowsProgress::anyRunning())
        return; // an export or print is writing the rows: read again once it is done
    if (reading.off) {
        m_followOff = true;
        m_followTimer->stop();
        return;
    }
    m_cursor.take(reading, nowMs());
    for (const FollowedChange& change : reading.changes)
        if (!m_loggedUntil.isValid() || change.time > m_loggedUntil)
            m_loggedUntil = change.time;
    if (reading.overflow) {
        rebuildKeepingPlace();
        return;
    }
    std::vector<FollowedChange> others;
    const ChangeAuthor own = m_changes.loggedAuthor();
    for (const FollowedChange& change : reading.changes)
        if (!isOwn(change, own) && change.season == registerSeason())
            others.push_back(change);
    if (others.empty())
        return;
    markChanges(others);
    // A changed value of the column the register is sorted by can move its row among the
    // others: the season is read again in its order, which the exports and print keep too.
    const auto movesRow = [this](const FollowedChange& change) {
        return movesOtherLots(change) || isOrderedBy(state.setridSQL1, change.field);
    };
    if (std::any_of(others.begin(), others.end(), movesRow))
        rebuildKeepingPlace();
    else
        applyLots(reading.lots, others);
    // A row put in place is drawn anew with its marks; the one held for the editor, and a
    // row whose change was only marked, are told.
    for (const FollowedChange& change : others)
        DBGrid1->hintsChanged(FDQuery1->rowOf(change.lotId));
    if (!m_marks.isEmpty())
        m_fadeTimer->start();
}

void TForm1::markChanges(const std::vector<FollowedChange>& changes) {
    const db::ResultSet& records = FDQuery1->records();
    for (const FollowedChange& change : changes) {
        const QTime local =
            (change.timeUtc.isValid() ? change.timeUtc.toLocalTime() : change.time).time();
        if (isTakeOver(change) || isDeletion(change)) {
            // On the lot's code; a deleted lot shows only while its editor holds it.
            m_marks.mark(change.lotId, QStringLiteral("PARTIECELA"),
                         {isTakeOver(change) ? takeOverNote(changedBy(change), local)
                                             : deletionNote(changedBy(change), local),
                          changedBy(change),
                          {},
                          nowMs()});
            continue;
        }
        const int column = records.fieldIndex(change.field);
        const db::FieldInfo* field = column >= 0 ? &records.field(column) : nullptr;
        const QString before = change.before ? shownLoggedValue(*change.before, field) : QString();
        const QString after = change.after ? shownLoggedValue(*change.after, field) : QString();
        m_marks.mark(
            change.lotId, change.field,
            {changeNote(changedBy(change), local, columnTitle(change.field), before, after),
             changedBy(change), after, nowMs()});
    }
}

// No lot moved: each changed lot is put in place, taken out or put in where the register's
// order puts it, without reading the season again where the order allows it.
void TForm1::applyLots(const db::ResultSet& lots, const std::vector<FollowedChange>& changes) {
    db::ResultSet shown = lots;
    const qint64 edited = editor->isOpen() ? editor->lotId() : -1;
    const int id = lots.fieldIndex(QStringLiteral("id"));
    std::set<qint64> read;
    for (int row = lots.rowCount() - 1; row >= 0; --row) {
        read.insert(lots.integer(row, id));
        // The lot being edited keeps what the editor was opened on until it closes.
        if (lots.integer(row, id) == edited) {
            HeldLot held{edited, lots};
            for (int other = lots.rowCount() - 1; other >= 0; --other)
                if (other != row)
                    held.row.removeRow(other);
            m_heldLot = std::move(held);
            ++m_heldReadings;
            shown.removeRow(row);
        }
    }
    bool readAgain = !insertLots(shown, FDQuery1->refreshRows(shown));
    // A lot named but not read was deleted, or has left the register's filter.
    std::set<qint64> gone, deleted;
    for (const FollowedChange& change : changes)
        if (!read.count(change.lotId)) {
            gone.insert(change.lotId);
            if (isDeletion(change))
                deleted.insert(change.lotId);
        }
    for (const qint64 lot : gone) {
        if (lot != edited)
            FDQuery1->removeRowOf(lot);
        else if (deleted.count(lot)) {
            m_heldLot = HeldLot{lot, {}}; // its row stays with the editor; a save tells
            ++m_heldReadings;
        } else
            readAgain = true; // once the editor closes: the user's own save may bring it back
    }
    if (readAgain)
        rebuildKeepingPlace();
    else
        showNote();
}

bool TForm1::insertLots(const db::ResultSet& lots, const std::vector<qint64>& newLots) {
    if (newLots.empty())
        return true;
    const int id = lots.fieldIndex(QStringLiteral("id"));
    for (const qint64 lot : newLots)
        for (int row = 0; row < lots.rowCount(); ++row) {
            if (lots.integer(row, id) != lot)
                continue;
            const std::optional<int> place =
                placeInOrder(FDQuery1->records(), state.setridSQL1, lots, row);
            if (!place || !FDQuery1->insertRow(*place, lots, row))
                return false;
        }
    return true;
}

void TForm1::rebuildKeepingPlace() {
    // Positions are not moved under an open editor, a command that waits, nor an export
    // or print that is writing the rows.
    if (editor->isOpen() || FDConnection1.isBusy() || RowsProgress::anyRunning()) {
        m_rebuildPending = true;
        return;
    }
    m_rebuildPending = false;
    const int offset = FDQuery1->currentRow() - DBGrid1->verticalScrollBar()->value();
    Button1Click();
    if (FDQuery1->currentRow() >= 0)
        DBGrid1->verticalScrollBar()->setValue(FDQuery1->currentRow() - offset);
}

// The editor closed: what other workstations did meanwhile shows now.
void TForm1::afterEditorClosed() {
    m_editLoaded.reset();
    if (m_heldLot && m_heldLot->row.rowCount() == 1)
        FDQuery1->refreshRows(m_heldLot->row);
    else if (m_heldLot)
        FDQuery1->removeRowOf(m_heldLot->id);
    m_heldLot.reset();
    if (m_rebuildPending)
        rebuildKeepingPlace();
}

void TForm1::fadeMarks() {
    if (m_marks.expire(nowMs()))
        DBGrid1->hintsChanged();
    if (m_marks.isEmpty())
        m_fadeTimer->stop();
}

QVariant TForm1::cellHint(const db::ResultSet& rows, int record, int column, int role) const {
    if (m_marks.isEmpty() || (role != Qt::BackgroundRole && role != Qt::ToolTipRole &&
                              role != Qt::AccessibleDescriptionRole))
        return {};
    const int id = rows.fieldIndex(QStringLiteral("id"));
    const ChangeMarks::Mark* mark =
        id < 0 ? nullptr : m_marks.find(rows.integer(record, id), rows.field(column).name);
    if (!mark)
        return {};
    if (role == Qt::BackgroundRole)
        return markColour;
    return mark->note;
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
