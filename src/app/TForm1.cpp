#include "TForm1.h"

#include "../changelog/ChangeFollow.h"
#include "../crates/TfrmBedny.h"
#include "../db/ChangeWatch.h"
#include "../db/DatabaseError.h"
#include "../filter/GridMenu.h"
#include "../filter/ListCommands.h"
#include "../filter/ListStatements.h"
#include "../intake/TFpp.h"
#include "../lookup/TFhledat.h"
#include "../reports/ReportModule.h"
#include "../reports/SeasonReport.h"
#include "../services/Fetcher.h"
#include "../services/History.h"
#include "../services/IniFile.h"
#include "../services/Messages.h"
#include "../services/Platform.h"
#include "../services/TraceFile.h"
#include "../services/XProcs.h"
#include "../widgets/ColumnChooser.h"
#include "../widgets/ColumnLayout.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/WaitCursor.h"
#include "../widgets/WaitForServer.h"
#include "../widgets/WindowLook.h"
#include "CellEditing.h"
#include "CellEditorStrip.h"
#include "CratePanel.h"
#include "RegisterColumns.h"
#include "RegisterFollowing.h"
#include "ServerState.h"
#include "SharedSettings.h"

#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cmath>

namespace velmora {

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), FDQuery1(new DataSet(FDConnection1, this)), FDQuery2(FDConnection1),
      FormStorage1(this, QStringLiteral("TForm1")) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("  Velmora"));
    FDQuery1->setObjectName(QStringLiteral("FDQuery1"));
    FDQuery1->sql() = registerDesignedStatement();
    FDQuery1->setUpdateTable(QStringLiteral("pp_vu"), QStringLiteral("id"));

    buildLayout();
    m_server =
        std::make_unique<ServerState>(FDConnection1, *lblSpojeni, *lblSifrovani, *cratePanel);
    m_following = std::make_unique<RegisterFollowing>(
        RegisterFollowing::Window{FDConnection1, m_changes, *FDQuery1, *DBGrid1, *editor, state,
                                  *Button1, [this] { return registerSeason(); },
                                  [this] { rebuildOnSameLot(); }, [this] { showNote(); },
                                  *m_server},
        this);
    connect(m_following.get(), &RegisterFollowing::changeCheckDone, this, &TForm1::changeCheckDone);
    connect(m_following.get(), &RegisterFollowing::changesFollowed, this, &TForm1::changesFollowed);
    // The start left undone while the server was away is finished before the register is
    // read again.
    connect(m_following.get(), &RegisterFollowing::serverBack, this, [this] {
        if (m_startPending)
            finishStart();
    });
    m_editing = std::make_unique<CellEditing>(
        CellEditing::Window{FDConnection1, FDQuery2, m_changes, *FDQuery1, *DBGrid1, *editor,
                            *m_following, [this] { readRegister(); }});
    buildMainMenu();
    buildGridMenu();
    fetcher = std::make_unique<CurlFetcher>();
    installedProgramFile = platform::programFilePath();
    // Every command waits for the server without freezing the windows.
    FDConnection1.setWaiter(new WaitForServer(this));
    FormCreate();
}

TForm1::~TForm1() {
    FDConnection1.setStateListener({});
    FDConnection1.setWaiter(nullptr);
}

