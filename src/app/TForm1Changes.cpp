// The main window's change detection: the watcher that looks at the register table off the
// window's thread, the change notice, and what the window does while the server is away.
#include "../widgets/ErrorReport.h"
#include "CellEditorStrip.h"
#include "CratePanel.h"
#include "TForm1.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace velmora {

namespace {
// A look waits this long at most, so that a window closed during one is not held up.
constexpr db::ChangeWatch::Timeouts watchTimeouts{std::chrono::seconds(3), std::chrono::seconds(5)};
} // namespace

void TForm1::startChangeWatch(const db::ConnectionParams& params) {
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

bool TForm1::changeCheckRunning() const { return m_watch->isLooking(); }

// Read on the program's connection, as part of the user's command that rebuilt the
// register, so that the rebuild's own reading never shows the notice.
std::optional<QDateTime> TForm1::registerUpdateTime() {
    FDQuery2.close();
    FDQuery2.sql() =
        QStringList{db::tableStatusStatement(QStringLiteral("pp_vu"), FDConnection1.quoter())};
    const std::optional<QDateTime> time = db::tableUpdateTime(FDQuery2.open());
    FDQuery2.close();
    return time;
}

// Where the log is followed, it is read in the same look, after the table's time: a time
// its rows explain needs no refresh button.
void TForm1::Timer1Timer() { m_watch->poll(true, canFollow()); }

void TForm1::takeLook(const db::TableLook& look) {
    // Other workstations' changes, also while a value is being edited; a look that failed
    // here is left to the table's look, which follows the server's state.
    if (look.read && look.outcome == db::TableLook::Outcome::Seen && m_reading) {
        const std::shared_ptr<LogReading> reading = std::move(m_reading);
        if (!FDConnection1.isBusy() || !reading->overflow)
            takeReading(*reading);
    }
    if (!look.status)
        return;
    // Change detection rested while the watcher looked (a value being edited, a rebuild
    // that failed, a refused login): what it found is for a later look.
    if (!Timer1->isActive())
        return;
    using Outcome = db::TableLook::Outcome;
    // A command of the user's waits for the server: the label and the crate panel learn of a
    // server away at once; reading the register again, or a box, is for a later look.
    if (FDConnection1.isBusy()) {
        if (look.outcome == Outcome::Unreachable) {
            m_watched = Watched::Away;
            m_serverAway = true;
            showServerState();
        }
        return;
    }
    switch (look.outcome) {
    case Outcome::Seen:
        m_watched = Watched::Server;
        showServerState();
        if (m_serverAway)
            resumeAfterOutage();
        else if (!look.time || *look.time > Ucas)
            showChangeNotice(look);
        return;
    case Outcome::Unreachable:
        m_watched = Watched::Away;
        m_serverAway = true;
        showServerState(); // the label says so; no box at every look
        waitForServer();
        return;
    case Outcome::Refused:
        // Not tried again by itself (a server may lock a login out after a few wrong
        // passwords): the user's next command tries once more.
        m_watched = Watched::Refused;
        m_serverAway = true;
        showServerState();
        break;
    case Outcome::Failed:
        break;
    }
    Timer1->stop();
    std::rethrow_exception(look.error);
}

void TForm1::showChangeNotice(const db::TableLook& look) {
    // The log's rows were read after the table's time, in the same look: a time no later
    // than the newest row's (its commit may fall into the next second) is their change,
    // already in the register. Anything else was changed without the log.
    if (look.read && look.time && m_loggedUntil.isValid() &&
        *look.time <= m_loggedUntil.addSecs(2)) {
        Ucas = *look.time;
        return;
    }
    Button1->show();
}

void TForm1::waitForServer() {
    m_retryPause = m_retryPause == 0 ? 1000 : qMin(2 * m_retryPause, 30000);
    Timer1->setInterval(m_retryPause);
    Timer1->start();
}

// The watcher has just reached the server: the program's connection gets its new session
// with the register's reading.
void TForm1::resumeAfterOutage() {
    m_serverAway = false;
    m_retryPause = 0;
    Timer1->setInterval(pollInterval);
    if (m_startPending)
        finishStart();
    Button1Click();       // what changed meanwhile, on the same lot and column
    m_serverAway = false; // the session replaced on the way belonged to this outage
}

void TForm1::showConnectionState(db::Connection::State now) {
    using State = db::Connection::State;
    if (now == State::Away || now == State::Refused)
        m_serverAway = true;
    if (now == State::Online)
        m_watched = Watched::Server; // a command of the user's got in
    showServerState();
    // Back after a refusal by a command that does not restart change detection (a crate
    // write, a deletion): its next tick reads the register again.
    if (now == State::Online && m_serverAway && !Timer1->isActive() && !editor->isOpen())
        Timer1->start();
}

void TForm1::showServerState() {
    using State = db::Connection::State;
    const State connection = FDConnection1.state();
    const bool refused = connection == State::Refused || m_watched == Watched::Refused;
    const bool away = refused || connection == State::Away || m_watched == Watched::Away;
    // A refused login is not retried by itself: the user's next command tries again.
    lblSpojeni->setText(refused ? QStringLiteral("server odmítl přihlášení – obraťte se na správce")
                                : QStringLiteral("spojení přerušeno – obnovuji…"));
    lblSpojeni->setVisible(away);
    cratePanel->setServerAway(away);
}

void TForm1::Button1Click() {
    Timer1->stop();
    const std::optional<qint64> lot = m_lot;
    udelejSQL();
    if (lot)
        FDQuery1->locate(QStringLiteral("id"), *lot);
}

} // namespace velmora
