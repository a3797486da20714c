/*
 * The crate sheet dialog: a fixed grid of rows, each with part, crate number, quantity and place
 * fields, under a running sum of the quantities compared with the plan total celkem. Leaving a
 * crate number or place field by the user's own move queues one deferred check, which refuses with
 * a message and returns the focus to the field. "Zapsat" first runs any queued check, then hands
 * the rows to writeCrates() on FDQuery2 and puts the completed place names back into the fields.
 * Enter moves to the next field, and Esc does nothing.
 */
#include "TfrmBedny.h"

#include "../services/Messages.h"
#include "../widgets/DigitsEdit.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/WindowLook.h"
#include "CrateChecks.h"
#include "CrateWriter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace velmora {
namespace {

// Whether a focus change is the user's own move to another control, as opposed to the
// window losing the focus to a message box or another window.
bool movedByUser(const QFocusEvent* event) {
    // Activating another window, such as a message box, or opening a popup moves the focus without
    // the user choosing a control; only other reasons count as a move.
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

} // namespace

TfrmBedny::TfrmBedny(db::Connection& connection, QWidget* parent)
    : QDialog(parent), FDQuery2(connection) {
    setObjectName(QStringLiteral("frmBedny"));
    FormCreate();
}

TfrmBedny::~TfrmBedny() = default;

void TfrmBedny::FormCreate() {
    setWindowTitle(QStringLiteral("Evidence beden (Dadure)"));
    resizeWithinScreen(this, QSize(534, 561)); // 550 x 600 with the frame

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnZpet = new QPushButton(QStringLiteral("Zpět"), pnlBottom);
    btnZpet->setObjectName(QStringLiteral("btnZpet"));
    btnZpet->setGeometry(20, 12, 75, 25);
    btnZapsat = new QPushButton(QStringLiteral("Zapsat"), pnlBottom);
    btnZapsat->setObjectName(QStringLiteral("btnZapsat"));
    btnZapsat->resize(75, 25);
    connect(btnZpet, &QPushButton::clicked, this, guarded([this] { btnZpetClick(); }));
    connect(btnZapsat, &QPushButton::clicked, this, guarded([this] { btnZapsatClick(); }));

    VytvorHlavicku();
    QWidget* previous = btnZapsat;
    // The tab chain runs Zpět, Zapsat, then each row's part, crate number, quantity and place in
    // row order; Enter follows the same chain through focusNextChild().
    setTabOrder(btnZpet, btnZapsat);
    for (int row = 1; row <= rowCount; ++row) {
        // Rows stand 30 px apart from 80: row 1 at 80, row 3 at 140, below the captions at 55.
        VytvorRadek(row, 80 + 30 * (row - 1));
        for (QWidget* field : std::initializer_list<QWidget*>{edDIL[row], edCISLO[row],
                                                              edMNOZSTVI[row], edMISTO[row]}) {
            setTabOrder(previous, field);
            previous = field;
        }
    }
    VytvorSouctoveLabely();
}

void TfrmBedny::VytvorHlavicku() {
    MakeLbl(20, QStringLiteral("DÍL"));
    MakeLbl(80, QStringLiteral("Číslo bedny"));
    MakeLbl(160, QStringLiteral("Množství kg"));
    MakeLbl(250, QStringLiteral("MÍSTO"));
}

QLabel* TfrmBedny::MakeLbl(int left, const QString& caption) {
    auto* label = new QLabel(caption, this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->adjustSize();
    label->move(left, 55);
    return label;
}

void TfrmBedny::VytvorRadek(int row, int top) {
    const auto place = [&](QLineEdit* field, const char* name, int left, int width,
                           const QString& title) {
        field->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(row));
        field->setGeometry(left, top, width, 23);
        field->setAccessibleName(QStringLiteral("%1, řádek %2").arg(title).arg(row));
        // The dialog's eventFilter() sees this field's key presses and focus losses.
        field->installEventFilter(this);
    };
    edDIL[row] = new DigitsEdit(2, this);
    place(edDIL[row], "edDIL", 20, 50, QStringLiteral("Díl"));
    edDIL[row]->setPlaceholderText(QStringLiteral("Díl"));
    edCISLO[row] = new DigitsEdit(4, this);
    place(edCISLO[row], "edCISLO", 80, 70, QStringLiteral("Číslo bedny"));
    edMNOZSTVI[row] = new DigitsEdit(5, this);
    place(edMNOZSTVI[row], "edMNOZSTVI", 160, 80, QStringLiteral("Množství kg"));
    edMISTO[row] = new QLineEdit(this);
    edMISTO[row]->setMaxLength(15);
    place(edMISTO[row], "edMISTO", 250, 210, QStringLiteral("Místo"));
    // Only the quantity fields feed the running sum, on every edit.
    connect(edMNOZSTVI[row], &QLineEdit::textChanged, this,
            guarded([this] { PrepocitejSoucet(); }));
}

void TfrmBedny::VytvorSouctoveLabely() {
    const auto label = [this](const QString& text, int left, bool bold) {
        auto* made = new QLabel(text, this);
        QFont font = made->font();
        font.setPointSize(10);
        font.setBold(bold);
        made->setFont(font);
        made->move(left, 10);
        made->setMinimumWidth(120);
        made->adjustSize();
        return made;
    };
    lblCelkemPopis = label(QStringLiteral("Plán celkem:"), 20, false);
    lblCelkemHodnota = label(QStringLiteral("0"), 110, true);
    lblSoucetPopis = label(QStringLiteral("Aktuální součet:"), 250, false);
    lblSoucetHodnota = label(QStringLiteral("0"), 360, true);
    lblCelkemHodnota->setObjectName(QStringLiteral("lblCelkemHodnota"));
    lblSoucetHodnota->setObjectName(QStringLiteral("lblSoucetHodnota"));
    // The values are what a screen reader reads; the captions say what they are.
    lblCelkemHodnota->setAccessibleDescription(QStringLiteral("Plán celkem"));
    lblSoucetHodnota->setAccessibleDescription(QStringLiteral("Aktuální součet"));
}

void TfrmBedny::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The bottom panel stays the last 50 px of the dialog at full width, and Zapsat stays 20 px
    // from its right edge.
    pnlBottom->setGeometry(0, height() - 50, width(), 50);
    btnZapsat->move(pnlBottom->width() - btnZapsat->width() - 20, 12);
}