void TForm1::FormCreate() {
    FDConnection1.close();
    SharedSettings settings = readSharedSettings(IniFile(sharedSettingsPath()));
    settings.connection.tls = keptLocally(settings.connection.tls);
    FDConnection1.setParams(settings.connection);
    m_following->watch(settings.connection);
    FDConnection1.setStateListener(
        [this](db::Connection::State now) { m_following->connectionStateChanged(now); });
    m_changes.setStateListener([this](ChangeLogState now) { showChangeLogState(now); });
    cisloPC = settings.cisloPC;
    // Who the change log names; the log table itself is looked up when first needed.
    m_changes.setAuthor(
        {cisloPC, platform::userName(), platform::computerName(), buildVersionText()});
    updateUrl = settings.updateUrl;
    updatePublicKey = settings.updatePublicKey;
    updateAllowHttp = settings.updateAllowHttp;
    updateTimeout = settings.updateTimeout;
    FormStorage1.setFile(fileProgramPath() + QStringLiteral("velmora.ini"));
    m_takeOvers.keepIn(fileProgramPath() + QStringLiteral("velmora.ini"));
    FormStorage1.addProperty(
        QStringLiteral("RxSpinEditROKS.Value"),
        [this] { return QString::number(RxSpinEditROKS->value()); },
        [this](const QString& text) { setStoredSeason(text); });
    // After a power cut the workstations often start before the database server: a server
    // that is not there yet is an outage like any other, and the start is finished when it
    // answers. A refused login or a wrong setting leaves nothing to work on; the window
    // still opens so the user can read the report and close it.
    if (!reportErrors([this] {
            try {
                FDConnection1.openOrAwait();
            } catch (const db::ConnectionLost& notThere) {
                m_startOutage = notThere; // told when the window shows
            }
        }) &&
        FDConnection1.state() != db::Connection::State::Refused)
        return;
    state.setridSQL1 = registerSequenceOrder();
    reportErrors([this] { loadColumnLayout(); });
    m_startPending = true;
    if (FDConnection1.state() == db::Connection::State::Online)
        finishStart();
    else if (FDConnection1.state() == db::Connection::State::Away)
        m_following->waitForServer();
}

void TForm1::finishStart() {
    // Once per start, never again: the answer to the insert may be lost after the server
    // wrote the row.
    m_startPending = false;
    reportErrors([this] { writeHistoryRecord(); });
    reportErrors([this] { m_changes.state(); }); // looked up now, so the status line tells at once
}

void TForm1::loadColumnLayout() {
    const QString layout = QStringLiteral("velmora.slo");
    if (QFile::exists(layout))
        columnChooser->useLayout(readColumnLayout(layout));
}

void TForm1::setStoredSeason(const QString& text) {
    bool numeric = false;
    const double season = text.toDouble(&numeric);
    if (numeric)
        RxSpinEditROKS->setValue(
            int(qBound(double(firstSeason), std::round(season), double(lastSeason))));
}

void TForm1::writeHistoryRecord() {
    FDQuery2.close();
    FDQuery2.sql().clear();
    FDQuery2.sql() << ZapisHistorieM(cisloPC, QString(), QStringLiteral("Velmora"), QString(),
                                     [this](const QString& text, QChar delimiter) {
                                         return FDConnection1.escape(text, delimiter);
                                     });
    FDQuery2.execute();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    reportErrors([this] { FormShow(); });
}

void TForm1::FormShow() {
    m_editing->closeEditor();
    state.JakySLO = QStringLiteral("velmora");
    state.filtrTXT.clear();
    // A server not there at the start is told once the window shows: change detection
    // goes on trying behind the message, so the register may be there when it is read.
    if (m_startOutage) {
        const db::ConnectionLost notThere = *m_startOutage;
        m_startOutage.reset();
        reportErrors([&notThere] { throw notThere; });
    }
    // A refused login was told at the start; the user's next command tries again.
    if (FDConnection1.state() == db::Connection::State::Refused) {
        m_following->stopLooks();
        return;
    }
    udelejSQL();
}

void TForm1::closeEvent(QCloseEvent* event) {
    reportErrors([this] { FormClose(); });
    reportErrors([this] { FormStorage1.store(); });
    event->accept();
}

void TForm1::FormClose() {
    if (!smazSlo)
        return;
    for (const char* name : {"velmora.slo", "saldo.slo", "saldop.slo"})
        QFile::remove(QString::fromLatin1(name));
}

void TForm1::Opravdu1Click() { close(); }

