#pragma once
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

namespace velmora {

class DataGrid;
class DataSet;
class ListWindow;
class YieldChart;

// "Přehled sezóny": the totals per species of the lots the register lists (its season
// and filter) and a bar chart of each species' yield, read in one grouped statement.
// While it is shown it follows the register: another season, another filter or a saved
// figure shows at once. Hidden, it reads again when it is shown.
class SeasonOverview : public QWidget {
    Q_OBJECT
public:
    // `season` gives the season the register shows, for the heading.
    SeasonOverview(ListWindow& lots, std::function<QString()> season, QWidget* parent);

    // Reads the totals of the register's lots and draws them. Asks first: while another
    // command waits it throws Busy and leaves the totals shown as they are.
    void refresh();

    DataSet* FDQueryPrehled;
    DataGrid* DBGridPrehled;
    QLabel* LabelNadpis;
    YieldChart* GrafVynosu;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followRegister();
    void drawChart();

    ListWindow& m_lots;
    std::function<QString()> m_season;
    bool m_stale = true;
    QTimer* m_afterWait; // a change came while a command waited: read once it is over
};

} // namespace velmora
