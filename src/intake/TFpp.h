#pragma once
#include "../widgets/DataGrid.h"
#include "../widgets/FormStorage.h"
#include "../widgets/ListWindow.h"
#include "TakeOverCommand.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace velmora {

class DateEdit;
class ListCommands;
class ChangeRecorder;
class TFhledat;

// The PP document list: received lots of a date range, one line per grower and lot,
// from which "Převzít" takes the current lot over into the season's register.
// Created for one opening; the main window rebuilds its register when it closes.
class TFpp : public QDialog, public ListWindow {
    Q_OBJECT
public:
    // `season` gives the main window's season text when a lot is taken over.
    // `lookup` is the program's lookup dialog for "Vyhledat ve sloupci".
    // `changes` logs a take-over where the plant keeps a change log. `check` remembers a
    // take-over whose outcome is unknown beyond this opening (the list keeps its own
    // otherwise).
    TFpp(db::Connection& connection, std::function<QString()> season, TFhledat* lookup = nullptr,
         QWidget* parent = nullptr, ChangeRecorder* changes = nullptr,
         TakeOverCheck* check = nullptr);
    ~TFpp() override;

    // Re-runs the list for the dates (and "jen nové").
    void udelejSQL() override;
    // "Převzít": takes the current lot over, then closes the list.
    void Button2Click();
    // "Zpět".
    void Button1Click();
    void done(int result) override;
    // Shows the columns as `arrangement` holds them (the designed ones while it is empty),
    // and leaves them there, as the user arranged them, when the list closes.
    void keepArrangementIn(GridColumns& arrangement);

    ListState state; // filter and WHERE clause; the order is fixed

    DateEdit* DateEdit1;
    DateEdit* DateEdit2;
    QCheckBox* CheckBox1;
    DataSet* FDQuery1;
    DataGrid* DBGrid1;
    QPushButton* Button2;
    QPushButton* Button1;
    QMenu* PopupMenu1;
    FormStorage FormStorage1;
    ListCommands* commands;

    // The PP list as a list window.
    DataGrid& listGrid() override { return *DBGrid1; }
    ListState& listState() override { return state; }
    int lookupMode() const override { return 12; }
    bool isSortable() const override { return false; }
    ExportNames exportNames() const override;
    void showNotice(const QString& text) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void buildLayout();
    // Typing in a date field has paused: the list is read for the dates as they stand.
    void typingPaused();
    void stopReading();
    PpLot currentLot() const;

    db::Connection& m_connection;
    std::function<QString()> m_season;
    TFhledat* m_lookup;
    ChangeRecorder* m_changes;
    TakeOverCheck m_ownCheck{m_connection};
    TakeOverCheck& m_check;
    TakeOverCommand m_takeOver{m_connection, m_check, m_changes};
    GridColumns* m_arrangement = nullptr;
    bool m_shown = false;
    QTimer* m_typingPause = nullptr;
    QLabel* m_notice = nullptr;    // what a filter command left out
    quint64 m_preparedSession = 0; // the connection's session that has ppSessionSetup()
};

} // namespace velmora