void TfrmBedny::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on each showing, so a plan total set before show() reaches the label; errors are
    // handled by reportErrors() rather than leaving the event.
    reportErrors([this] { FormShow(); });
}

void TfrmBedny::FormShow() {
    lblCelkemHodnota->setText(QLocale().toString(celkem));
    lblCelkemHodnota->adjustSize();
    PrepocitejSoucet();
}

void TfrmBedny::PrepocitejSoucet() {
    qint32 sum = 0;
    for (int row = 1; row <= rowCount; ++row)
        sum += edMNOZSTVI[row]->text().toInt(); // 0 for an empty or pasted non-whole text
    lblSoucetHodnota->setText(QLocale().toString(sum));
    lblSoucetHodnota->adjustSize();
    // Below the plan black, equal green, above red: with celkem 1000, quantities 600 and 500 give
    // 1100 in red.
    const QColor colour = sum < celkem    ? QColor(Qt::black)
                          : sum == celkem ? QColor(0, 128, 0)
                                          : QColor(255, 0, 0);
    QPalette palette = lblSoucetHodnota->palette();
    palette.setColor(QPalette::WindowText, colour);
    lblSoucetHodnota->setPalette(palette);
}

void TfrmBedny::btnZpetClick() { reject(); }

void TfrmBedny::btnZapsatClick() {
    // A check queued by leaving a field but not yet run by its timer runs now; a refusal stops the
    // write.
    if (!runPendingCheck())
        return;
    std::vector<CrateRow> rows;
    // Every row is collected, empty ones too; writeCrates() skips rows without a part number and
    // names rows by their number in its messages.
    for (int row = 1; row <= rowCount; ++row)
        rows.push_back({row, edDIL[row]->text(), edCISLO[row]->text(), edMNOZSTVI[row]->text(),
                        edMISTO[row]->text()});
    const CrateLot lot{pace, nazd, nazo, stup, naze, cpc};
    db::Connection& connection = FDQuery2.connection();
    // The places as the write completed them, also when it ended early.
    const auto showPlaces = qScopeGuard([this, &rows] {
        for (const CrateRow& row : rows)
            edMISTO[row.number]->setText(row.misto);
    });
    writeCrates(rows, lot, FDQuery2, connection.quoter());
}

