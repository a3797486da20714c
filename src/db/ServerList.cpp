#include "ServerList.h"

#include "DatabaseError.h"

namespace velmora::db {

std::optional<unsigned> tcpPort(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return defaultPort;
    bool numeric = false;
    const uint port = digits.toUInt(&numeric);
    if (!numeric || port > 65535 || !digits.front().isDigit())
        return std::nullopt;
    return port == 0 ? defaultPort : port;
}

QStringList serverNodes(const QString& server, const QString& port) {
    const std::optional<unsigned> defaultNodePort = tcpPort(port);
    const QString settingsPort =
        defaultNodePort ? QString::number(*defaultNodePort) : port.trimmed();
    // "host", "host:port", "[v6 address]:port", "[v6 address]" or a bare v6 address, whose
    // colons name no port.
    const auto withPort = [&](const QString& node) {
        if (node.startsWith(u'['))
            return node.contains(QLatin1String("]:")) ? node : node + u':' + settingsPort;
        if (node.count(u':') > 1)
            return u'[' + node + QLatin1String("]:") + settingsPort;
        return node.contains(u':') ? node : node + u':' + settingsPort;
    };
    QStringList nodes;
    for (const QString& entry : server.split(u',', Qt::SkipEmptyParts))
        if (const QString node = entry.trimmed(); !node.isEmpty())
            nodes << withPort(node);
    if (nodes.isEmpty())
        nodes << withPort(server.trimmed());
    return nodes;
}

std::pair<QString, QString> nodeHostAndPort(const QString& node) {
    const qsizetype colon = node.lastIndexOf(u':');
    QString host = node.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return {host, node.mid(colon + 1)};
}

bool serverNotThere(unsigned code) {
    constexpr unsigned unknownHost = 2005, tooManyConnections = 1040, tooManyUserConnections = 1203,
                       userLimitReached = 1226;
    return isUnreachable(code) || isConnectionLoss(code) || code == unknownHost ||
           code == tooManyConnections || code == tooManyUserConnections || code == userLimitReached;
}

QString ServerList::next() const {
    const QStringList all = nodes();
    return all[m_node % all.size()];
}

// A session on the node the list names first for now (see m_node), or on the next that
// answers: a node stopped or out of reach is passed over, and so is one that is leaving or
// joining the cluster. What the last node answered is thrown when none gives a session.
void ServerList::connectFirst(const std::function<void(const QString& node)>& connectNode) {
    const QStringList all = nodes();
    for (int tried = 0;; ++tried) {
        const int node = (m_node + tried) % int(all.size());
        try {
            connectNode(all[node]);
            m_node = node;
            return;
        } catch (const DatabaseError& error) {
            if (tried + 1 >= all.size() ||
                !(serverNotThere(error.code()) || error.code() == nodeNotReady))
                throw;
        }
    }
}

void ServerList::passOver() { m_node = (m_node + 1) % int(nodes().size()); }

} // namespace velmora::db
