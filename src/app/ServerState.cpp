/*
 * Combines what the watcher last saw with the program connection's state. From the two it sets the
 * outage label's text and visibility, the unencrypted-connection label, and the crate panel's away
 * flag.
 */
#include "ServerState.h"

#include "CratePanel.h"

#include <QLabel>

namespace velmora {

ServerState::ServerState(const db::Connection& connection, QLabel& label, QLabel& plain,
                         CratePanel& crates)
    : m_connection(connection), m_label(label), m_plain(plain), m_crates(crates) {}

void ServerState::watcherSaw(Watched watched) {
    m_watched = watched;
    // Any sight other than the server, whether away or refused, marks an outage. Nothing in this
    // file clears it again.
    if (watched != Watched::Server)
        m_away = true;
    show();
}

void ServerState::connectionChanged(db::Connection::State now) {
    using State = db::Connection::State;
    if (now == State::Away || now == State::Refused)
        m_away = true;
    if (now == State::Online)
        m_watched = Watched::Server; // a command of the user's got in
    show();
}

void ServerState::registerCame() {
    // The register was read, so the server was reached. The labels are redrawn only when that
    // changes what the watcher last saw.
    if (m_watched == Watched::Server)
        return;
    m_watched = Watched::Server;
    show();
}

void ServerState::show() {
    using State = db::Connection::State;
    const State connection = m_connection.state();
    const bool refused = connection == State::Refused || m_watched == Watched::Refused;
    // A refusal from either side counts as away, so the label shows and the crate panel stops
    // reading.
    const bool away = refused || connection == State::Away || m_watched == Watched::Away;
    // A refused login is not retried by itself: the user's next command tries again.
    m_label.setText(refused ? QStringLiteral("server odmítl přihlášení – obraťte se na správce")
                            : QStringLiteral("spojení přerušeno – obnovuji…"));
    m_label.setVisible(away);
    // The unencrypted-connection label shows only when there is no outage and the connection is
    // online.
    m_plain.setVisible(!away && connection == State::Online && !m_connection.isEncrypted());
    m_crates.setServerAway(away);
}

} // namespace velmora