void TfrmBedny::keyPressEvent(QKeyEvent* event) {
    // Esc is bound to nothing: the sheet closes by "Zpět" or the close box alone.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmBedny::EditCisloExit(QLineEdit* field) {
    const QString refusal = crateNumberRefusal(field->text());
    // An empty field passes; a refusal returns the focus and makes the exit fail.
    return refusal.isEmpty() || refuse(field, refusal);
}

bool TfrmBedny::EditMistoExit(QLineEdit* field) {
    db::Connection& connection = FDQuery2.connection();
    const PlaceCheck check = checkPlace(field->text(), FDQuery2, connection.quoter());
    // The field shows the found full name even when the place is refused as occupied; an unknown
    // place keeps its typed text.
    field->setText(check.shown);
    return check.refusal.isEmpty() || refuse(field, check.refusal);
}

bool TfrmBedny::refuse(QLineEdit* field, const QString& text) {
    messages().refusal(text);
    // The flag keeps the focus change caused here from queuing a new check in fieldLeft().
    m_returningFocus = true;
    field->setFocus(Qt::OtherFocusReason);
    m_returningFocus = false;
    return false;
}

bool TfrmBedny::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress)
        return FormKeyPress(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusOut) {
        auto* field = static_cast<QLineEdit*>(watched);
        // Only crate number and place fields are checked on leaving; part and quantity fields are
        // checked at write time.
        if (edCISLO.end() != std::find(edCISLO.begin(), edCISLO.end(), field) ||
            edMISTO.end() != std::find(edMISTO.begin(), edMISTO.end(), field))
            fieldLeft(field, static_cast<QFocusEvent*>(event));
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmBedny::FormKeyPress(QKeyEvent* event) {
    // Enter in a field moves on, as the plant's sheets always have; buttons keep it.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    focusNextChild();
    return true;
}

void TfrmBedny::fieldLeft(QLineEdit* field, QFocusEvent* event) {
    // No check on the way to "Zpět", while a check runs, or when the focus is only lent
    // to a message box: each refusal shows one box and "Zpět" is always reachable.
    if (m_checking || m_returningFocus || !movedByUser(event) ||
        QApplication::focusWidget() == btnZpet)
        return;
    m_pendingCheck = field;
    // Deferring lets the focus move finish first; one pending field is kept, so a second field
    // left before the timer fires replaces the first, and runPendingCheck() tests for Zpět again.
    QTimer::singleShot(0, this, guarded([this] { runPendingCheck(); }));
}

bool TfrmBedny::runPendingCheck() {
    // Taking and clearing the field makes each queued check run once, whether from the timer or
    // from Zapsat; with nothing queued, or the focus on Zpět, there is nothing to refuse.
    QLineEdit* field = std::exchange(m_pendingCheck, nullptr);
    if (!field || QApplication::focusWidget() == btnZpet)
        return true;
    m_checking = true;
    // The guard resets m_checking also when a check throws, so later field exits are still
    // checked.
    const auto done = qScopeGuard([this] { m_checking = false; });
    const bool isCrateNumber = edCISLO.end() != std::find(edCISLO.begin(), edCISLO.end(), field);
    return isCrateNumber ? EditCisloExit(field) : EditMistoExit(field);
}

} // namespace velmora
