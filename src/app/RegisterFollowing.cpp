// The register follows the other workstations through the change log: a look at the log's
// newest row every second, on the watcher's session, and when it grew, the rows after the
// last one seen and the register rows of the lots they name. Changed values are put in
// place and marked; a deleted lot's row goes, and a lot taken over comes in where the
// register's order puts it, or the season is read again where the order cannot tell. A
// move reads the season again. Each keeps the user's lot, column and scroll position.
// The register table's last change is looked at too, for what the log does not tell.
#include "RegisterFollowing.h"

#include "../changelog/ChangeRecorder.h"
#include "../filter/RowOrder.h"
#include "../reports/RowsProgress.h"
#include "../widgets/DataGrid.h"
#include "../widgets/DataSet.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/Formats.h"
#include "../widgets/ListState.h"
#include "CellEditorStrip.h"
#include "RegisterColumns.h"
#include "ServerState.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <set>

namespace velmora {

namespace {

constexpr int pollInterval = 10000;  // ms between two looks at the register table
constexpr int followInterval = 1000; // ms between two looks at the change log

// A look waits this long at most, so that a window closed during one is not held up.
constexpr db::ChangeWatch::Timeouts watchTimeouts{std::chrono::seconds(3), std::chrono::seconds(5)};

qint64 nowMs() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// Light amber: it stands out beside the grid's white and its blue selection, in colour and
// in grey alike.
const QColor markColour(0xFF, 0xD8, 0x6B);

} // namespace

RegisterFollowing::RegisterFollowing(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window)) {
    setObjectName(QStringLiteral("Sledovani"));
    m_tableTimer = new QTimer(this);
    m_tableTimer->setObjectName(QStringLiteral("Timer1"));
    m_tableTimer->setInterval(pollInterval);
    connect(m_tableTimer, &QTimer::timeout, this, guarded([this] { lookAtTable(); }));
    m_followTimer = new QTimer(this);
    m_followTimer->setObjectName(QStringLiteral("TimerSledovani"));
    m_followTimer->setInterval(followInterval);
    connect(m_followTimer, &QTimer::timeout, this, guarded([this] { followTick(); }));
    m_fadeTimer = new QTimer(this);
    m_fadeTimer->setInterval(5000);
    connect(m_fadeTimer, &QTimer::timeout, this, [this] { fadeMarks(); });
    m_window.grid.setCellHint([this](const db::ResultSet& rows, int record, int column, int role) {
        return cellHint(rows, record, column, role);
    });
}

RegisterFollowing::~RegisterFollowing() = default;

void RegisterFollowing::watch(const db::ConnectionParams& params) {
    m_watch = std::make_unique<db::ChangeWatch>(params, QStringLiteral("pp_vu"), watchTimeouts);
    m_watch->setReading([this] { return followReading(); });
    connect(m_watch.get(), &db::ChangeWatch::looked, this, [this](const db::TableLook& look) {
        reportErrors([this, &look] { takeLook(look); });
        if (look.read)
            emit changesFollowed();
        if (look.status)
            emit changeCheckDone();
    });
}

// Where the log is followed, it is read in the same look, after the table's time: a time
// its rows explain needs no refresh button.
void RegisterFollowing::lookAtTable() { m_watch->poll(true, canFollow()); }

bool RegisterFollowing::isLooking() const { return m_watch->isLooking(); }

void RegisterFollowing::stopLooks() { m_tableTimer->stop(); }

void RegisterFollowing::startLooks() { m_tableTimer->start(); }

