#include "TFhistorie.h"

#include "../filter/GridMenu.h"
#include "../filter/ListCommands.h"
#include "../widgets/ColumnChooser.h"
#include "../widgets/DateEdit.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/WindowLook.h"
#include "ChangeLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace velmora {
namespace {

GridColumns historyColumns() {
    return {gridColumn("cas", "čas", 120),          gridColumn("partiecela", "partie", 90),
            gridColumn("titulek", "sloupec", 100),  gridColumn("stara", "původně", 160),
            gridColumn("nova", "nově", 160),        gridColumn("cislopc", "stanice", 50),
            gridColumn("uzivatel", "uživatel", 90), gridColumn("pocitac", "počítač", 100),
            gridColumn("verze", "verze", 60)};
}

} // namespace

TFhistorie::TFhistorie(db::Connection& connection, TFhledat* lookup, QWidget* parent)
    : QDialog(parent), FDQuery1(new DataSet(connection, this)) {
    setObjectName(QStringLiteral("Fhistorie"));
    FDQuery1->setObjectName(QStringLiteral("FDQuery1"));
    state.JakySLO = QStringLiteral("velmorazm");
    state.setridSQL1 = historyOrder();
    buildLayout(lookup);
}

void TFhistorie::buildLayout(TFhledat* lookup) {
    auto* column = new QVBoxLayout(this);
    auto* topBar = new QHBoxLayout;
    LabelNadpis = new QLabel(this);
    LabelNadpis->setObjectName(QStringLiteral("LabelNadpis"));
    QFont large = LabelNadpis->font();
    large.setPixelSize(15);
    large.setBold(true);
    LabelNadpis->setFont(large);
    DateEdit1 = new DateEdit(this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setAccessibleName(QStringLiteral("Den"));
    DateEdit1->setFixedWidth(100);
    topBar->addWidget(LabelNadpis);
    topBar->addWidget(DateEdit1);
    topBar->addStretch(1);

    DBGrid1 = new DataGrid(*FDQuery1, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("historie změn"));
    DBGrid1->setColumns(historyColumns());
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    commands = new ListCommands(*this, addGridCommands(PopupMenu1), lookup, this);
    (new ColumnChooser(*DBGrid1, historyColumns(), QStringLiteral("cas")))->addTo(PopupMenu1);
    useAsContextMenu(DBGrid1, PopupMenu1);

    column->addLayout(topBar);
    column->addWidget(DBGrid1, 1);
    resizeWithinScreen(this, QSize(1000, 500));
    connect(DateEdit1, &DateEdit::textChanged, this, guarded([this] {
                if (!m_lot && DateEdit1->date().isValid())
                    udelejSQL();
            }));
}

void TFhistorie::showLot(qint64 lotId, const QString& lotCode) {
    m_lot = lotId;
    m_lotCode = lotCode;
    setWindowTitle(QStringLiteral("Historie změn partie ") + lotCode);
    LabelNadpis->setText(QStringLiteral("Změny partie ") + lotCode);
    DateEdit1->hide();
    showFresh();
}

void TFhistorie::showDay(const QDate& day) {
    m_lot.reset();
    setWindowTitle(QStringLiteral("Historie dne"));
    LabelNadpis->setText(QStringLiteral("Změny dne"));
    DateEdit1->show();
    const QSignalBlocker quiet(DateEdit1);
    DateEdit1->setDate(day);
    showFresh();
}

// A new lot or day starts with no filter and the newest change first.
void TFhistorie::showFresh() {
    state.filtrSQL1.clear();
    state.textFiltr.clear();
    state.setridSQL1 = historyOrder();
    show();
    raise();
    activateWindow();
    udelejSQL();
}

void TFhistorie::udelejSQL() {
    state.filtrTXT =
        (m_lot ? lotHistoryWhere(*m_lot) : dayHistoryWhere(DateEdit1->date())) + state.filtrSQL1;
    FDQuery1->close();
    FDQuery1->sql() = changeHistoryStatement(state.filtrTXT, state.setridSQL1);
    FDQuery1->open();
}

ExportNames TFhistorie::exportNames() const {
    if (m_lot)
        return {QStringLiteral("zmeny-") + m_lotCode,
                QStringLiteral("Změny partie"),
                QStringLiteral("Historie změn partie ") + m_lotCode,
                {}};
    const QDate day = DateEdit1->date();
    return {QStringLiteral("zmeny-") + day.toString(Qt::ISODate),
            QStringLiteral("Změny dne"),
            QStringLiteral("Změny dne ") + day.toString(QStringLiteral("dd.MM.yyyy")),
            {}};
}

} // namespace velmora
