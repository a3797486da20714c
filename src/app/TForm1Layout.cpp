// The main window's layout: the season bar with the change notice and the cell editor, the
// register, the note box and crate panel, the status line, the main and the grid's menus.
#include "../filter/GridMenu.h"
#include "../filter/ListCommands.h"
#include "../widgets/ColumnChooser.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/WindowLook.h"
#include "CellEditorStrip.h"
#include "CratePanel.h"
#include "RegisterColumns.h"
#include "TForm1.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace velmora {

namespace {

QAction* namedAction(QMenu* menu, const char* objectName, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

} // namespace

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
    lblSifrovani = new QLabel(QStringLiteral("nešifrováno"), bottomBar);
    lblSifrovani->setObjectName(QStringLiteral("lblSifrovani"));
    lblSifrovani->setAccessibleName(QStringLiteral("šifrování spojení"));
    lblSifrovani->setAccessibleDescription(
        QStringLiteral("spojení s databází není šifrované (ve sdíleném nastavení chybí SSLCA)"));
    lblSifrovani->setToolTip(QStringLiteral("Spojení s databázovým serverem není šifrované: "
                                            "sdílené nastavení neuvádí SSLCA."));
    lblSifrovani->setGeometry(1030, 12, 120, 17);
    lblSifrovani->hide();
    lblZmeny = new QLabel(bottomBar);
    lblZmeny->setObjectName(QStringLiteral("lblZmeny"));
    lblZmeny->setAccessibleDescription(QStringLiteral("stav záznamu změn"));
    lblZmeny->setGeometry(420, 12, 600, 17);
    lblZmeny->hide();
    lblSloupce = new QLabel(bottomBar);
    lblSloupce->setObjectName(QStringLiteral("lblSloupce"));
    lblSloupce->setAccessibleDescription(QStringLiteral("nastavení sloupců"));
    lblSloupce->setGeometry(10, 24, 400, 17);
    lblSloupce->hide();
    lblFiltr = new QLabel(bottomBar);
    lblFiltr->setObjectName(QStringLiteral("lblFiltr"));
    lblFiltr->setAccessibleName(QStringLiteral("upozornění filtru"));
    lblFiltr->setGeometry(420, 24, 600, 17);
    lblFiltr->hide();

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
    FDQuery1->setDeleteHook(
        [this](qint64, const db::ResultSet& lot, const std::function<void()>& deleteRow) {
            recordDeletion(lot, deleteRow);
        });
}

void TForm1::buildMainMenu() {
    QMenu* main = menuBar()->addMenu(QStringLiteral("Hlavní nabídka"));
    main->setObjectName(QStringLiteral("Hlavninabidka1"));
    connect(namedAction(main, "Pidat1", QStringLiteral("Přidat")), &QAction::triggered, this,
            guarded([this] { Pidat1Click(); }));

    QMenu* service = menuBar()->addMenu(QStringLiteral("Servis"));
    service->setObjectName(QStringLiteral("Servis1"));
    connect(
        namedAction(service, "Smazatnastavenisloupcu1", QStringLiteral("Smazat nastavení sloupců")),
        &QAction::triggered, this, guarded([this] { Smazatnastavenisloupcu1Click(); }));
    connect(
        namedAction(service, "Ulozitnastavenisloupcu1", QStringLiteral("Uložit nastavení sloupců")),
        &QAction::triggered, this, guarded([this] { Ulozitnastavenisloupcu1Click(); }));
    service->addSeparator();
    connect(namedAction(service, "ExportdoCSV1", QStringLiteral("Export do CSV…")),
            &QAction::triggered, this, guarded([this] { commands->ExportdoCSV1Click(); }));
    connect(namedAction(service, "ExportdoExcelu1", QStringLiteral("Export do Excelu…")),
            &QAction::triggered, this, guarded([this] { commands->ExportdoExcelu1Click(); }));
    connect(namedAction(service, "TiskSezony1", QStringLiteral("Tisk sezóny…")),
            &QAction::triggered, this, guarded([this] { TiskSezony1Click(); }));
    connect(namedAction(service, "PrehledSezony1", QStringLiteral("Přehled sezóny")),
            &QAction::triggered, this, guarded([this] { PrehledSezony1Click(); }));
    service->addSeparator();
    connect(namedAction(service, "Kontrolanovverze1", QStringLiteral("Kontrola nové verze")),
            &QAction::triggered, this, guarded([this] { Kontrolanovverze1Click(); }));

    QMenu* end = menuBar()->addMenu(QStringLiteral("Konec"));
    end->setObjectName(QStringLiteral("Konec1"));
    connect(namedAction(end, "Opravdu1", QStringLiteral("Opravdu")), &QAction::triggered, this,
            guarded([this] { Opravdu1Click(); }));
}

void TForm1::buildGridMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    connect(namedAction(PopupMenu1, "Zmnit1", QStringLiteral("Změnit")), &QAction::triggered, this,
            guarded([this] { Zmnit1Click(); }));
    PopupMenu1->addSeparator();
    commands = new ListCommands(*this, addGridCommands(PopupMenu1), nullptr, this);
    commands->setLookup([this] { return lookupDialog(); });
    // A lot is known by its code: that column can be moved but never hidden.
    columnChooser = new ColumnChooser(*DBGrid1, registerColumns(), QStringLiteral("PARTIECELA"));
    columnChooser->addTo(PopupMenu1);
    connect(columnChooser, &ColumnChooser::unknownFields, this, [this](const QStringList& fields) {
        lblSloupce->setText(QStringLiteral("velmora.slo: registr nemá pole %1, sloupce vynechány")
                                .arg(fields.join(QStringLiteral(", "))));
        lblSloupce->setToolTip(lblSloupce->text()); // the line ends where the filter's word begins
        lblSloupce->show();
    });
    PopupMenu1->addSeparator();
    QAction* history = namedAction(PopupMenu1, "HistorieZmen1", QStringLiteral("Historie změn…"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    QWidget::addAction(history); // Ctrl+H works wherever the focus is in the window
    connect(history, &QAction::triggered, this, guarded([this] { HistorieZmen1Click(); }));
    connect(namedAction(PopupMenu1, "HistorieDne1", QStringLiteral("Historie dne…")),
            &QAction::triggered, this, guarded([this] { HistorieDne1Click(); }));

    useAsContextMenu(DBGrid1, PopupMenu1);
}

} // namespace velmora
