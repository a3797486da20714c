/*
 * Lists the crates of the register's current lot in a grid and sums their remaining and original
 * balances. Scrolling, opening and row removal in the lots data set each restart a zero-delay
 * single-shot timer, so a burst of changes becomes one reload; the checkbox calls the reload
 * directly. A reload waits in 100 ms steps while the connection is busy. When the server is away
 * it shows a notice and zero sums, and a lot without a code shows no crates. Sums are added as
 * integer ten-thousandths and shown with one decimal in the current locale.
 */
#include "CratePanel.h"

#include "../crates/CrateStatements.h"
#include "../services/SqlValues.h"
#include "../widgets/ErrorReport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {
namespace {

GridColumns crateColumns() {
    constexpr Qt::Alignment left = Qt::AlignLeft, centre = Qt::AlignHCenter;
    return {gridColumn("dil", "", 20, left, centre),
            gridColumn("CISLO", "", 45, left, centre),
            gridColumn("MISTO", "", 90),
            gridColumn("ZUSTATEK", "zůstatek", 50, Qt::AlignRight),
            gridColumn("MJ", "", 25, left, centre),
            gridColumn("PUVZUSTA", "pův.zůst.", 50)};
}

// The label is 70 px wide and ends at `rightEdge`; for 218 it spans x 148 to 218.
QLabel* sumLabel(QWidget* parent, const char* name, int rightEdge, const QString& meaning) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(rightEdge - 70, 10, 70, 17);
    label->setAccessibleDescription(meaning);
    return label;
}

} // namespace

CratePanel::CratePanel(DataSet& lots, db::Connection& connection, QWidget* parent)
    : QWidget(parent), FDQuery1b(new DataSet(connection, this)), m_lots(lots),
      m_connection(connection) {
    setObjectName(QStringLiteral("PanelBedny"));
    FDQuery1b->setObjectName(QStringLiteral("FDQuery1b"));
    FDQuery1b->setWaitCursor(false);
    // This statement is replaced at every reload by one built for the current lot.
    FDQuery1b->sql() = QStringList{cratesWithPartStatement()};

    auto* bar = new QWidget(this);
    bar->setFixedHeight(37);
    Button2 = new QPushButton(QStringLiteral("Přidat bedny"), bar);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(2, 6, 80, 25);
    CheckBox1 = new QCheckBox(QStringLiteral("i nulové"), bar);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(88, 10, 62, 17);
    sumZustatek = sumLabel(bar, "LabelZustatek", 218, QStringLiteral("zůstatek celkem"));
    sumPuvzusta = sumLabel(bar, "LabelPuvZustatek", 293, QStringLiteral("pův. zůstatek celkem"));
    // The initial text matches what showSums shows for zero sums.
    sumZustatek->setText(QStringLiteral("0.0"));
    sumPuvzusta->setText(QStringLiteral("0.0"));

    lblBezServeru =
        new QLabel(QStringLiteral("Bedny se nezobrazují: databázový server je nedostupný."), this);
    lblBezServeru->setObjectName(QStringLiteral("lblBezServeru"));
    lblBezServeru->setAccessibleDescription(QStringLiteral("stav seznamu beden"));
    lblBezServeru->setStyleSheet(QStringLiteral("color: #b00000"));
    lblBezServeru->setWordWrap(true);
    lblBezServeru->hide();

    DBGrid2 = new DataGrid(*FDQuery1b, this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setAccessibleName(QStringLiteral("bedny partie"));
    DBGrid2->setColumns(crateColumns());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(lblBezServeru);
    layout->addWidget(DBGrid2, 1);

    // Every change of the register's current lot, an emptied register included, asks for
    // one reload once the register is at rest.
    m_reload.setSingleShot(true);
    m_reload.setInterval(0);
    connect(&m_reload, &QTimer::timeout, this, guarded([this] { FDQuery1AfterScroll(); }));
    // start(0) restarts a pending timer, so several signals in one event-loop pass lead to a
    // single reload.
    const auto schedule = [this] { m_reload.start(0); };
    connect(&lots, &DataSet::afterScroll, this, schedule);
    connect(&lots, &DataSet::opened, this, schedule);
    connect(&lots, &DataSet::rowRemoved, this, schedule);
    connect(CheckBox1, &QCheckBox::toggled, this, guarded([this] { CheckBox1Click(); }));
}

void CratePanel::CheckBox1Click() { FDQuery1AfterScroll(); }

// A report of the same state again changes nothing.
void CratePanel::setServerAway(bool away) {
    if (away == m_serverAway)
        return;
    m_serverAway = away;
    // Told in the middle of a command (the connection noticed the change): the panel
    // follows once that command is done.
    m_reload.start();
}

void CratePanel::FDQuery1AfterScroll() {
    // The reload is retried every 100 ms until the connection is free.
    if (m_connection.isBusy()) {
        m_reload.start(100); // the register's own command still waits for the server
        return;
    }
    // Stopping the timer keeps a reload that was already queued from running a second time.
    m_reload.stop();
    // The grid is closed first, so the away case and the no-lot case both leave it empty.
    FDQuery1b->close();
    lblBezServeru->setVisible(m_serverAway);
    if (m_serverAway) {
        showSums(0, 0);
        return;
    }
    // A negative current row means the register is empty, which is handled the same as a missing
    // lot code.
    const QString lot =
        m_lots.currentRow() < 0 ? QString() : m_lots.current(QStringLiteral("PARTIECELA")).text();
    if (lot.isEmpty()) {
        // No lot, or a register row without a lot code: no crates, never every crate
        // of the plant that has no code.
        showSums(0, 0);
        return;
    }
    FDQuery1b->sql() = cratePanelStatement(lot, CheckBox1->isChecked(), m_connection.quoter());
    FDQuery1b->open();
    const db::ResultSet& crates = FDQuery1b->records();
    const int zustatek = crates.fieldIndex(QStringLiteral("zustatek"));
    const int puvzusta = crates.fieldIndex(QStringLiteral("puvzusta"));
    qint64 zustatekSum = 0, puvzustaSum = 0;
    // Raw text is summed as integers to avoid double rounding, and NULLs are skipped; "12.5" and
    // "0.3" give 125000 + 3000 = 128000.
    for (int row = 0; row < crates.rowCount(); ++row) {
        if (!crates.isNull(row, zustatek))
            zustatekSum += tenThousandths(crates.raw(row, zustatek));
        if (!crates.isNull(row, puvzusta))
            puvzustaSum += tenThousandths(crates.raw(row, puvzusta));
    }
    showSums(zustatekSum, puvzustaSum);
}

void CratePanel::showSums(qint64 zustatek, qint64 puvzusta) {
    // The default QLocale sets the decimal sign, so 128000 shows as "12.8", or as "12,8" in a
    // Czech locale.
    const auto shown = [](qint64 sum) { return QLocale().toString(double(sum) / 10000.0, 'f', 1); };
    sumZustatek->setText(shown(zustatek));
    sumPuvzusta->setText(shown(puvzusta));
}

} // namespace velmora
