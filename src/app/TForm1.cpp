#include "TForm1.h"

#include "../crates/TfrmBedny.h"
#include "../db/DatabaseError.h"
#include "../filter/GridMenu.h"
#include "../filter/ListCommands.h"
#include "../filter/ListStatements.h"
#include "../intake/TFpp.h"
#include "../reports/SeasonOverview.h"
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
#include "../widgets/WaitForServer.h"
#include "../widgets/WindowLook.h"
#include "CellEditorStrip.h"
#include "CratePanel.h"
#include "RegisterColumns.h"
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

namespace {
constexpr int firstSeason = 2025, lastSeason = 2030; // the seasons the selector offers
} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), FDQuery1(new DataSet(FDConnection1, this)), FDQuery2(FDConnection1),
      FormStorage1(this, QStringLiteral("TForm1")) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("  Velmora"));
    FDQuery1->setObjectName(QStringLiteral("FDQuery1"));
    FDQuery1->sql() = QStringList{QStringLiteral("select * from pp_vu")};
    FDQuery1->setUpdateTable(QStringLiteral("pp_vu"), QStringLiteral("id"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(pollInterval);
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));

    buildLayout();
    startFollowing();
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

void TForm1::buildLayout() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* topBar = new QWidget(central);
    topBar->setObjectName(QStringLiteral("Panel1"));
    topBar->setFixedHeight(41);
    auto* seasonLabel = new QLabel(QStringLiteral("Sezona"), topBar);
    seasonLabel->setObjectName(QStringLiteral("Label1"));
    seasonLabel->setGeometry(10, 12, 45, 17);
    RxSpinEditROKS = new SpinEdit(topBar);
    RxSpinEditROKS->setObjectName(QStringLiteral("RxSpinEditROKS"));
    RxSpinEditROKS->setRange(firstSeason, lastSeason);
    RxSpinEditROKS->setValue(2025);
    RxSpinEditROKS->setGeometry(58, 8, 70, 25);
    RxSpinEditROKS->setAccessibleName(QStringLiteral("Sezona"));
    seasonLabel->setBuddy(RxSpinEditROKS);
    connect(RxSpinEditROKS, &SpinEdit::changed, this, guarded([this] { RxSpinEditROKSChange(); }));
    Button1 = new QPushButton(QStringLiteral("změněná data - aktualizuj"), topBar);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(140, 8, 151, 25);
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));

    editor = new CellEditorStrip(topBar, central);
    editor->setObjectName(QStringLiteral("editor"));
    connect(editor->vstButton3, &QPushButton::clicked, this,
            guarded([this] { vstButton3Click(); }));
    connect(editor->vstButton4, &QPushButton::clicked, this,
            guarded([this] { vstButton4Click(); }));

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    DBGrid1 = new DataGrid(*FDQuery1, central);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("registr"));
    DBGrid1->setColumns(registerColumns());
    middle->addWidget(DBGrid1, 1);

    auto* rightColumn = new QWidget(central);
    rightColumn->setObjectName(QStringLiteral("Panel3"));
    rightColumn->setFixedWidth(323);
    auto* rightLayout = new QVBoxLayout(rightColumn);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* noteBox = new QGroupBox(QStringLiteral("poznámka"), rightColumn);
    noteBox->setObjectName(QStringLiteral("GroupBox1"));
    noteBox->setFixedHeight(205);
    auto* noteLayout = new QVBoxLayout(noteBox);
    DBMemo1 = new QPlainTextEdit(noteBox);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setAccessibleName(QStringLiteral("poznámka"));
    // The cell editor is the one way to change a note (its "Změnit" is in this box's
    // context menu): a second, silent path that stores on leaving the row would save
    // text the user never confirmed.
    DBMemo1->setReadOnly(true);
    noteLayout->addWidget(DBMemo1);
    auto* editNote = new QAction(QStringLiteral("Změnit"), DBMemo1);
    editNote->setObjectName(QStringLiteral("ZmenitPoznamku1"));
    DBMemo1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBMemo1->addAction(editNote);
    connect(editNote, &QAction::triggered, this, guarded([this] { ZmenitPoznamku1Click(); }));
    rightLayout->addWidget(noteBox);
    cratePanel = new CratePanel(*FDQuery1, FDConnection1, rightColumn);
    rightLayout->addWidget(cratePanel, 1);
    connect(cratePanel->Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    middle->addWidget(rightColumn);

    auto* bottomBar = new QWidget(central);
    bottomBar->setObjectName(QStringLiteral("Panel2"));
    bottomBar->setFixedHeight(41);
    lblSpojeni = new QLabel(QStringLiteral("spojení přerušeno – obnovuji…"), bottomBar);
    lblSpojeni->setObjectName(QStringLiteral("lblSpojeni"));
    lblSpojeni->setAccessibleDescription(QStringLiteral("stav spojení s databází"));
    lblSpojeni->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    lblSpojeni->setGeometry(10, 12, 400, 17);
    lblSpojeni->hide();
    lblZmeny = new QLabel(bottomBar);
    lblZmeny->setObjectName(QStringLiteral("lblZmeny"));
    lblZmeny->setAccessibleDescription(QStringLiteral("stav záznamu změn"));
    lblZmeny->setGeometry(420, 12, 600, 17);
    lblZmeny->hide();
    lblSloupce = new QLabel(bottomBar);
    lblSloupce->setObjectName(QStringLiteral("lblSloupce"));
    lblSloupce->setAccessibleDescription(QStringLiteral("nastavení sloupců"));
    lblSloupce->setGeometry(10, 24, 1000, 17);
    lblSloupce->hide();

    column->addWidget(topBar);
    column->addLayout(middle, 1);
    column->addWidget(bottomBar);
    setCentralWidget(central);
    editor->Memo1->raise(); // the note editor hangs over the grid
    resizeWithinScreen(this, QSize(1336, 656 + menuBar()->sizeHint().height()));

    connect(FDQuery1, &DataSet::opened, this, &TForm1::showNote);
    connect(FDQuery1, &DataSet::closed, this, &TForm1::showNote);
    connect(FDQuery1, &DataSet::afterScroll, this, &TForm1::showNote);
    connect(FDQuery1, &DataSet::afterScroll, this, &TForm1::rememberLot);
    connect(FDQuery1, &DataSet::rowRefreshed, this, &TForm1::showNote);
    connect(FDQuery1, &DataSet::rowRemoved, this, &TForm1::showNote);
    FDQuery1->setDeleteHook([this](qint64 lotId, const std::function<void()>& deleteRow) {
        recordDeletion(lotId, deleteRow);
    });
}

