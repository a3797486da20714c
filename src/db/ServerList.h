#pragma once
// The server setting and where the next session goes: the nodes a setting names (one
// server, or a cluster's nodes) and the node the next session tries first. Session makes a
// session on one node; Connection asks this list which node, and tells it which answered.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace velmora::db {

struct ConnectionParams {
    // One server, or a cluster's nodes as a list "host:port,host:port" (a node without
    // its own port has `port`).
    QString server;
    QString port; // as the settings give it; checked when connecting
    QString database;
    QString user;
    QString password;
    // How the sessions prove the server and keep the login secret. Paths are absolute (the
    // settings make them so when read).
    struct Tls {
        QString ca;   // CA file: set, every session is encrypted and the server's certificate
                      // and name are checked; empty, sessions are plain
        QString cert; // the workstation's own certificate and key, where the server asks
        QString key;  // for one
        // The server's RSA public key (PEM), for MySQL 8's caching_sha2_password and
        // sha256_password on a plain session: without it the key would have to come from
        // whoever answers.
        QString serverPublicKey;
        bool required() const { return !ca.isEmpty(); }
    } tls{};
};

// The TCP port of a port setting: empty or 0 is the client library's default port,
// 3306; a text that is not a number from 0 to 65535 gives no port.
constexpr unsigned defaultPort = 3306;
std::optional<unsigned> tcpPort(const QString& text);

// The servers of a server setting, each "host:port": a single server, or a cluster's
// nodes in the order the setting lists them. A node without a port has `port`.
QStringList serverNodes(const QString& server, const QString& port);
// The host (an IPv6 address without its brackets) and the port text of a node of that list.
std::pair<QString, QString> nodeHostAndPort(const QString& node);

// Whether a failed connect means the server is not there (yet): not running, not
// reachable, its name not known to a name server that is itself still starting, or too
// busy. Trying again later can help, unlike a refused login or an unknown database.
bool serverNotThere(unsigned code);

// The nodes of a connection's server setting (read from its parameters at each use, so a
// changed setting counts at once) and the node the next session tries first: the one that
// answered last, or the one after a node that was leaving or joining.
class ServerList {
public:
    explicit ServerList(const ConnectionParams& params) : m_params(params) {}

    QStringList nodes() const { return serverNodes(m_params.server, m_params.port); }
    // The node the next session tries first.
    QString next() const;
    // Tries `connectNode` on the node named first for now, then on the next ones while a
    // node is stopped, out of reach, or leaving or joining the cluster; the first that does
    // not throw is the one the next session tries first. What the last node threw is thrown
    // when none gives a session.
    void connectFirst(const std::function<void(const QString& node)>& connectNode);
    // The node the next session would try is leaving or joining: the one after it is tried
    // first.
    void passOver();

private:
    const ConnectionParams& m_params;
    int m_node = 0;
};

} // namespace velmora::db
