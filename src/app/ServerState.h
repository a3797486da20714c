#pragma once
#include "../db/Connection.h"

class QLabel;

namespace velmora {

class CratePanel;

// The server as the program's connection and the register table's watcher see it. While
// either finds it away the label says "spojení přerušeno – obnovuji…", while either is
// refused the login it says so, and the crate panel reads nothing. While the connection
// is up without encryption a second label says "nešifrováno".
class ServerState {
public:
    // How the watcher last saw the server.
    enum class Watched { Server, Away, Refused };

    ServerState(const db::Connection& connection, QLabel& label, QLabel& plain, CratePanel& crates);

    // Whether the server went away (or refused the login) since the watcher last came back
    // to it.
    bool isAway() const { return m_away; }
    Watched watched() const { return m_watched; }
    // The watcher's look found the server so.
    void watcherSaw(Watched watched);
    void connectionChanged(db::Connection::State now);
    // The register was read: the server is there.
    void registerCame();
    // The watcher has reached the server again after an outage.
    void back() { m_away = false; }

private:
    void show();

    const db::Connection& m_connection;
    QLabel& m_label;
    QLabel& m_plain;
    CratePanel& m_crates;
    Watched m_watched = Watched::Server;
    bool m_away = false;
};

} // namespace velmora