void TForm1::setVersionCheck(std::unique_ptr<Fetcher> checkFetcher, const QString& programFile) {
    fetcher = std::move(checkFetcher);
    installedProgramFile = programFile;
}

void TForm1::setLookupDialog(TFhledat* dialog) { Fhledat = dialog; }

TFhledat* TForm1::lookupDialog() {
    if (!Fhledat)
        setLookupDialog(new TFhledat(FDConnection1, this));
    return Fhledat;
}

TfrmBedny& TForm1::crateSheet() {
    if (!frmBedny) {
        m_ownCrateSheet = std::make_unique<TfrmBedny>(FDConnection1);
        frmBedny = m_ownCrateSheet.get();
    }
    return *frmBedny;
}

void TForm1::Button2Click() {
    // Crates belong to a lot, and a lot is known by its code.
    if (FDQuery1->isEmpty()) {
        messages().information(QStringLiteral("Registr je prázdný: bedny se přidávají k partii "
                                              "v registru."));
        return;
    }
    const QString lotCode = FDQuery1->current(QStringLiteral("partiecela")).text();
    if (lotCode.isEmpty()) {
        messages().information(QStringLiteral("Partie nemá kód (PARTIECELA je prázdná): bedny k "
                                              "ní nelze přidat."));
        return;
    }
    TfrmBedny& sheet = crateSheet();
    sheet.celkem = int(FDQuery1->current(QStringLiteral("mnozci")).integer());
    sheet.pace = lotCode;
    sheet.nazd = FDQuery1->current(QStringLiteral("naz_dru")).text();
    sheet.nazo = FDQuery1->current(QStringLiteral("naz_odru")).text();
    sheet.stup = FDQuery1->current(QStringLiteral("stupen")).text();
    sheet.naze = FDQuery1->current(QStringLiteral("nazevosiva")).text();
    sheet.cpc = cisloPC;
    sheet.exec();
    cratePanel->FDQuery1AfterScroll(); // the crates just written
}

void TForm1::Pidat1Click() {
    {
        TFpp list(
            FDConnection1, [this] { return seasonText(); }, lookupDialog(), this, &m_changes,
            &m_takeOvers);
        list.keepArrangementIn(m_ppColumns);
        list.exec();
    }
    udelejSQL();
}

void TForm1::Ulozitnastavenisloupcu1Click() {
    writeColumnLayout(QStringLiteral("velmora.slo"), DBGrid1->columns());
    smazSlo = false;
    messages().information(QStringLiteral("Nastavení sloupců je uloženo; program je použije "
                                          "při příštím spuštění."));
}

void TForm1::Smazatnastavenisloupcu1Click() {
    smazSlo = true;
    messages().information(QStringLiteral("Nastavení sloupců bude smazáno při ukončení "
                                          "programu; příště se ukážou původní sloupce."));
}

void TForm1::TiskSezony1Click() {
    reportModule().previewSeasonReport(
        *DBGrid1, {registerSeason(), state.textFiltr, QDateTime::currentDateTime()});
}

void TForm1::PrehledSezony1Click() {
    if (!FPrehled)
        FPrehled = reportModule().newSeasonOverview(
            *this, [this] { return seasonText(); }, this);
    FPrehled->show();
    FPrehled->raise();
    FPrehled->activateWindow();
}

ExportNames TForm1::exportNames() const {
    // The weights in kg; the yields and estimates per area make no sense summed.
    return {QStringLiteral("velmora-") + registerSeason(),
            QStringLiteral("Sezóna ") + registerSeason(),
            QStringLiteral("Evidence čištění – sezóna ") + registerSeason(),
            {QStringLiteral("SUMAPP"), QStringLiteral("MNOZVU"), QStringLiteral("ODHADVU"),
             QStringLiteral("MNOZCI")}};
}

void TForm1::showNotice(const QString& text) {
    lblFiltr->setText(text);
    lblFiltr->setVisible(!text.isEmpty());
}

