#include "TFhledat.h"

#include "../db/Cp1250.h"
#include "../services/Messages.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/Formats.h"
#include "../widgets/WindowLook.h"
#include "LookupStatement.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velmora {

TFhledat::TFhledat(db::Connection& connection, QWidget* parent)
    : QDialog(parent), FDQuery2(new DataSet(connection, this)) {
    setObjectName(QStringLiteral("Fhledat"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    resizeWithinScreen(this, QSize(1040, 684));
    setFixedSize(size()); // a single, fixed frame
    FDQuery2->setObjectName(QStringLiteral("FDQuery2"));
    FDQuery2->setRecordFilter([this](const db::ResultSet& records, int record) {
        return FDQuery2FilterRecord(records, record);
    });

    QFont large = font();
    large.setPixelSize(15);
    DBGrid1 = new DataGrid(*FDQuery2, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(17, 60, 994, 601);
    DBGrid1->setColumns({gridColumn("nazev", "", 960)});
    DBGrid1->setFont(large);
    DBGrid1->horizontalHeader()->hide();
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setShowGrid(false);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(large).height() + 4);
    Label1 = new QLabel(QStringLiteral("Vyhledat frázi"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(large);
    Label1->move(17, 23);
    Label1->adjustSize();
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(large);
    Edit1->setGeometry(120, 16, 500, 26);
    Label1->setBuddy(Edit1);
    Edit1->setAccessibleName(QStringLiteral("Vyhledat frázi"));
    DBGrid1->setAccessibleName(QStringLiteral("nalezené hodnoty"));
    const auto button = [&](const char* name, const char* caption, QRect geometry) {
        auto* made = new QPushButton(QString::fromUtf8(caption), this);
        made->setObjectName(QString::fromLatin1(name));
        made->setFont(large);
        made->setGeometry(geometry);
        made->setAutoDefault(false); // Enter in the phrase does nothing
        return made;
    };
    Button1 = button("Button1", "převzít", QRect(654, 17, 115, 25));
    Button2 = button("Button2", "zpět", QRect(775, 17, 115, 25));
    Button3 = button("Button3", "smazat", QRect(930, 17, 81, 25));
    setTabOrder(DBGrid1, Edit1);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    Edit1->installEventFilter(this);
    // Text changed without keys (the field's own menu, a middle-click paste) counts too.
    connect(Edit1, &QLineEdit::textEdited, Timer1, qOverload<>(&QTimer::start));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { Button1->click(); });
}

TFhledat::~TFhledat() = default;

void TFhledat::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    reportErrors([this] { FormShow(); });
}

void TFhledat::FormShow() {
    Edit1->clear();
    m_phrase.clear();
    m_folded = db::cp1250::FoldedPhrase();
    Button3->setEnabled(false);
    messages().information(vyhl);
    FDQuery2->close();
    FDQuery2->sql() = lookupStatement(Tag, sloup, vyhl);
    Edit1->setFocus();
    m_failed = false;
    openList();
    FDQuery2->setFiltered(true);
}

void TFhledat::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        return; // the dialog closes by its buttons and its close box only
    QDialog::keyPressEvent(event);
}

bool TFhledat::eventFilter(QObject* watched, QEvent* event) {
    // The list follows the phrase 500 ms after the last key comes up, not at every key.
    if (watched == Edit1 && event->type() == QEvent::KeyPress)
        Timer1->stop();
    if (watched == Edit1 && event->type() == QEvent::KeyRelease &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        Timer1->start();
    return QDialog::eventFilter(watched, event);
}

bool TFhledat::FDQuery2FilterRecord(const db::ResultSet& records, int record) const {
    // The phrase is what the user sees in the list ("09.2025", "12,5"), so it is compared
    // with the value as shown. Letters compare without regard to case, as Unicode folds
    // them: the same as the upper case of the Czech locale (which has no rules of its
    // own), without making an upper-case copy of every value at every step.
    if (m_phrase.isEmpty())
        return true;
    if (shownAsReceived(records.field(1)))
        return m_folded.foundIn(records.raw(record, 1));
    return displayValue(records, record, 1).contains(m_phrase, Qt::CaseInsensitive);
}

void TFhledat::Timer1Timer() {
    Timer1->stop();
    // A list whose statement failed is not read again at every pause in typing: the
    // error was told once, and the next opening tries again.
    if (!isVisible() || m_failed)
        return;
    if (FDQuery2->connection().isBusy()) {
        Timer1->start(); // another command still waits for the server
        return;
    }
    m_phrase = Edit1->text();
    m_folded = db::cp1250::FoldedPhrase(m_phrase);
    openList(); // the rows read again, the filter applied with the phrase as it stands
}

void TFhledat::openList() {
    try {
        FDQuery2->open();
    } catch (...) {
        m_failed = true;
        throw;
    }
}

void TFhledat::Button1Click() {
    vyhl = FDQuery2->isEmpty() ? QString() : FDQuery2->current(QStringLiteral("id")).text();
    accept();
}

void TFhledat::Button2Click() {
    vyhl.clear();
    reject();
}

void TFhledat::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TFhledat::FormClose() {
    Timer1->stop();
    FDQuery2->close();
    FDQuery2->setFiltered(false);
    Edit1->clear();
    m_phrase.clear();
    m_folded = db::cp1250::FoldedPhrase();
}

} // namespace velmora