QAction* TForm1::addAction(QMenu* menu, const char* objectName, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

void TForm1::buildMainMenu() {
    QMenu* main = menuBar()->addMenu(QStringLiteral("Hlavní nabídka"));
    main->setObjectName(QStringLiteral("Hlavninabidka1"));
    connect(addAction(main, "Pidat1", QStringLiteral("Přidat")), &QAction::triggered, this,
            guarded([this] { Pidat1Click(); }));

    QMenu* service = menuBar()->addMenu(QStringLiteral("Servis"));
    service->setObjectName(QStringLiteral("Servis1"));
    connect(
        addAction(service, "Smazatnastavenisloupcu1", QStringLiteral("Smazat nastavení sloupců")),
        &QAction::triggered, this, guarded([this] { Smazatnastavenisloupcu1Click(); }));
    connect(
        addAction(service, "Ulozitnastavenisloupcu1", QStringLiteral("Uložit nastavení sloupců")),
        &QAction::triggered, this, guarded([this] { Ulozitnastavenisloupcu1Click(); }));
    service->addSeparator();
    connect(addAction(service, "ExportdoCSV1", QStringLiteral("Export do CSV…")),
            &QAction::triggered, this, guarded([this] { commands->ExportdoCSV1Click(); }));
    connect(addAction(service, "ExportdoExcelu1", QStringLiteral("Export do Excelu…")),
            &QAction::triggered, this, guarded([this] { commands->ExportdoExcelu1Click(); }));
    connect(addAction(service, "TiskSezony1", QStringLiteral("Tisk sezóny…")), &QAction::triggered,
            this, guarded([this] { TiskSezony1Click(); }));
    connect(addAction(service, "PrehledSezony1", QStringLiteral("Přehled sezóny")),
            &QAction::triggered, this, guarded([this] { PrehledSezony1Click(); }));
    service->addSeparator();
    connect(addAction(service, "Kontrolanovverze1", QStringLiteral("Kontrola nové verze")),
            &QAction::triggered, this, guarded([this] { Kontrolanovverze1Click(); }));

    QMenu* end = menuBar()->addMenu(QStringLiteral("Konec"));
    end->setObjectName(QStringLiteral("Konec1"));
    connect(addAction(end, "Opravdu1", QStringLiteral("Opravdu")), &QAction::triggered, this,
            guarded([this] { Opravdu1Click(); }));
}

void TForm1::buildGridMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    connect(addAction(PopupMenu1, "Zmnit1", QStringLiteral("Změnit")), &QAction::triggered, this,
            guarded([this] { Zmnit1Click(); }));
    PopupMenu1->addSeparator();
    commands = new ListCommands(*this, addGridCommands(PopupMenu1), nullptr, this);
    // A lot is known by its code: that column can be moved but never hidden.
    columnChooser = new ColumnChooser(*DBGrid1, registerColumns(), QStringLiteral("PARTIECELA"));
    columnChooser->addTo(PopupMenu1);
    connect(columnChooser, &ColumnChooser::unknownFields, this, [this](const QStringList& fields) {
        lblSloupce->setText(QStringLiteral("velmora.slo: registr nemá pole %1, sloupce vynechány")
                                .arg(fields.join(QStringLiteral(", "))));
        lblSloupce->show();
    });
    PopupMenu1->addSeparator();
    QAction* history = addAction(PopupMenu1, "HistorieZmen1", QStringLiteral("Historie změn…"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    QWidget::addAction(history); // Ctrl+H works wherever the focus is in the window
    connect(history, &QAction::triggered, this, guarded([this] { HistorieZmen1Click(); }));
    connect(addAction(PopupMenu1, "HistorieDne1", QStringLiteral("Historie dne…")),
            &QAction::triggered, this, guarded([this] { HistorieDne1Click(); }));

    useAsContextMenu(DBGrid1, PopupMenu1);
}

void TForm1::FormCreate() {
    FDConnection1.close();
    const SharedSettings settings = readSharedSettings(IniFile(sharedSettingsPath()));
    FDConnection1.setParams(settings.connection);
    startChangeWatch(settings.connection);
    FDConnection1.setStateListener([this](db::Connection::State now) { showConnectionState(now); });
    m_changes.setStateListener([this](ChangeLogState now) { showChangeLogState(now); });
    cisloPC = settings.cisloPC;
    // Who the change log names; the log table itself is looked up when first needed.
    m_changes.setAuthor(
        {cisloPC, platform::userName(), platform::computerName(), buildVersionText()});
    updateUrl = settings.updateUrl;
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
    state.setridSQL1 = QStringLiteral("order by PORADI");
    reportErrors([this] { loadColumnLayout(); });
    m_startPending = true;
    if (FDConnection1.state() == db::Connection::State::Online)
        finishStart();
    else if (FDConnection1.state() == db::Connection::State::Away)
        waitForServer();
}

void TForm1::finishStart() {
    // Once per start, never again: the answer to the insert may be lost after the server
    // wrote the row.
    m_startPending = false;
    reportErrors([this] { writeHistoryRecord(); });
    reportErrors([this] { startChangeLog(); });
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
    vstButton4Click();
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
        Timer1->stop();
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

void TForm1::setLookupDialog(TFhledat* dialog) {
    Fhledat = dialog;
    commands->setLookup(dialog);
}

void TForm1::Button2Click() {
    if (!frmBedny)
        return;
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
    frmBedny->celkem = int(FDQuery1->current(QStringLiteral("mnozci")).integer());
    frmBedny->pace = lotCode;
    frmBedny->nazd = FDQuery1->current(QStringLiteral("naz_dru")).text();
    frmBedny->nazo = FDQuery1->current(QStringLiteral("naz_odru")).text();
    frmBedny->stup = FDQuery1->current(QStringLiteral("stupen")).text();
    frmBedny->naze = FDQuery1->current(QStringLiteral("nazevosiva")).text();
    frmBedny->cpc = cisloPC;
    frmBedny->exec();
    cratePanel->FDQuery1AfterScroll(); // the crates just written
}

void TForm1::Pidat1Click() {
    {
        TFpp list(
            FDConnection1, [this] { return seasonText(); }, Fhledat, this, &m_changes,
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
    const SeasonReport report(*DBGrid1,
                              {seasonText(), state.textFiltr, QDateTime::currentDateTime()});
    report.preview();
}

void TForm1::PrehledSezony1Click() {
    if (!FPrehled)
        FPrehled = new SeasonOverview(
            *this, [this] { return seasonText(); }, this);
    FPrehled->show();
    FPrehled->raise();
    FPrehled->activateWindow();
}

ExportNames TForm1::exportNames() const {
    // The weights in kg; the yields and estimates per area make no sense summed.
    return {QStringLiteral("velmora-") + seasonText(),
            QStringLiteral("Sezóna ") + seasonText(),
            QStringLiteral("Evidence čištění – sezóna ") + seasonText(),
            {QStringLiteral("SUMAPP"), QStringLiteral("MNOZVU"), QStringLiteral("ODHADVU"),
             QStringLiteral("MNOZCI")}};
}

QString TForm1::seasonText() const { return RxSpinEditROKS->editText(); }

void TForm1::RxSpinEditROKSChange() {
    // A season restored at the first showing: the show handler builds the register right
    // after, once, for that season.
    if (m_shown)
        udelejSQL();
}

void TForm1::udelejSQL() {
    Timer1->stop();
    Button1->hide();
    state.filtrTXT = registerWhere(seasonText(), state.filtrSQL1);
    FDQuery1->close();
    FDQuery1->sql() = registerStatement(state.filtrTXT, state.setridSQL1);
    writeTraceFile(FDQuery1->sql());
    try {
        restartFollowing();
        FDQuery1->open();
        Ucas = registerUpdateTime().value_or(dayZero());
    } catch (const db::ConnectionLost& lost) {
        // Change detection brings the register back with the server; a time-out is no
        // outage, and the next look goes on at its usual pace.
        if (lost.outage() != 0)
            waitForServer();
        throw;
    }
    if (m_watched != Watched::Server) {
        m_watched = Watched::Server; // the register came: the server is there
        showServerState();
    }
    Timer1->start();
}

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
