#pragma once
#include "../changelog/ChangeFollow.h"
#include "../changelog/ChangeMarks.h"
#include "../changelog/ChangeRecorder.h"
#include "../db/ChangeWatch.h"
#include "../db/Connection.h"
#include "../db/DatabaseError.h"
#include "../db/Query.h"
#include "../intake/TakeOverCheck.h"
#include "../register/SaveBatch.h"
#include "../widgets/DataGrid.h"
#include "../widgets/FormStorage.h"
#include "../widgets/ListWindow.h"
#include "../widgets/SpinEdit.h"

#include <QDateTime>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace velmora {

class CellEditorStrip;
class ColumnChooser;
class CratePanel;
class Fetcher;
class ListCommands;
class TFhledat;
class TFhistorie;
class TfrmBedny;
struct EditableColumn;

// The main window: the season's cleaning register, which follows other workstations'
// changes through the change log, with its change notice for what the log does not tell.
// Its connection is the program's one connection for commands, used by every window;
// change detection looks at the register table through a session of its own.
class TForm1 : public QMainWindow, public ListWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The register of the season shown, rebuilt from season, filter and order.
    void udelejSQL() override;
    // The change-detection tick: asks the watcher, off the window's thread, when the
    // register table last changed (and, where the change log is followed, what it says
    // since the last look: the follow's own tick does that every second), and returns at once. The
    // answer shows the notice when the table has changed; while the server is away the watcher asks
    // again after growing pauses and, once the server is back, the register is read again on the
    // lot and column the user was on. changeCheckDone() follows every answer.
    void Timer1Timer();
    // Whether the watcher is still looking for the last tick.
    bool changeCheckRunning() const;
    // "změněná data - aktualizuj": rebuild and return to the same lot.
    void Button1Click();
    void RxSpinEditROKSChange();
    // "Změnit": opens the cell editor for the selected cell, when its column is editable.
    void Zmnit1Click();
    // "Změnit" of the note box: opens the note editor for the current lot.
    void ZmenitPoznamku1Click();
    // "Uložit": writes the edited cell, refreshes the register and closes the editor.
    void vstButton3Click();
    // "Zpět": closes the editor strip without writing and resumes change detection.
    void vstButton4Click();
    void Opravdu1Click();
    // "Kontrola nové verze": installs a newer published build, ending the program for it.
    void Kontrolanovverze1Click();
    // "Přidat bedny": the crate sheet for the current lot; the panel shows what was written.
    void Button2Click();
    // "Přidat": the PP document list, then the register again however it was closed.
    void Pidat1Click();
    // "Uložit nastavení sloupců": the register's columns as they are now, for the next start.
    void Ulozitnastavenisloupcu1Click();
    // "Smazat nastavení sloupců": the next start shows the designed columns.
    void Smazatnastavenisloupcu1Click();
    // "Tisk sezóny…": the register as shown, to a print preview, a printer or a PDF file.
    void TiskSezony1Click();
    // "Přehled sezóny": the totals per species of the register's lots, with a yield chart.
    void PrehledSezony1Click();
    // "Historie změn…" (Ctrl+H): who changed what on the current lot, newest first.
    void HistorieZmen1Click();
    // "Historie dne…": every change of a day, today to begin with.
    void HistorieDne1Click();

    // The season as the selector shows it, inserted into statements unquoted.
    QString seasonText() const;
    // The season the register's rows were read for: what the selector showed then.
    QString registerSeason() const { return m_registerSeason.value_or(seasonText()); }

    // The program's one connection, which every other window uses.
    db::Connection& connection() { return FDConnection1; }
    // The windows made after this one that it opens: the lookup dialog (the PP list
    // searches with it too) and the crate sheet. Without them this window makes its own
    // when first asked for, as the program's start does: the register shows sooner.
    void setLookupDialog(TFhledat* dialog);
    void setCrateSheet(TfrmBedny* sheet) { frmBedny = sheet; }
    // How the version check fetches, and the installed program file whose time it
    // compares; by default libcurl and the running program.
    void setVersionCheck(std::unique_ptr<Fetcher> fetcher, const QString& programFile);

    // The register as a list window.
    DataGrid& listGrid() override { return *DBGrid1; }
    ListState& listState() override { return state; }
    int lookupMode() const override { return 11; }
    bool isSortable() const override { return true; }
    ExportNames exportNames() const override;

