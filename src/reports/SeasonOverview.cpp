#include "SeasonOverview.h"

#include "../widgets/DataGrid.h"
#include "../widgets/DataSet.h"
#include "../widgets/ErrorReport.h"
#include "../widgets/ListWindow.h"
#include "../widgets/WindowLook.h"
#include "SeasonTotals.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

namespace velmora {
namespace {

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

    GrafVynosu = new QChartView(this);
    GrafVynosu->setObjectName(QStringLiteral("GrafVynosu"));
    GrafVynosu->setAccessibleName(QStringLiteral("graf výnosu podle druhů"));
    GrafVynosu->setRenderHint(QPainter::Antialiasing);
    GrafVynosu->setFocusPolicy(Qt::NoFocus);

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
    if (isVisible())
        reportErrors([this] { refresh(); });
}

void SeasonOverview::refresh() {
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
    auto* bars = new QBarSet(QStringLiteral("výnos %"));
    QStringList names;
    double highest = 100;
    // The last row totals all species. A horizontal chart draws its first category at
    // the bottom, so the species are added from the last to read top down. A species
    // without a yield (nothing finished) has no bar, as the grid has no figure.
    for (int row = rows.rowCount() - 2; row >= 0; --row) {
        if (rows.isNull(row, yield))
            continue;
        names << rows.text(row, species);
        const double value = rows.number(row, yield);
        *bars << value;
        highest = std::max(highest, value);
    }

    auto* series = new QHorizontalBarSeries;
    series->append(bars);
    series->setLabelsVisible(true);
    series->setLabelsPrecision(4);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    auto* chart = new QChart;
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    chart->addSeries(series);
    chart->setTitle(rows.rowCount() <= 1 ? QStringLiteral("Výnos podle druhů: žádné partie")
                    : names.isEmpty()
                        ? QStringLiteral("Výnos podle druhů: žádná ukončená partie s výnosem")
                        : QStringLiteral("Výnos podle druhů (ukončené partie)"));
    chart->legend()->hide();
    auto* speciesAxis = new QBarCategoryAxis;
    speciesAxis->append(names);
    chart->addAxis(speciesAxis, Qt::AlignLeft);
    series->attachAxis(speciesAxis);
    auto* percentAxis = new QValueAxis;
    percentAxis->setRange(0, std::ceil(highest / 10) * 10);
    percentAxis->setTickCount(int(std::ceil(highest / 10)) + 1);
    percentAxis->setLabelFormat(QStringLiteral("%.0f"));
    percentAxis->setTitleText(QStringLiteral("výnos %"));
    chart->addAxis(percentAxis, Qt::AlignBottom);
    series->attachAxis(percentAxis);

    QChart* previous = GrafVynosu->chart();
    GrafVynosu->setChart(chart);
    delete previous; // the view gives the previous chart back to its caller
}

} // namespace velmora
