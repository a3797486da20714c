#pragma once
#include "../widgets/DataGrid.h"
#include "../widgets/ListWindow.h"

#include <QDate>
#include <QDialog>
#include <optional>

class QLabel;
class QMenu;

namespace velmora {

class DateEdit;
class ListCommands;
class TFhledat;

// "Historie změn…" and "Historie dne…": the change log of one lot, or of one day, newest
// first, with the list tools of every list (filter, sort, search, CSV and Excel export).
// It only reads: nothing in the log can be changed from the program.
class TFhistorie : public QDialog, public ListWindow {
    Q_OBJECT
public:
    TFhistorie(db::Connection& connection, TFhledat* lookup, QWidget* parent);

    // One lot's changes (`lotCode` names it in the caption).
    void showLot(qint64 lotId, const QString& lotCode);
    // The changes of a day, which the date field above the list can change.
    void showDay(const QDate& day);

    void udelejSQL() override;
    DataGrid& listGrid() override { return *DBGrid1; }
    ListState& listState() override { return state; }
    int lookupMode() const override { return 13; }
    bool isSortable() const override { return true; }
    ExportNames exportNames() const override;

private:
    void buildLayout(TFhledat* lookup);
    void showFresh();

    ListState state;
    DataSet* FDQuery1;
    DataGrid* DBGrid1;
    QLabel* LabelNadpis;
    DateEdit* DateEdit1; // the day, shown for a day's changes
    QMenu* PopupMenu1;
    ListCommands* commands;
    std::optional<qint64> m_lot;
    QString m_lotCode;
};

} // namespace velmora