signals:
    // The window has taken the watcher's answer in (whatever it was).
    void changeCheckDone();
    // The window has taken in what the change log told (other workstations' changes).
    void changesFollowed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr int firstSeason = 2025, lastSeason = 2030; // the seasons the selector offers
    static constexpr int pollInterval = 10000;  // ms between two looks at the register table
    static constexpr int followInterval = 1000; // ms between two looks at the change log

    db::Connection FDConnection1;
    ChangeRecorder m_changes{FDConnection1};  // the change log, where it can be kept
    TakeOverCheck m_takeOvers{FDConnection1}; // a take-over whose outcome is not known yet
    QString cisloPC;
    ListState state; // filter, sort and WHERE clause of the register
    QDateTime Ucas;  // the register table's last change as last seen
    bool smazSlo = false;
    QString updateUrl;            // the update folder of the shared settings
    bool updateAllowHttp = false; // a setup program may come over plain http (with a checksum)
    int updateTimeout = 60;       // seconds for the whole fetch of the version file
    QString installedProgramFile;
    std::unique_ptr<Fetcher> fetcher;

    DataSet* FDQuery1;
    db::Query FDQuery2;
    DataGrid* DBGrid1;
    SpinEdit* RxSpinEditROKS;
    QPushButton* Button1;
    QTimer* Timer1;
    QLabel* lblSpojeni; // "spojení přerušeno – obnovuji…" while the server is away
    QPlainTextEdit* DBMemo1;
    QMenu* PopupMenu1;
    CellEditorStrip* editor;
    CratePanel* cratePanel;
    TfrmBedny* frmBedny = nullptr; // the crate sheet, created after this window
    std::unique_ptr<TfrmBedny> m_ownCrateSheet;
    QWidget* FPrehled = nullptr; // the season totals, made when first asked for
    ListCommands* commands;      // filter, sort and search of the register
    TFhledat* Fhledat = nullptr;
    TFhistorie* Fhistorie = nullptr; // the change log's window, made when first asked for
    QLabel* lblZmeny;                // "změny se nezaznamenávají…" while the log is off
    QLabel* lblSloupce;              // fields of velmora.slo the register does not have
    ColumnChooser* columnChooser;
    GridColumns m_ppColumns; // the PP list's columns as the user left them, for the run
    FormStorage FormStorage1;

    void FormCreate();
    // What the start does on the server: the history record, the change log's look-up. A
    // server that was not there at the start gets them when it first answers.
    void finishStart();
    void FormShow();
    void FormClose();
    void writeHistoryRecord();
    void loadColumnLayout();
    void setStoredSeason(const QString& text);
    // Last change of the register table as the server reports it; empty when unknown.
    std::optional<QDateTime> registerUpdateTime();
    void startChangeWatch(const db::ConnectionParams& params);
    void takeLook(const db::TableLook& look);
    void showChangeNotice(const db::TableLook& look);
    // The label and the crate panel, as the two connections see the server.
    void showServerState();
    void showNote();
    void rememberLot();
    void showConnectionState(db::Connection::State state);
    void waitForServer();
    void resumeAfterOutage();
    void startChangeLog();
    void showChangeLogState(ChangeLogState now);
    // A register field as the grid names it: its column's title, else the designed one.
    QString columnTitle(const QString& field) const;
    // `lot`: the deleted lot's row as the deletion locked it.
    void recordDeletion(const db::ResultSet& lot, const std::function<void()>& deleteRow);
    TFhistorie& historyWindow();
    TFhledat* lookupDialog();
    TfrmBedny& crateSheet();
    void openEditor(const EditableColumn& column, const QString& title);
    void refreshAfterSave(const QString& field, qint64 lotId, const db::ResultSet& after);
    // One try of the save: false, with nothing written, when the value changed meanwhile.
    bool saveCell(CellSave& save, qint64 lotId, db::ResultSet& after,
                  db::ResultSet& changedMeanwhile);

    // Following the other workstations through the change log (TForm1Follow.cpp).
    void startFollowing();
    // Starts the log's following afresh at a rebuild; whether the log's newest rows are
    // to be read with the register's rows, and followFrom() given them.
    bool restartFollowing();
    void followFrom(db::Connection::Read& newestIds);
    void readRegister();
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
    void afterEditorClosed();
    void fadeMarks();
    QVariant cellHint(const db::ResultSet& rows, int record, int column, int role) const;
    // Whether the lot's value in the editor was changed by another workstation since the
    // editor opened (`lotNow`: the lot's row as read at the save).
    bool changedSinceOpened(const db::ResultSet& lotNow) const;
    bool holdsValue(const db::ResultSet& lotNow, int column, const CellValue& value) const;
    // Asks whether to save over that change, showing both values.
    bool askOverwrite(const db::ResultSet& lotNow);
    bool groupedInGrid(const QString& field) const;
    QString shownLikeGrid(const db::ResultSet& lotNow, int column) const;
    QString editedLikeGrid(const db::ResultSet& lotNow, int column) const;

    void buildLayout();
    void buildMainMenu();
    void buildGridMenu();
    QAction* addAction(QMenu* menu, const char* objectName, const QString& caption);

    bool m_shown = false;
    std::optional<QString> m_registerSeason; // the season of the register's statement
    // The lot the user was on, kept when an outage empties the register.
    std::optional<qint64> m_lot;
    bool m_serverAway = false;
    bool m_startPending = false;                     // the server has not answered since the start
    std::optional<db::ConnectionLost> m_startOutage; // the server was not there at the start
    int m_retryPause = 0; // ms before the next try while the server is away
    // The register table's watcher, with a session of its own, and what it last saw.
    std::unique_ptr<db::ChangeWatch> m_watch;
    enum class Watched { Server, Away, Refused };
    Watched m_watched = Watched::Server;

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
    quint64 m_heldReadings = 0; // counts the readings of the edited lot the following held
    // The edited value as the editor loaded it (its raw text; none for NULL).
    std::optional<std::optional<QByteArray>> m_editLoaded;
};

} // namespace velmora
