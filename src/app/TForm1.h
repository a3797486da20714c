#pragma once
#include "../changelog/ChangeRecorder.h"
#include "../db/Connection.h"
#include "../db/DatabaseError.h"
#include "../db/Query.h"
#include "../intake/TakeOverCheck.h"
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

class CellEditing;
class CellEditorStrip;
class ColumnChooser;
class CratePanel;
class Fetcher;
class ListCommands;
class RegisterFollowing;
class ServerState;
class TFhledat;
class TFhistorie;
class TfrmBedny;

// The main window: the season's cleaning register and the commands on it. It follows other
// workstations' changes through the change log, with its change notice for what the log
// does not tell (RegisterFollowing), and edits a cell through its editor strip
// (CellEditing). Its connection is the program's one connection for commands, used by
// every window; change detection looks at the register table through a session of its own.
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
    // "změněná data - aktualizuj": the register read again on the same lot.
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
    void showNotice(const QString& text) override;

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

    db::Connection FDConnection1;
    ChangeRecorder m_changes{FDConnection1};  // the change log, where it can be kept
    TakeOverCheck m_takeOvers{FDConnection1}; // a take-over whose outcome is not known yet
    QString cisloPC;
    ListState state; // filter, sort and WHERE clause of the register
    bool smazSlo = false;
    QString updateUrl;            // the update folder of the shared settings
    QString updatePublicKey;      // the key a setup program's signature is checked with
    bool updateAllowHttp = false; // a setup program may come over plain http
    int updateTimeout = 60;       // seconds for the whole fetch of the version file
    QString installedProgramFile;
    std::unique_ptr<Fetcher> fetcher;

    DataSet* FDQuery1;
    db::Query FDQuery2;
    DataGrid* DBGrid1;
    SpinEdit* RxSpinEditROKS;
    QPushButton* Button1;
    QLabel* lblSpojeni;   // "spojení přerušeno – obnovuji…" while the server is away
    QLabel* lblSifrovani; // "nešifrováno" while the connection is up without TLS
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
    QLabel* lblFiltr;                // what a filter command left out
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
    // The log's newest rows, the register's rows and the table's time, in one wait.
    void readRegister();
    // Reads the register again and returns to the lot the user was on.
    void rebuildOnSameLot();
    void showNote();
    void rememberLot();
    void showChangeLogState(ChangeLogState now);
    // `lot`: the deleted lot's row as the deletion locked it.
    void recordDeletion(const db::ResultSet& lot, const std::function<void()>& deleteRow);
    TFhistorie& historyWindow();
    TFhledat* lookupDialog();
    TfrmBedny& crateSheet();

    void buildLayout();
    void buildMainMenu();
    void buildGridMenu();

    bool m_shown = false;
    std::optional<QString> m_registerSeason; // the season of the register's statement
    // The lot the user was on, kept when an outage empties the register.
    std::optional<qint64> m_lot;
    bool m_startPending = false;                     // the server has not answered since the start
    std::optional<db::ConnectionLost> m_startOutage; // the server was not there at the start

    std::unique_ptr<ServerState> m_server;
    std::unique_ptr<RegisterFollowing> m_following;
    std::unique_ptr<CellEditing> m_editing;
};

} // namespace velmora
