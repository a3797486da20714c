#pragma once
#include "../widgets/DataGrid.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace velmora {

// Beside the register, under the note box: the crates of the register's current lot
// below 4301 with the sums of their balances, and "Přidat bedny". It follows the current
// lot: after every move, after a rebuild and after a deletion. Reloads wait until the
// register comes to rest, so holding a cursor key never queues them up. While the server
// is away it reads nothing (each read would wait for a server that is not there, and the
// user did not ask for it): the grid stays empty and says why, until the server is back.
class CratePanel : public QWidget {
    Q_OBJECT
public:
    CratePanel(DataSet& lots, db::Connection& connection, QWidget* parent = nullptr);

    // Loads the crates of the current lot now; no lot, no crates.
    void FDQuery1AfterScroll();
    // Whether the server is away: then nothing is read; when it is back, the crates are.
    void setServerAway(bool away);
    // "i nulové" toggled.
    void CheckBox1Click();
    // Whether a reload is waiting for the register to come to rest.
    bool reloadPending() const { return m_reload.isActive(); }

    QPushButton* Button2; // "Přidat bedny"; the main window answers it
    QCheckBox* CheckBox1;
    QLabel* sumZustatek;
    QLabel* sumPuvzusta;
    QLabel* lblBezServeru; // "bedny se nezobrazují…" while the server is away
    DataSet* FDQuery1b;
    DataGrid* DBGrid2;

private:
    void showSums(qint64 zustatek, qint64 puvzusta);

    DataSet& m_lots;
    db::Connection& m_connection;
    QTimer m_reload;
    bool m_serverAway = false;
};

} // namespace velmora
