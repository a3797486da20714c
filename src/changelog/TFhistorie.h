#pragma once
#include "../widgets/DataGrid.h"
#include "../widgets/ListWindow.h"

#include <QDate>
#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;

namespace velmora {

class DateEdit;
class ListCommands;
class TFhledat;

// "Historie změn…" and "Historie dne…": the change log of one lot, or of one day, newest
// first, with the list tools of every list (filter, sort, search, CSV and Excel export).
// The field "Partie" finds every row of a lot code, across days and of deleted lots too.
// Times show in the workstation's zone, values in its form. It only reads: nothing in the
// log can be changed from the program.
class TFhistorie : public QDialog, public ListWindow {
    Q_OBJECT
public:
    TFhistorie(db::Connection& connection, TFhledat* lookup, QWidget* parent);

    // One lot's changes, with those of earlier lots of its code (`lotCode` names it in the
    // caption).
    void showLot(qint64 lotId, const QString& lotCode);
    // The changes of every lot of a code, as typed in the field "Partie".
    void showCode(const QString& lotCode);
    // The changes of a day, which the date field above the list can change.
    void showDay(const QDate& day);

    void udelejSQL() override;
    DataGrid& listGrid() override { return *DBGrid1; }
    ListState& listState() override { return state; }
    int lookupMode() const override { return 13; }
    bool isSortable() const override { return true; }
    ExportNames exportNames() const override;
    void showNotice(const QString& text) override;

private:
    void buildLayout(TFhledat* lookup);
    void showFresh();
    QString shownTime(const db::ResultSet& rows, int record, int column) const;
    QString shownValue(const db::ResultSet& rows, int record, int column) const;

    db::Connection& m_connection;
    QString m_timeColumn;     // "cas_utc", or "cas" in a table of an earlier sql/audit.sql
    db::ResultSet m_lotTable; // the register's fields, for the form of logged values
    ListState state;
    DataSet* FDQuery1;
    DataGrid* DBGrid1;
    QLabel* LabelNadpis;
    QLabel* m_notice;      // what a filter command left out
    DateEdit* DateEdit1;   // the day, shown for a day's changes
    QLineEdit* EditPartie; // a lot code whose rows to find
    QMenu* PopupMenu1;
    ListCommands* commands;
    std::optional<qint64> m_lot; // with m_lotCode: one lot
    QString m_lotCode;           // alone: every lot of the code
};

} // namespace velmora