void RegisterFollowing::takeLook(const db::TableLook& look) {
    // Other workstations' changes, also while a value is being edited; a look that failed
    // here is left to the table's look, which follows the server's state.
    if (look.read && look.outcome == db::TableLook::Outcome::Seen && m_reading) {
        const std::shared_ptr<LogReading> reading = std::move(m_reading);
        if (!m_window.connection.isBusy() || !reading->overflow)
            takeReading(*reading);
    }
    if (!look.status)
        return;
    // The table's looks rested while the watcher looked (a value being edited, a rebuild
    // that failed, a refused login): what it found is for a later look.
    if (!m_tableTimer->isActive())
        return;
    using Outcome = db::TableLook::Outcome;
    // A command of the user's waits for the server: the label and the crate panel learn of a
    // server away at once; reading the register again, or a box, is for a later look.
    using Watched = ServerState::Watched;
    ServerState& server = m_window.server;
    if (m_window.connection.isBusy()) {
        if (look.outcome == Outcome::Unreachable)
            server.watcherSaw(Watched::Away);
        return;
    }
    switch (look.outcome) {
    case Outcome::Seen:
        server.watcherSaw(Watched::Server);
        if (server.isAway())
            resumeAfterOutage();
        else if (!look.time || *look.time > m_tableTime)
            showChangeNotice(look);
        return;
    case Outcome::Unreachable:
        server.watcherSaw(Watched::Away); // the label says so; no box at every look
        waitForServer();
        return;
    case Outcome::Refused:
        // Not tried again by itself (a server may lock a login out after a few wrong
        // passwords): the user's next command tries once more.
        server.watcherSaw(Watched::Refused);
        break;
    case Outcome::Failed:
        break;
    }
    m_tableTimer->stop();
    std::rethrow_exception(look.error);
}

void RegisterFollowing::showChangeNotice(const db::TableLook& look) {
    // The log's rows were read after the table's time, in the same look: a time no later
    // than the newest row's (its commit may fall into the next second) is their change,
    // already in the register. Anything else was changed without the log.
    if (look.read && look.time && m_loggedUntil.isValid() &&
        *look.time <= m_loggedUntil.addSecs(2)) {
        m_tableTime = *look.time;
        return;
    }
    m_window.notice.show();
}

void RegisterFollowing::waitForServer() {
    m_retryPause = m_retryPause == 0 ? 1000 : qMin(2 * m_retryPause, 30000);
    m_tableTimer->setInterval(m_retryPause);
    m_tableTimer->start();
}

// The watcher has just reached the server: the program's connection gets its new session
// with the register's reading.
void RegisterFollowing::resumeAfterOutage() {
    m_window.server.back();
    m_retryPause = 0;
    m_tableTimer->setInterval(pollInterval);
    emit serverBack();
    m_window.rebuildOnSameLot(); // what changed meanwhile, on the same lot and column
    m_window.server.back();      // the session replaced on the way belonged to this outage
}

void RegisterFollowing::connectionStateChanged(db::Connection::State now) {
    m_window.server.connectionChanged(now);
    // Back after a refusal by a command that does not restart the table's looks (a crate
    // write, a deletion): its next tick reads the register again.
    if (now == db::Connection::State::Online && m_window.server.isAway() &&
        !m_tableTimer->isActive() && !m_window.editor.isOpen())
        m_tableTimer->start();
}

// At each rebuild of the register: the log is followed from its newest rows as the
// rebuild's own reading begins, so that nothing committed after it is missed, also a row
// whose id was given before the newest one's and that commits after them.
bool RegisterFollowing::restart() {
    ++m_registerGeneration;
    m_cursor.reset();
    m_heldLot = {};           // older than the rows this reading brings
    m_rebuildPending = false; // this is the reading it waited for
    // A look at the log that failed once (its right taken away for a moment) is tried
    // again; a log missing at the start stays off until the next start.
    m_followOff = false;
    return m_window.changes.state() == ChangeLogState::On;
}

