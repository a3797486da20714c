#include "TFpp.h"

#include "../filter/GridMenu.h"
#include "../filter/ListCommands.h"
#include "../filter/ListStatements.h"
#include "../services/Error.h"
#include "../services/Messages.h"
#include "../services/SqlValues.h"
#include "../services/XProcs.h"
#include "../widgets/ColumnChooser.h"
#include "../widgets/DateEdit.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/WaitForServer.h"
#include "../widgets/WindowLook.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {
namespace {

GridColumns ppColumns() {
    return {gridColumn("PODNIK", "žada", 30, Qt::AlignHCenter),
            gridColumn("PARTIE", "partie", 60, Qt::AlignHCenter),
            gridColumn("NAZEVPODNI", "  množitel", 170),
            gridColumn("SIDLO", "  sídlo", 120),
            gridColumn("KODPAR", "", 125),
            gridColumn("NAZ_DRU", "  druh", 150),
            gridColumn("NAZ_ODRU", "  odrůda", 130),
            gridColumn("STUPEN", " Gen", 30),
            gridColumn("HMOTNOSTPP", "suma PP", 65, Qt::AlignRight)};
}

} // namespace

TFpp::TFpp(db::Connection& connection, std::function<QString()> season, TFhledat* lookup,
           QWidget* parent, ChangeRecorder* changes, TakeOverCheck* check)
    : QDialog(parent), FDQuery1(new DataSet(connection, this)),
      FormStorage1(this, QStringLiteral("TFpp")), m_connection(connection),
      m_season(std::move(season)), m_lookup(lookup), m_changes(changes),
      m_check(check ? *check : m_ownCheck) {
    setObjectName(QStringLiteral("Fpp"));
    setWindowTitle(QStringLiteral("seznam dokladů PP"));
    buildLayout();
    FormCreate();
}

TFpp::~TFpp() { stopReading(); }

// A list that closes reads nothing more: its date field, losing the focus, shows the year
// with four digits, and that change would read the list again.
void TFpp::stopReading() {
    m_typingPause->stop();
    for (DateEdit* field : {DateEdit1, DateEdit2})
        disconnect(field, nullptr, this, nullptr);
}

