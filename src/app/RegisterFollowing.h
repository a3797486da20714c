#pragma once
#include "../changelog/ChangeFollow.h"
#include "../changelog/ChangeMarks.h"
#include "../db/ChangeWatch.h"
#include "../db/Connection.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QTimer;

namespace velmora {

class CellEditorStrip;
class ChangeRecorder;
class DataGrid;
class DataSet;
struct ListState;
class ServerState;

// The register follows the other workstations. Every second a look at the change log, and
// when it grew, the lots it names are put in place and their changed cells marked; every
// ten seconds a look at the register table's last change, which shows the change notice
// for what the log does not tell. One watcher reads both, with a session of its own, off
// the window's thread; while the server is away its looks are tried again after growing
// pauses, and once the server is back the register is read again on the user's lot.
// Nothing of it touches the cell editor: the lot being edited is brought up to date when
// the editor closes.
class RegisterFollowing : public QObject {
    Q_OBJECT
public:
    // What the following needs of the window that shows the register.
    struct Window {
        db::Connection& connection; // the program's: whether a command of the user's waits
        ChangeRecorder& changes;    // the log's state, and who this workstation is in it
        DataSet& rows;
        DataGrid& grid;
        const CellEditorStrip& editor;
        const ListState& list; // the register's filter and order
        QPushButton& notice;   // "změněná data - aktualizuj"
        // The season the register's rows were read for.
        std::function<QString()> season;
        // Reads the register again and returns to the lot the user was on.
        std::function<void()> rebuildOnSameLot;
        std::function<void()> showNote;
        ServerState& server; // as the watcher and the program's connection see it
    };

    RegisterFollowing(Window window, QObject* parent);
    ~RegisterFollowing() override;

    // Makes the watcher, with the program's settings; it logs in at its first look.
    void watch(const db::ConnectionParams& params);
    // Asks the watcher when the register table last changed (and, where the log is
    // followed, what it says since the last look) and returns at once.
    void lookAtTable();
    bool isLooking() const;
    // The table's looks rest while a value is being edited or the register is rebuilt.
    void stopLooks();
    void startLooks();
    // Looks at the table again after a pause that grows with each try.
    void waitForServer();
    void connectionStateChanged(db::Connection::State now);

    // Starts the log's following afresh at a rebuild; whether the log's newest rows are
    // to be read with the register's rows, and followFrom() given them.
    bool restart();
    void followFrom(db::Connection::Read& newestIds);
    // The register table's last change as this workstation's own reading saw it.
    void setTableTime(const QDateTime& time) { m_tableTime = time; }

    const ChangeMarks& marks() const { return m_marks; }
    // Counts the readings of the edited lot the following held for the editor.
    quint64 heldReadings() const { return m_heldReadings; }
    // The save read the edited lot itself: what was held for it is older.
    void dropHeldLot() { m_heldLot.reset(); }
    // The editor closed: what other workstations did meanwhile shows now.
    void editorClosed();

signals:
    // The watcher's answer is taken in (whatever it was).
    void changeCheckDone();
    // What the change log told is taken in.
    void changesFollowed();
    // The watcher has reached the server after an outage; the register is read next.
    void serverBack();

private:
    void takeLook(const db::TableLook& look);
    void showChangeNotice(const db::TableLook& look);
    void resumeAfterOutage();
    bool canFollow();
    void followTick();
    db::ChangeWatch::Reading followReading();
    void takeReading(const LogReading& reading);
    void markChanges(const std::vector<FollowedChange>& changes);
    void applyLots(const db::ResultSet& lots, const std::vector<FollowedChange>& changes);
    // Puts the lots of `newLots` (rows of `lots`) into the register where its order puts
    // them; false where the order cannot tell the place: the season is to be read again.
    bool insertLots(const db::ResultSet& lots, const std::vector<qint64>& newLots);
    void rebuildKeepingPlace();
    void fadeMarks();
    QVariant cellHint(const db::ResultSet& rows, int record, int column, int role) const;

    Window m_window;

    // The register table's watcher, with a session of its own, and what it last saw.
    std::unique_ptr<db::ChangeWatch> m_watch;
    QTimer* m_tableTimer;
    QDateTime m_tableTime; // the register table's last change as last seen
    int m_retryPause = 0;  // ms before the next try while the server is away

    // Other workstations' changes as the log tells them.
    QTimer* m_followTimer;
    LogCursor m_cursor;
    bool m_followOff = false;         // the log is missing or may not be read
    quint64 m_registerGeneration = 0; // each rebuild's, so that a reading of another is dropped
    std::shared_ptr<LogReading> m_reading;
    quint64 m_readingGeneration = 0;
    QDateTime m_loggedUntil; // the server's time of the newest log row taken in
    ChangeMarks m_marks;
    QTimer* m_fadeTimer;
    bool m_rebuildPending = false; // positions changed while the user was editing
    // The edited lot as another workstation left it, shown when the editor closes: its row,
    // or none where it was deleted.
    struct HeldLot {
        qint64 id = 0;
        db::ResultSet row;
    };
    std::optional<HeldLot> m_heldLot;
    quint64 m_heldReadings = 0;
};

} // namespace velmora