QString TForm1::seasonText() const { return RxSpinEditROKS->editText(); }

void TForm1::RxSpinEditROKSChange() {
    // A season restored at the first showing: the show handler builds the register right
    // after, once, for that season.
    if (!m_shown)
        return;
    // A step while a command waits (the arrow's own repeat, held down) cannot read the
    // register: the selector goes back to the season the register shows.
    if (FDConnection1.isBusy() && m_registerSeason) {
        RxSpinEditROKS->restoreText(*m_registerSeason);
        return;
    }
    udelejSQL();
}

void TForm1::udelejSQL() {
    FDConnection1.requireIdle(); // before anything changes: the register stays as it is
    m_following->stopLooks();
    Button1->hide();
    state.filtrTXT = registerWhere(seasonText(), state.filtrSQL1);
    m_registerSeason = seasonText();
    FDQuery1->close();
    FDQuery1->sql() = registerStatement(state.filtrTXT, state.setridSQL1);
    writeTraceFile(FDQuery1->sql());
    try {
        readRegister();
    } catch (const db::ConnectionLost& lost) {
        // Change detection brings the register back with the server; a time-out is no
        // outage, and the next look goes on at its usual pace.
        if (lost.outage() != 0)
            m_following->waitForServer();
        throw;
    }
    m_server->registerCame();
    m_following->startLooks();
}

// The log's newest rows (read first, so that nothing committed after the reading is
// missed), the register's rows and the table's time, in one wait for the server.
void TForm1::readRegister() {
    const bool follow = m_following->restart();
    QStringList statements;
    if (follow)
        statements << newestChangesStatement();
    statements << FDQuery1->text()
               << db::tableStatusStatement(QStringLiteral("pp_vu"), FDConnection1.quoter());
    std::vector<db::Connection::Read> reads;
    {
        const WaitCursor wait;
        reads = FDConnection1.readAll(statements);
    }
    if (follow)
        m_following->followFrom(reads.front());
    FDQuery1->openWith([&reads, follow] { return reads[follow ? 1 : 0].take(); });
    m_following->setTableTime(db::tableUpdateTime(reads.back().take()).value_or(dayZero()));
}

// What the change-detection timer "Timer1" does at each tick.
void TForm1::Timer1Timer() { m_following->lookAtTable(); }

bool TForm1::changeCheckRunning() const { return m_following->isLooking(); }

void TForm1::Button1Click() { rebuildOnSameLot(); }

void TForm1::rebuildOnSameLot() {
    m_following->stopLooks();
    const std::optional<qint64> lot = m_lot;
    udelejSQL();
    if (lot)
        FDQuery1->locate(QStringLiteral("id"), *lot);
}

void TForm1::Zmnit1Click() {
    const EditableColumn* column = editableColumn(DBGrid1->selectedField());
    if (!column || FDQuery1->isEmpty())
        return;
    m_editing->openEditor(*column, DBGrid1->selectedTitle());
}

void TForm1::ZmenitPoznamku1Click() {
    // The designed grid has no note column: the note box is where a user finds the note.
    if (FDQuery1->isEmpty())
        return;
    m_editing->openEditor(*editableColumn(QStringLiteral("POZNAMKA")), QStringLiteral("poznámka"));
}

void TForm1::vstButton3Click() { m_editing->save(); }

void TForm1::vstButton4Click() { m_editing->closeEditor(); }

void TForm1::rememberLot() {
    if (!FDQuery1->isEmpty())
        m_lot = FDQuery1->current(QStringLiteral("id")).integer();
}

void TForm1::showNote() {
    const int column =
        FDQuery1->isOpen() ? FDQuery1->records().fieldIndex(QStringLiteral("POZNAMKA")) : -1;
    const int row = FDQuery1->currentRow();
    DBMemo1->setPlainText(column >= 0 && row >= 0 ? FDQuery1->value(row, column).text()
                                                  : QString());
}

} // namespace velmora
