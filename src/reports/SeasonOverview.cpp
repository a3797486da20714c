#include "SeasonOverview.h"

#include "../widgets/DataGrid.h"
#include "../widgets/DataSet.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/ListWindow.h"
#include "../widgets/WindowLook.h"
#include "SeasonTotals.h"
#include "YieldChart.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

namespace {
// How soon the totals are tried again when a change came while a command waited.
constexpr int retryAfterWaitMs = 200;

GridColumns overviewColumns() {
    constexpr Qt::Alignment right = Qt::AlignRight;
    GridColumns columns{gridColumn("NAZ_DRU", "druh", 170),
                        gridColumn("PARTII", "partií", 55, right),
                        gridColumn("UKONCENYCH", "ukončených", 75, right),
                        gridColumn("MNOZVU", "do velmrora kg", 110, right),
                        gridColumn("MNOZCI", "čistého kg", 110, right),
                        gridColumn("PR", "výnos %", 70, right)};
    for (GridColumn& column : columns)
        column.grouped = true; // totals read as the report's totals line
    return columns;
}

} // namespace

SeasonOverview::SeasonOverview(ListWindow& lots, std::function<QString()> season, QWidget* parent)
    : QWidget(parent, Qt::Window), m_lots(lots), m_season(std::move(season)) {
    setObjectName(QStringLiteral("FPrehled"));
    setWindowTitle(QStringLiteral("Přehled sezóny"));

    m_afterWait = new QTimer(this);
    m_afterWait->setSingleShot(true);
    m_afterWait->setInterval(retryAfterWaitMs);
    connect(m_afterWait, &QTimer::timeout, this, [this] {
        if (m_stale)
            followRegister();
    });
    FDQueryPrehled = new DataSet(lots.listGrid().dataSet().connection(), this);
    FDQueryPrehled->setObjectName(QStringLiteral("FDQueryPrehled"));

    LabelNadpis = new QLabel(this);
    LabelNadpis->setObjectName(QStringLiteral("LabelNadpis"));
    LabelNadpis->setWordWrap(true);
    LabelNadpis->setTextInteractionFlags(Qt::TextSelectableByMouse);

    DBGridPrehled = new DataGrid(*FDQueryPrehled, this);
    DBGridPrehled->setObjectName(QStringLiteral("DBGridPrehled"));
    DBGridPrehled->setAccessibleName(QStringLiteral("součty sezóny podle druhů"));
    DBGridPrehled->setColumns(overviewColumns());

    GrafVynosu = new YieldChart(this);
    GrafVynosu->setObjectName(QStringLiteral("GrafVynosu"));
    GrafVynosu->setAccessibleName(QStringLiteral("graf výnosu podle druhů"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(LabelNadpis);
    layout->addWidget(DBGridPrehled, 2);
    layout->addWidget(GrafVynosu, 3);
    resizeWithinScreen(this, QSize(760, 620));

    const DataSet& registerRows = lots.listGrid().dataSet();
    connect(&registerRows, &DataSet::opened, this, &SeasonOverview::followRegister);
    connect(&registerRows, &DataSet::rowRefreshed, this, &SeasonOverview::followRegister);
    connect(&registerRows, &DataSet::rowRemoved, this, &SeasonOverview::followRegister);
    connect(&registerRows, &DataSet::rowInserted, this, &SeasonOverview::followRegister);
}

void SeasonOverview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale)
        reportErrors([this] { refresh(); });
}

void SeasonOverview::followRegister() {
    m_stale = true;
    if (!isVisible())
        return;
    // The following puts colleagues' changes into the register while a command of the
    // user's waits: the totals are read once that command is over.
    if (FDQueryPrehled->connection().isBusy()) {
        if (!m_afterWait->isActive())
            m_afterWait->start();
        return;
    }
    reportErrors([this] { refresh(); });
}

void SeasonOverview::refresh() {
    FDQueryPrehled->connection().requireIdle(); // before the totals shown are closed
    const ListState& state = m_lots.listState();
    const QString filter = state.textFiltr.trimmed();
    LabelNadpis->setText(QStringLiteral("Sezóna %1, %2")
                             .arg(m_season(), filter.isEmpty()
                                                  ? QStringLiteral("bez filtru")
                                                  : QStringLiteral("filtr: ") + filter));
    FDQueryPrehled->close();
    FDQueryPrehled->sql() = seasonTotalsStatement(state.filtrTXT);
    m_stale = false; // a failing statement is not tried again at every register change
    FDQueryPrehled->open();
    drawChart();
}

void SeasonOverview::drawChart() {
    const db::ResultSet& rows = FDQueryPrehled->records();
    const int species = rows.fieldIndex(QStringLiteral("NAZ_DRU"));
    const int yield = rows.fieldIndex(QStringLiteral("PR"));
    // The last row totals all species. A species without a yield (nothing finished) has
    // no bar, as the grid has no figure.
    QList<YieldBar> bars;
    for (int row = 0; row + 1 < rows.rowCount(); ++row)
        if (!rows.isNull(row, yield))
            bars.append({rows.text(row, species), rows.number(row, yield)});
    const QString title = rows.rowCount() <= 1 ? QStringLiteral("Výnos podle druhů: žádné partie")
                          : bars.isEmpty()
                              ? QStringLiteral("Výnos podle druhů: žádná ukončená partie s výnosem")
                              : QStringLiteral("Výnos podle druhů (ukončené partie)");
    GrafVynosu->setData(title, std::move(bars));
}

} // namespace velmora