void TFpp::buildLayout() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* topBar = new QWidget(this);
    topBar->setFixedHeight(51);
    QFont large = font();
    large.setPixelSize(13);
    auto* fromLabel = new QLabel(QStringLiteral("Od data"), topBar);
    fromLabel->move(19, 17);
    DateEdit1 = new DateEdit(topBar);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setGeometry(70, 14, 95, 24);
    fromLabel->setBuddy(DateEdit1);
    auto* toLabel = new QLabel(QStringLiteral("Do data"), topBar);
    toLabel->move(180, 17);
    DateEdit2 = new DateEdit(topBar);
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    DateEdit2->setGeometry(230, 14, 94, 24);
    toLabel->setBuddy(DateEdit2);
    CheckBox1 = new QCheckBox(QStringLiteral("jen nové"), topBar);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->move(345, 18);
    for (QWidget* control :
         std::initializer_list<QWidget*>{fromLabel, DateEdit1, toLabel, DateEdit2, CheckBox1}) {
        control->setFont(large);
        control->adjustSize();
    }
    DateEdit1->resize(95, 24);
    DateEdit2->resize(94, 24);
    DateEdit1->setAccessibleName(QStringLiteral("Od data"));
    DateEdit2->setAccessibleName(QStringLiteral("Do data"));

    DBGrid1 = new DataGrid(*FDQuery1, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("doklady PP"));
    DBGrid1->setColumns(ppColumns());
    PopupMenu1 = new QMenu(this);
    commands = new ListCommands(*this, addGridCommands(PopupMenu1), m_lookup, this);
    auto* columns = new ColumnChooser(*DBGrid1, ppColumns(), QStringLiteral("PARTIE"));
    columns->addTo(PopupMenu1);
    useAsContextMenu(DBGrid1, PopupMenu1);

    auto* bottomBar = new QWidget(this);
    bottomBar->setFixedHeight(54);
    Button2 = new QPushButton(QStringLiteral("Převzít"), bottomBar);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(75, 15, 75, 25);
    Button1 = new QPushButton(QStringLiteral("Zpět"), bottomBar);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(170, 15, 75, 25);
    Button2->setAutoDefault(false);
    Button1->setAutoDefault(false);
    m_notice = new QLabel(bottomBar);
    m_notice->setObjectName(QStringLiteral("lblFiltr"));
    m_notice->setAccessibleName(QStringLiteral("upozornění filtru"));
    m_notice->setGeometry(270, 19, 740, 17);
    m_notice->hide();

    column->addWidget(topBar);
    column->addWidget(DBGrid1, 1);
    column->addWidget(bottomBar);
    resizeWithinScreen(this, QSize(1036, 649));

    // A date being typed is read once typing pauses, so that a list that takes its time
    // to come never swallows the rest of the date; one picked or set is read at once.
    m_typingPause = new QTimer(this);
    m_typingPause->setObjectName(QStringLiteral("TimerDatumy"));
    m_typingPause->setInterval(400);
    m_typingPause->setSingleShot(true);
    connect(m_typingPause, &QTimer::timeout, this, guarded([this] { typingPaused(); }));
    for (DateEdit* field : {DateEdit1, DateEdit2}) {
        WaitForServer::letTypingThrough(field->lineEdit());
        connect(field, &DateEdit::textChanged, this, guarded([this, field] {
                    if (field->lineEdit()->isModified())
                        m_typingPause->start();
                    else
                        udelejSQL();
                }));
    }
    connect(CheckBox1, &QCheckBox::toggled, this, guarded([this] { udelejSQL(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
}

void TFpp::FormCreate() {
    FormStorage1.setFile(fileProgramPath() + QStringLiteral("velmora.ini"));
    FormStorage1.addProperty(
        QStringLiteral("DateEdit1.Text"), [this] { return DateEdit1->text(); },
        [this](const QString& text) { DateEdit1->setText(text); });
    FormStorage1.addProperty(
        QStringLiteral("DateEdit2.Text"), [this] { return DateEdit2->text(); },
        [this](const QString& text) { DateEdit2->setText(text); });
    state.filtrTXT.clear();
    state.JakySLO = QStringLiteral("velmorapp");
}

void TFpp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    reportErrors([this] { FormShow(); });
}

void TFpp::FormShow() {
    // A date from before the program's time, or none, becomes today.
    if (dateYear(DateEdit1->date()) < 2020)
        DateEdit1->setDate(QDate::currentDate());
    if (dateYear(DateEdit2->date()) < 2020)
        DateEdit2->setDate(QDate::currentDate());
}

void TFpp::typingPaused() {
    if (!isVisible())
        return;
    if (m_connection.isBusy()) {
        m_typingPause->start(); // another command still waits for the server
        return;
    }
    udelejSQL();
}

void TFpp::udelejSQL() {
    m_connection.requireIdle();
    m_typingPause->stop(); // this reading has the dates as they stand
    const std::optional<QString> onlyNewIn =
        CheckBox1->isChecked() ? std::optional(m_season()) : std::nullopt;
    state.filtrTXT = ppWhere(DateEdit1->date(), DateEdit2->date(), onlyNewIn, state.filtrSQL1,
                             m_connection.quoter());
    FDQuery1->close();
    FDQuery1->sql() = ppStatement(state.filtrTXT);
    if (m_preparedSession != m_connection.generation()) {         // once per session of the server
        m_connection.execute(ppSessionSetup(), db::Resend::Once); // safe to send again
        m_preparedSession = m_connection.generation();
    }
    FDQuery1->open();
}

PpLot TFpp::currentLot() const {
    const auto text = [this](const char* field) {
        return FDQuery1->current(QString::fromLatin1(field)).text();
    };
    PpLot lot{text("PODNIK"),  text("PARTIE"),     text("DRUH"),   text("ODRUDA"),
              text("NAZ_DRU"), text("NAZ_ODRU"),   text("STUPEN"), text("NAZEVOSIVA"),
              text("ICO"),     text("NAZEVPODNI"), text("KODPAR"), text("SLOUPARTIE")};
    lot.weight = FDQuery1->current(QStringLiteral("HMOTNOSTPP")).number();
    return lot;
}

void TFpp::Button2Click() {
    if (FDQuery1->isEmpty())
        throw Error(QStringLiteral("Seznam dokladů je prázdný: není co převzít."));
    const PpLot lot = currentLot();
    const TakeOverResult result =
        m_takeOver.run(lot, m_season(), [](const EarlierTakeOver& earlier) {
            messages().information(
                earlier.taken ? QStringLiteral("Partie %1 z minulého pokusu převzata byla.")
                                    .arg(earlier.lotCode)
                              : QStringLiteral("Partie %1 z minulého pokusu převzata nebyla.")
                                    .arg(earlier.lotCode));
        });
    switch (result.outcome) {
    case TakeOverOutcome::Taken:
        break;
    case TakeOverOutcome::TakenBefore:
        messages().information(QStringLiteral("Partie %1 byla převzata už při minulém pokusu "
                                              "(server převzetí provedl, jen odpověď se "
                                              "ztratila); znovu se nepřebírá.")
                                   .arg(result.lotCode));
        break;
    case TakeOverOutcome::TakenAnswerLost:
        messages().information(QStringLiteral("Spojení s databází se při převzetí přerušilo, "
                                              "ale partie %1 převzata byla.")
                                   .arg(result.lotCode));
        break;
    }
    accept();
}

void TFpp::Button1Click() { reject(); }

void TFpp::showNotice(const QString& text) {
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

ExportNames TFpp::exportNames() const {
    const QDate from = DateEdit1->date(), to = DateEdit2->date();
    return {QStringLiteral("doklady-pp-%1-%2")
                .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)),
            QStringLiteral("Doklady PP"),
            QStringLiteral("Doklady PP %1 – %2")
                .arg(from.toString(QStringLiteral("dd.MM.yyyy")),
                     to.toString(QStringLiteral("dd.MM.yyyy"))),
            {}};
}

void TFpp::keepArrangementIn(GridColumns& arrangement) {
    m_arrangement = &arrangement;
    if (!arrangement.empty())
        DBGrid1->setColumns(arrangement);
}

void TFpp::done(int result) {
    stopReading();
    // Whichever way the list closes, its dates are kept for the next opening, and its
    // columns for the next opening of this run.
    if (m_arrangement)
        *m_arrangement = DBGrid1->columns();
    reportErrors([this] { FormStorage1.store(); });
    QDialog::done(result);
}

} // namespace velmora