void RegisterFollowing::followFrom(db::Connection::Read& newestIds) {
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

bool RegisterFollowing::canFollow() {
    return !m_followOff && m_cursor.isStarted() && !m_window.server.isAway() &&
           m_window.server.watched() == ServerState::Watched::Server && m_window.rows.isOpen();
}

void RegisterFollowing::followTick() {
    // Positions changed elsewhere while a command of the user's waited for the server.
    if (m_rebuildPending && !m_window.editor.isOpen() && !m_window.connection.isBusy() &&
        !m_window.server.isAway() && !RowsProgress::anyRunning()) {
        rebuildKeepingPlace();
        return;
    }
    if (canFollow())
        m_watch->poll(false, true);
}

db::ChangeWatch::Reading RegisterFollowing::followReading() {
    if (!canFollow())
        return {};
    auto reading = std::make_shared<LogReading>();
    m_reading = reading;
    m_readingGeneration = m_registerGeneration;
    return [cursor = m_cursor, season = m_window.season(), filter = m_window.list.filtrSQL1,
            own = m_window.changes.loggedAuthor(), reading](db::Connection& connection) {
        *reading = cursor.read(connection, season, filter, own);
    };
}

void RegisterFollowing::takeReading(const LogReading& reading) {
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
    const ChangeAuthor own = m_window.changes.loggedAuthor();
    const QString season = m_window.season();
    for (const FollowedChange& change : reading.changes)
        if (!isOwn(change, own) && change.season == season)
            others.push_back(change);
    if (others.empty())
        return;
    markChanges(others);
    // A changed value of the column the register is sorted by can move its row among the
    // others: the season is read again in its order, which the exports and print keep too.
    const auto movesRow = [this](const FollowedChange& change) {
        return movesOtherLots(change) || isOrderedBy(m_window.list.setridSQL1, change.field);
    };
    if (std::any_of(others.begin(), others.end(), movesRow))
        rebuildKeepingPlace();
    else
        applyLots(reading.lots, others);
    // A row put in place is drawn anew with its marks; the one held for the editor, and a
    // row whose change was only marked, are told.
    for (const FollowedChange& change : others)
        m_window.grid.hintsChanged(m_window.rows.rowOf(change.lotId));
    if (!m_marks.isEmpty())
        m_fadeTimer->start();
}

void RegisterFollowing::markChanges(const std::vector<FollowedChange>& changes) {
    const db::ResultSet& records = m_window.rows.records();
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
        const QString title = registerColumnTitle(m_window.grid.columns(), change.field);
        m_marks.mark(change.lotId, change.field,
                     {changeNote(changedBy(change), local, title, before, after), changedBy(change),
                      after, nowMs()});
    }
}

// No lot moved: each changed lot is put in place, taken out or put in where the register's
// order puts it, without reading the season again where the order allows it.
void RegisterFollowing::applyLots(const db::ResultSet& lots,
                                  const std::vector<FollowedChange>& changes) {
    DataSet& rows = m_window.rows;
    db::ResultSet shown = lots;
    const qint64 edited = m_window.editor.isOpen() ? m_window.editor.lotId() : -1;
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
    bool readAgain = !insertLots(shown, rows.refreshRows(shown));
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
            rows.removeRowOf(lot);
        else if (deleted.count(lot)) {
            m_heldLot = HeldLot{lot, {}}; // its row stays with the editor; a save tells
            ++m_heldReadings;
        } else
            readAgain = true; // once the editor closes: the user's own save may bring it back
    }
    if (readAgain)
        rebuildKeepingPlace();
    else
        m_window.showNote();
}

bool RegisterFollowing::insertLots(const db::ResultSet& lots, const std::vector<qint64>& newLots) {
    if (newLots.empty())
        return true;
    const int id = lots.fieldIndex(QStringLiteral("id"));
    for (const qint64 lot : newLots)
        for (int row = 0; row < lots.rowCount(); ++row) {
            if (lots.integer(row, id) != lot)
                continue;
            const std::optional<int> place =
                placeInOrder(m_window.rows.records(), m_window.list.setridSQL1, lots, row);
            if (!place || !m_window.rows.insertRow(*place, lots, row))
                return false;
        }
    return true;
}

void RegisterFollowing::rebuildKeepingPlace() {
    // Positions are not moved under an open editor, a command that waits, nor an export
    // or print that is writing the rows.
    if (m_window.editor.isOpen() || m_window.connection.isBusy() || RowsProgress::anyRunning()) {
        m_rebuildPending = true;
        return;
    }
    m_rebuildPending = false;
    DataSet& rows = m_window.rows;
    const int offset = rows.currentRow() - m_window.grid.verticalScrollBar()->value();
    m_window.rebuildOnSameLot();
    if (rows.currentRow() >= 0)
        m_window.grid.verticalScrollBar()->setValue(rows.currentRow() - offset);
}

void RegisterFollowing::editorClosed() {
    if (m_heldLot && m_heldLot->row.rowCount() == 1)
        m_window.rows.refreshRows(m_heldLot->row);
    else if (m_heldLot)
        m_window.rows.removeRowOf(m_heldLot->id);
    m_heldLot.reset();
    if (m_rebuildPending)
        rebuildKeepingPlace();
}

void RegisterFollowing::fadeMarks() {
    if (m_marks.expire(nowMs()))
        m_window.grid.hintsChanged();
    if (m_marks.isEmpty())
        m_fadeTimer->stop();
}

QVariant RegisterFollowing::cellHint(const db::ResultSet& rows, int record, int column,
                                     int role) const {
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

} // namespace velmora
