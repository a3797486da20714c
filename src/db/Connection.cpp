#include "Connection.h"

#include "../services/Error.h"
#include "Cp1250.h"
#include "DatabaseError.h"

#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mysql.h>
#include <optional>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif
#include <thread>

namespace velmora::db {
namespace {

// The socket calls the connection makes itself, on both platforms. A wait that fails
// reports the socket as failed: the client library's next step then says why.
#ifdef _WIN32
// select(), not WSAPoll(): before Windows 10's 2004 release WSAPoll() does not report a
// refused connection, and each server of a list would cost the whole connect time-out.
// A failed connection shows among the "exceptions".
int waitOnSocket(pollfd& socket, int milliseconds) {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    if (socket.events & POLLIN)
        FD_SET(socket.fd, &readable);
    if (socket.events & POLLOUT)
        FD_SET(socket.fd, &writable);
    FD_SET(socket.fd, &failed);
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int ready = ::select(0, &readable, &writable, &failed, &wait);
    socket.revents = 0;
    if (ready == SOCKET_ERROR) {
        socket.revents = POLLERR;
        return 1;
    }
    if (FD_ISSET(socket.fd, &readable))
        socket.revents |= POLLIN;
    if (FD_ISSET(socket.fd, &writable))
        socket.revents |= POLLOUT;
    if (FD_ISSET(socket.fd, &failed))
        socket.revents |= POLLERR | (socket.events & POLLPRI);
    return ready;
}
// A read waiting in the client library ends at once: shutdown() alone may leave it
// waiting for its time-out on Windows.
void closeBothWays(qintptr socket) {
    ::shutdown(SOCKET(socket), SD_BOTH);
    CancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}
// Login methods are built into the client library. One that a server names and the
// library lacks would be loaded as a DLL of that name: only from the program's own folder
// for such files, never along the search path.
void keepPluginsInProgramFolder(MYSQL* mysql) {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    QString folder = QString::fromWCharArray(path, int(length));
    folder.truncate(folder.lastIndexOf(u'\\') + 1);
    const QByteArray plugins = (folder + QStringLiteral("plugins\\mariadb")).toLocal8Bit();
    mysql_optionsv(mysql, MYSQL_PLUGIN_DIR, plugins.constData());
}
#else
int waitOnSocket(pollfd& socket, int milliseconds) {
    const int ready = ::poll(&socket, 1, milliseconds);
    if (ready < 0 && errno != EINTR) {
        socket.revents = POLLERR;
        return 1;
    }
    return ready;
}
void closeBothWays(qintptr socket) { ::shutdown(int(socket), SHUT_RDWR); }
void keepPluginsInProgramFolder(MYSQL*) {} // the library's own folder of its package
#endif

FieldInfo fieldInfo(const MYSQL_FIELD& field) {
    FieldInfo info;
    info.name = QString::fromLatin1(field.name, field.name_length);
    info.decimals = int(field.decimals);
    // Given in bytes of the connection's character set, cp1250: one byte a character.
    info.width = int(std::min<unsigned long>(field.length, INT_MAX));
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
        info.type = FieldType::Int32;
        info.numeric = true;
        break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        info.type = FieldType::Date;
        break;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        info.type = FieldType::DateTime;
        break;
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        info.numeric = true;
        break;
    default:
        break;
    }
    return info;
}

// Indexes the rows of a stored result; the result set keeps the client's rows alive.
ResultSet readResult(MYSQL_RES* result) {
    ResultSet rows;
    rows.keepAlive(std::shared_ptr<const void>(result, [](const void* stored) {
        mysql_free_result(static_cast<MYSQL_RES*>(const_cast<void*>(stored)));
    }));
    const unsigned columns = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    for (unsigned c = 0; c < columns; ++c)
        rows.addField(fieldInfo(fields[c]));
    rows.reserveRows(size_t(mysql_num_rows(result)));
    while (MYSQL_ROW row = mysql_fetch_row(result))
        rows.addRow(row, mysql_fetch_lengths(result));
    return rows;
}

} // namespace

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

namespace {

// Major and minor number of a version text such as "10.11.6-MariaDB" or "8.0.36"; MariaDB
// may put "5.5.5-" before its own for old clients.
std::pair<int, int> versionNumbers(QString version) {
    if (version.startsWith(QLatin1String("5.5.5-")))
        version.remove(0, 6);
    return {version.section(u'.', 0, 0).toInt(), version.section(u'.', 1, 1).toInt()};
}

// The server's own limit on a statement, a tenth below the client's wait: a session that
// runs past it is stopped by the server with an answer (MariaDB 10.1 and later, any
// statement; MySQL 5.7.8 and later, reads), so the client's time-out is the rare case of a
// network that stopped answering.
QString statementLimit(bool mariadb, std::pair<int, int> version, unsigned readTimeout) {
    const auto [major, minor] = version;
    const unsigned tenths = readTimeout * 9; // of a second
    if (mariadb && (major > 10 || (major == 10 && minor >= 1)))
        return QStringLiteral("SET SESSION max_statement_time = %1.%2")
            .arg(tenths / 10)
            .arg(tenths % 10);
    if (!mariadb && (major > 5 || (major == 5 && minor >= 7)))
        return QStringLiteral("SET SESSION max_execution_time = %1").arg(tenths * 100);
    return {};
}

} // namespace

QString ownChangesStatement(bool logged) {
    return logged ? QStringLiteral("SET @velmora_loguje = 1")
                  : QStringLiteral("SET @velmora_loguje = NULL");
}

void Connection::setOwnChangesLogged(bool logged) {
    if (m_ownChangesLogged == logged)
        return;
    m_ownChangesLogged = logged;
    if (m_state != State::Online || m_busy)
        return; // the next session is made so
    try {
        execute(ownChangesStatement(logged), Resend::Once);
    } catch (const Error&) {
        // The session is gone: the next one is made so.
    }
}

QStringList sessionSetup(const QString& serverVersion, unsigned readTimeout,
                         bool ownChangesLogged) {
    const bool mariadb = serverVersion.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
    const std::pair<int, int> version = versionNumbers(serverVersion);
    // A server whose default is autocommit off would keep every read of a session in one
    // snapshot and every write uncommitted: the change watcher would follow nothing.
    QStringList statements{QStringLiteral("SET SESSION autocommit = 1"),
                           ownChangesStatement(ownChangesLogged)};
    if (!mariadb && version.first >= 8)
        statements << QStringLiteral("SET SESSION information_schema_stats_expiry = 0");
    const QString limit = statementLimit(mariadb, version, readTimeout);
    if (!limit.isEmpty() && readTimeout > 0)
        statements << limit;
    return statements;
}

namespace {

// Numbers the outages of every connection of the process, so that each is told once.
std::atomic<quint64> lastOutage{0};

// Whether a failed connect means the server is not there (yet): not running, not
// reachable, its name not known to a name server that is itself still starting, or too
// busy. Trying again later can help, unlike a refused login or an unknown database.
bool serverNotThere(unsigned code) {
    constexpr unsigned unknownHost = 2005, tooManyConnections = 1040, tooManyUserConnections = 1203,
                       userLimitReached = 1226;
    return isUnreachable(code) || isConnectionLoss(code) || code == unknownHost ||
           code == tooManyConnections || code == tooManyUserConnections || code == userLimitReached;
}

// MariaDB numbers another error 4031; only MySQL 8 ends an idle session with it.
constexpr unsigned mysqlInactivityTimeout = 4031;

// Seconds to make a session and to wait for an answer: a network that drops without a
// word would leave a command waiting forever; every statement of the program answers well
// within this.
std::atomic<unsigned> defaultConnectTimeout{10}, defaultReadTimeout{60};

// The connection whose command the current thread runs as its worker.
thread_local const Connection* workingFor = nullptr;

// Whether the server at `host`:`port` lists session `thread` with the session's client
// address `peer`, asked from a short-lived session of the same login; nothing where the server
// cannot be reached within two seconds. Where listed and `kill` is given ("QUERY": the
// statement, "CONNECTION": the whole session), it is ended: a login may always end its own
// sessions. Only so: after a restart the number may be another workstation's.
std::optional<bool> askServer(const QString& host, unsigned port, unsigned long thread,
                              const QString& peer, const ConnectionParams& params,
                              const char* kill) {
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        return std::nullopt;
    const auto closed = qScopeGuard([mysql] { mysql_close(mysql); });
    const unsigned timeout = 2;
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "cp1250");
    mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_optionsv(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    keepPluginsInProgramFolder(mysql);
    if (!mysql_real_connect(mysql, host.toLocal8Bit().constData(),
                            cp1250::encode(params.user).constData(),
                            cp1250::encode(params.password).constData(), nullptr, port, nullptr, 0))
        return std::nullopt;
    const bool backslashEscapes = !(mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
    const QByteArray number = QByteArray::number(qulonglong(thread));
    const QByteArray listed =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + number +
        " AND HOST = '" + cp1250::encode(escapeLiteral(peer, u'\'', backslashEscapes)) + '\'';
    if (mysql_real_query(mysql, listed.constData(), static_cast<unsigned long>(listed.size())))
        return std::nullopt;
    MYSQL_RES* result = mysql_store_result(mysql);
    if (!result)
        return std::nullopt;
    MYSQL_ROW row = mysql_fetch_row(result);
    const bool isOurs = row && row[0] && QByteArray(row[0]) != "0";
    mysql_free_result(result);
    if (isOurs && kill) {
        const QByteArray statement = QByteArray("KILL ") + kill + ' ' + number;
        mysql_real_query(mysql, statement.constData(),
                         static_cast<unsigned long>(statement.size()));
    }
    return isOurs;
}

// Ends the statement or the session as askServer() does; whether the server was reached.
bool endOnServer(const QString& host, unsigned port, unsigned long thread, const QString& peer,
                 const ConnectionParams& params, const char* what) {
    return askServer(host, port, thread, peer, params, what).has_value();
}

} // namespace

Connection::Connection()
    : m_connectTimeout(defaultConnectTimeout), m_readTimeout(defaultReadTimeout) {}

void Connection::setDefaultTimeouts(std::chrono::seconds connect, std::chrono::seconds read) {
    defaultConnectTimeout = unsigned(connect.count());
    defaultReadTimeout = unsigned(read.count());
}

Connection::~Connection() {
    m_listener = nullptr; // whoever listens may be gone already
    if (!m_busy)          // a command's worker ends before the call that waits for it returns
        close();
}

QString Connection::serverAddress() const {
    if (m_state == State::Online && !m_sessionServer.isEmpty())
        return m_sessionServer;
    const QStringList nodes = serverNodes(m_params.server, m_params.port);
    return nodes[m_node % nodes.size()];
}

// A session on the node the list names first for now (see m_node), or on the next that
// answers: a node stopped or out of reach is passed over, and so is one that is leaving or
// joining the cluster. What the last node answered is thrown when none gives a session.
MYSQL* Connection::connect() {
    const QStringList nodes = serverNodes(m_params.server, m_params.port);
    for (int tried = 0;; ++tried) {
        const int node = (m_node + tried) % int(nodes.size());
        try {
            MYSQL* mysql = connectNode(nodes[node]);
            m_node = node;
            return mysql;
        } catch (const DatabaseError& error) {
            if (tried + 1 >= nodes.size() ||
                !(serverNotThere(error.code()) || error.code() == nodeNotReady))
                throw;
        }
    }
}

MYSQL* Connection::connectNode(const QString& node) {
    const auto [host, portText] = nodeHostAndPort(node);
    const std::optional<unsigned> port = tcpPort(portText);
    if (!port)
        throw Error(QStringLiteral("Nelze se připojit k databázi: port \u201E%1\u201C není číslo "
                                   "od 0 do 65535 (prázdný nebo 0 znamená výchozí port 3306).")
                        .arg(portText));
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        throw Error(QStringLiteral("Nelze se připojit k databázi: nedostatek paměti."));
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "cp1250");
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &m_connectTimeout);
    mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &m_readTimeout);
    mysql_optionsv(mysql, MYSQL_OPT_WRITE_TIMEOUT, &m_readTimeout);
    keepPluginsInProgramFolder(mysql);
    // Reconnection is ours: the library's own would drop the session state silently.
    const my_bool noReconnect = 0;
    mysql_optionsv(mysql, MYSQL_OPT_RECONNECT, &noReconnect);
    const QString address = node.left(node.lastIndexOf(u':')) + u':' + QString::number(*port);
    if (!connectUnlessStopped(mysql, host, *port)) {
        const unsigned code = mysql_errno(mysql);
        const QString reason = QString::fromLocal8Bit(mysql_error(mysql));
        mysql_close(mysql);
        throwDatabaseError(code, reason, address);
    }
    for (const QString& statement : sessionSetup(QString::fromLatin1(mysql_get_server_info(mysql)),
                                                 m_readTimeout, m_ownChangesLogged)) {
        const QByteArray bytes = statement.toLatin1();
        if (mysql_real_query(mysql, bytes.constData(), static_cast<unsigned long>(bytes.size()))) {
            const unsigned code = mysql_errno(mysql);
            const QString reason = QString::fromLocal8Bit(mysql_error(mysql));
            mysql_close(mysql);
            throwDatabaseError(code, reason, address);
        }
    }
    return mysql;
}

// Made without blocking, so that a stop of the wait (or abandon()) ends the making at once
// rather than after the connect time-out, for each server of a list.
bool Connection::connectUnlessStopped(MYSQL* mysql, const QString& host, unsigned port) {
    mysql_optionsv(mysql, MYSQL_OPT_NONBLOCK, 0);
    // The library reads these again as the making goes on: they live until it is over.
    const QByteArray hostBytes = cp1250::encode(host), user = cp1250::encode(m_params.user),
                     password = cp1250::encode(m_params.password),
                     database = cp1250::encode(m_params.database);
    MYSQL* connected = nullptr;
    int status = mysql_real_connect_start(
        &connected, mysql, hostBytes.constData(), user.constData(), password.constData(),
        database.constData(), port, nullptr, CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS);
    while (status != 0) {
        QElapsedTimer waited;
        waited.start();
        const qint64 limit =
            status & MYSQL_WAIT_TIMEOUT ? qint64(mysql_get_timeout_value_ms(mysql)) : -1;
        int happened = 0;
        while (happened == 0) {
            if (m_stopped) {
                mysql_close(mysql);
                refuseWhenStopped();
            }
            pollfd socket{mysql_get_socket(mysql), 0, 0};
            if (status & MYSQL_WAIT_READ)
                socket.events |= POLLIN;
            if (status & MYSQL_WAIT_WRITE)
                socket.events |= POLLOUT;
            if (status & MYSQL_WAIT_EXCEPT)
                socket.events |= POLLPRI;
            // A stop is looked for every tenth of a second.
            const qint64 left = limit < 0 ? 100 : std::min<qint64>(100, limit - waited.elapsed());
            const int ready = waitOnSocket(socket, int(std::max<qint64>(left, 0)));
            if (ready > 0) {
                if (socket.revents & (POLLIN | POLLERR | POLLHUP))
                    happened |= MYSQL_WAIT_READ;
                if (socket.revents & (POLLOUT | POLLERR | POLLHUP))
                    happened |= MYSQL_WAIT_WRITE;
                if (socket.revents & POLLPRI)
                    happened |= MYSQL_WAIT_EXCEPT;
                happened &= status;
            }
            if (happened == 0 && limit >= 0 && waited.elapsed() >= limit)
                happened = MYSQL_WAIT_TIMEOUT;
        }
        status = mysql_real_connect_cont(&connected, mysql, happened);
    }
    return connected != nullptr;
}

void Connection::open() {
    close();
    withServer([this] { startSession(connect()); });
}

void Connection::openOrAwait() {
    close();
    withServer([this] {
        MYSQL* mysql = nullptr;
        try {
            mysql = connect();
        } catch (const DatabaseError& error) {
            if (!serverNotThere(error.code())) {
                setState(State::Refused); // the user's next command tries again
                throw;
            }
            m_outage = ++lastOutage;
            setState(State::Away);
            throw ConnectionLost::notYet(error.code(), error.reason(), serverAddress(), m_outage);
        }
        startSession(mysql);
    });
}

void Connection::setTimeouts(std::chrono::seconds connect, std::chrono::seconds read) {
    m_connectTimeout = unsigned(connect.count());
    m_readTimeout = unsigned(read.count());
}

void Connection::startSession(MYSQL* mysql) {
    m_mysql = mysql;
    ++m_generation;
    m_held = 0;
    m_outage = 0;
    m_backslashEscapes = !(m_mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
    m_mariadb = QByteArray(mysql_get_server_info(m_mysql)).contains("MariaDB");
    m_sessionServer = QString::fromLocal8Bit(m_mysql->host) + u':' + QString::number(m_mysql->port);
    m_sessionPeer.clear(); // until the server has said it for this session
    setActiveSession(true);
    m_lastUse.start();
    setState(State::Online);
    m_sessionPeer = listedPeer();
    setActiveSession(true); // with its peer, for a stop
}

// The session's client address and port as the server lists it: with its number, what
// tells this session from any other, also from one of a later run of the server that got
// the same number. Empty where the server does not say.
QString Connection::listedPeer() {
    send(QStringLiteral(
        "SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()"));
    QString peer;
    walkResults([&peer](ResultSet&& rows, int) {
        if (rows.rowCount() == 1)
            peer = rows.text(0, 0);
    });
    return peer;
}

void Connection::close() {
    if (m_busy)
        throw Busy();
    setActiveSession(false);
    if (m_mysql)
        mysql_close(m_mysql);
    m_mysql = nullptr;
    if (m_state != State::Closed) {
        ++m_generation;
        m_held = 0;
        m_outage = 0;
        setState(State::Closed);
    }
}

void Connection::setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    if (m_deferStates)
        m_passedStates.push_back(state); // told on the caller's thread
    else if (m_listener)
        m_listener(state);
}

void Connection::setActiveSession(bool open) {
    const std::lock_guard lock(m_activeMutex);
    if (open && m_mysql)
        m_active = {mysql_thread_id(m_mysql), qintptr(mysql_get_socket(m_mysql)),
                    QString::fromLocal8Bit(m_mysql->host), m_mysql->port, m_sessionPeer};
    else
        m_active = {};
}

void Connection::releaseSession(quint64 generation) {
    if (generation == m_generation && m_held > 0)
        --m_held;
}

void Connection::restoreAfterTransaction(const QString& statements) {
    if (m_afterTransactionSession != m_generation)
        m_afterTransaction.clear();
    m_afterTransaction += u';' + statements;
    m_afterTransactionSession = m_generation;
}

QString Connection::afterTransaction() const {
    return m_afterTransactionSession == m_generation ? m_afterTransaction : QString();
}

void Connection::giveUpSession() {
    if (m_mysql) {
        // Kept until the server no longer lists it; a handful at most (a network that
        // drops again and again while the server keeps the old sessions).
        if (m_lost.size() == 8)
            m_lost.erase(m_lost.begin());
        m_lost.push_back({mysql_thread_id(m_mysql), m_sessionServer, m_sessionPeer, false});
        setActiveSession(false);
        mysql_close(m_mysql);
    }
    m_mysql = nullptr;
    ++m_generation; // what the lost session held went with it
    m_held = 0;
}

void Connection::dropLostSession() {
    giveUpSession();
    if (m_outage == 0)
        m_outage = ++lastOutage;
    setState(State::Away);
}

void Connection::throwLost(unsigned code, const QString& reason) {
    const QString server = serverAddress(); // the node lost, not the next one to try
    dropLostSession();
    throw ConnectionLost(code, reason, server, m_outage);
}

// A new session in place of the lost one; while the server cannot be reached the command
// fails as part of the same outage. A server that answers and refuses the login (a
// changed password, say) is no outage: that error is thrown as it is, every time.
void Connection::reconnect() {
    MYSQL* mysql = nullptr;
    try {
        mysql = connect();
    } catch (const DatabaseError& error) {
        if (serverNotThere(error.code()))
            throwLost(error.code(), error.reason());
        if (m_outage == 0)
            m_outage = ++lastOutage;
        setState(State::Refused);
        throw;
    }
    const quint64 outage = m_outage;
    startSession(mysql);
    m_outage = outage; // a loss while the old sessions are ended is still this outage
    try {
        endLostSessions();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const Error&) {
        // The old sessions end by themselves when the server notices; the command goes on.
    }
    m_outage = 0;
}

// A session lost on this side may live on at the server (a silent network, a time-out of
// ours): with its transaction, its locks and perhaps a statement still running. It is
// ended from the new session while the server lists it under its number and client
// address: not after a restart (its number may be another session's now), nor where the
// new session reached another server of a list (out of reach from here).
void Connection::endLostSessions() {
    constexpr unsigned unknownThread = 1094, notOwner = 1095;
    for (auto lost = m_lost.begin(); lost != m_lost.end();) {
        if (lost->server != m_sessionServer) {
            ++lost; // lost on another node, which alone can tell its end: settling asks there
            continue;
        }
        if (!lost->killed && isListed(*lost)) {
            try {
                send(QStringLiteral("KILL CONNECTION %1").arg(lost->thread));
                walkResults([](ResultSet&&, int) {});
                lost->killed = true;
            } catch (const DatabaseError& error) {
                // Not ours: it runs a trigger or routine under its definer's name; it ends
                // with its statement, and settling waits for that. Unknown: ended already.
                if (error.code() != unknownThread && error.code() != notOwner)
                    throw;
            }
        }
        if (lost->killed || isListed(*lost))
            ++lost;
        else
            lost = m_lost.erase(lost);
    }
}

bool Connection::isListed(const LostSession& lost) {
    if (lost.server != m_sessionServer || lost.peer.isEmpty())
        return false; // cannot be told from here
    send(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND "
                        "HOST = %2")
             .arg(QString::number(lost.thread), quote(lost.peer)));
    bool listed = false;
    walkResults([&listed](ResultSet&& rows, int) {
        if (rows.rowCount() == 1)
            listed = rows.integer(0, 0) > 0;
    });
    return listed;
}

// Whether the server may still run a lost session, for settling: asked from the session on
// its own server; on another server (a cluster's node the session was lost on, the new one
// elsewhere) from a short-lived session there, ending it on the way. A server that cannot
// be reached leaves the session possibly running.
bool Connection::mayStillRun(LostSession& lost) {
    if (lost.server == m_sessionServer && !lost.peer.isEmpty())
        return isListed(lost);
    if (lost.peer.isEmpty())
        return false; // lost before the server said who it is: not to be told from any other
    const auto [host, port] = nodeHostAndPort(lost.server);
    const std::optional<bool> listed = askServer(host, port.toUInt(), lost.thread, lost.peer,
                                                 m_params, lost.killed ? nullptr : "CONNECTION");
    if (listed && *listed)
        lost.killed = true;
    return !listed || *listed;
}

void Connection::settleLostSession(std::chrono::milliseconds wait) {
    if (m_busy)
        throw Busy();
    if (m_lost.empty())
        return;
    if (m_state == State::Closed)
        checkedHandle(); // "not open"
    withServer([this, wait] {
        if (m_state != State::Online || !m_mysql)
            reconnect();
        else
            endLostSessions();
        QElapsedTimer waited;
        waited.start();
        while (std::any_of(m_lost.begin(), m_lost.end(),
                           [this](LostSession& lost) { return mayStillRun(lost); })) {
            if (waited.elapsed() > wait.count() || m_stopped)
                throw Error(QStringLiteral("Přerušené spojení s databází na serveru stále "
                                           "běží; výsledek poslední změny zatím nelze zjistit. "
                                           "Zkuste to prosím znovu za chvíli."));
            QThread::msleep(100);
        }
        m_lost.clear();
        m_lastUse.restart();
    });
}

MYSQL* Connection::checkedHandle() const {
    if (!m_mysql)
        throw Error(QStringLiteral("Spojení s databází není otevřené."));
    return m_mysql;
}

// The server words its messages in the connection's character set.
void Connection::fail() {
    const unsigned code = mysql_errno(m_mysql);
    const char* message = mysql_error(m_mysql);
    const QString reason = cp1250::decode(message, qsizetype(strlen(message)));
    if (code == mysqlInactivityTimeout && m_mariadb)
        throw DatabaseError(reason, code, reason); // MariaDB's own error of that number
    if (isConnectionLoss(code)) {
        if (code == nodeNotReady) // leaving or joining: the next session tries the next node
            m_node = (m_node + 1) % int(serverNodes(m_params.server, m_params.port).size());
        if (m_stopped) {
            // The stop could not reach the server: whatever the session was doing there is
            // unknown until the server can be asked.
            dropLostSession();
            throw ConnectionLost::stopped(code, reason, serverAddress(), m_outage);
        }
        if (waitedOut())
            throwTimedOut(code, reason);
        throwLost(code, reason);
    }
    throwDatabaseError(code, reason, serverAddress());
}

// No answer within the client's wait: the statement may still run on the server, with its
// locks. It is not sent again; its session is ended there from a new one. The server may
// well be there, only slow, so this is no outage unless the new session cannot be made.
void Connection::throwTimedOut(unsigned code, const QString& reason) {
    const QString server = m_sessionServer;
    const unsigned long thread = m_mysql ? mysql_thread_id(m_mysql) : 0;
    const bool traceable = !m_sessionPeer.isEmpty();
    giveUpSession();
    try {
        reconnect(); // ends the given-up session on the server; throws where it cannot
    } catch (const DatabaseError&) {
        throw;
    } catch (const Error&) {
        // The user stopped the making of the new session: the statement was sent, and
        // whether it went in stays unknown, never "not sent".
        throw ConnectionLost::timedOut(code, reason, server, m_readTimeout, false);
    }
    // Ended only where the new session could tell it and killed it, or found it gone.
    const bool ended = traceable && m_sessionServer == server &&
                       std::none_of(m_lost.begin(), m_lost.end(), [&](const LostSession& lost) {
                           return lost.thread == thread && lost.server == server && !lost.killed;
                       });
    throw ConnectionLost::timedOut(code, reason, server, m_readTimeout, ended);
}

// A stop pressed while a session was being made: the command is not sent on it.
void Connection::refuseWhenStopped() const {
    if (m_stopped)
        throw Error(QStringLiteral("Čekání na odpověď databázového serveru bylo přerušeno; "
                                   "příkaz nebyl odeslán."));
}

bool Connection::waitedOut() const {
    // The client library gives up a read after the read time-out; a loss noticed earlier
    // is a loss.
    return m_sent.isValid() && m_sent.elapsed() + 500 >= qint64(m_readTimeout) * 1000;
}

void Connection::send(const QString& sql) {
    MYSQL* mysql = checkedHandle();
    const QByteArray bytes = cp1250::encode(sql);
    m_sent.start();
    if (mysql_real_query(mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        fail();
}

// Walks every result of the command just sent, in order; the first statement that
// failed ends the walk with its message (the ones before it keep their effect).
void Connection::walkResults(const Take& take) {
    int withRows = 0;
    for (;;) {
        if (MYSQL_RES* result = mysql_store_result(m_mysql))
            take(readResult(result), withRows++);
        else if (mysql_field_count(m_mysql) != 0)
            fail();
        const int next = mysql_next_result(m_mysql);
        if (next > 0)
            fail();
        if (next < 0)
            return;
    }
}

// A session the server ended during a long pause is found by a ping and replaced before
// the command goes out, so even a batch is sent as if nothing had happened.
void Connection::checkAfterPause() {
    if (!m_mysql || !m_lastUse.isValid() || m_lastUse.elapsed() < m_idleCheck.count())
        return;
    if (mysql_ping(m_mysql) == 0)
        return;
    const unsigned code = mysql_errno(m_mysql);
    const QString reason = QString::fromLocal8Bit(mysql_error(m_mysql));
    if (m_held > 0)
        throwLost(code, reason); // a transaction or lock of the command died with it
    dropLostSession();
    reconnect();
}

void Connection::run(const QString& sql, Resend resend, const Take& take) {
    withServer([&] { runHere(sql, resend, take); });
}

void Connection::withServer(const std::function<void()>& work) {
    if (m_busy)
        throw Busy();
    if (m_waiter)
        onWorker(work);
    else
        work();
}

void Connection::onWorker(const std::function<void()>& work) {
    const QString server =
        m_state == State::Online && !m_sessionServer.isEmpty() ? m_sessionServer : serverAddress();
    m_busy = true;
    m_deferStates = true;
    m_stopped = false;
    {
        const std::lock_guard lock(m_activeMutex);
        m_working = true;
    }
    std::packaged_task<void()> task([this, &work] {
        workingFor = this;
        const auto ended = qScopeGuard([this] { endWork(); });
        work();
    });
    const std::shared_future<void> done = task.get_future().share();
    std::vector<State> passed;
    std::exception_ptr waitFailed;
    {
        const auto over = qScopeGuard([this, &passed] {
            m_busy = false;
            m_deferStates = false;
            passed = std::exchange(m_passedStates, {});
        });
        std::thread worker(std::move(task));
        try {
            m_waiter->wait(done, server, [this] { stopWaiting(); });
        } catch (...) {
            // A waiter that fails leaves the command on its way: it is stopped as by the
            // user and waited for here, so no worker outlives the call.
            waitFailed = std::current_exception();
            stopWaiting();
        }
        worker.join();
        if (m_stopper.valid()) { // the stop's own short session may still be on its way
            if (waitFailed)
                m_stopper.wait();
            else
                m_waiter->wait(m_stopper.share(), server, {});
        }
    }
    for (const State state : passed)
        if (m_listener)
            m_listener(state);
    if (waitFailed)
        std::rethrow_exception(waitFailed);
    done.get(); // the command's result, or its exception
}

void Connection::endWork() {
    {
        const std::lock_guard lock(m_activeMutex);
        m_working = false;
    }
    m_workEnded.notify_all();
}

void Connection::stopWaiting() {
    if (m_stopped.exchange(true))
        return;
    ActiveSession session;
    {
        const std::lock_guard lock(m_activeMutex);
        session = m_active;
    }
    m_stopper = std::async(std::launch::async, [this, session, params = m_params] {
        const auto ended = [this] { return !m_working; };
        const auto sameSession = [this, &session] {
            return session.socket >= 0 && m_active.socket == session.socket &&
                   m_active.thread == session.thread;
        };
        // A session being made is given up by the worker itself, which looks for the stop.
        if (session.thread == 0)
            return;
        if (!session.peer.isEmpty() && endOnServer(session.host, session.port, session.thread,
                                                   session.peer, params, "QUERY")) {
            // The server ended the statement: its answer comes on the session itself, after a
            // large write's rollback perhaps. Should it not come (the statement began just
            // after the KILL), the session is ended there.
            std::unique_lock lock(m_activeMutex);
            if (m_workEnded.wait_for(lock, std::chrono::seconds(5), ended) || !sameSession())
                return;
            // Its answer may be on its way all the same: the command then succeeds, and the
            // next one must not be sent on the ended session.
            m_active.endedByStop = true;
            lock.unlock();
            endOnServer(session.host, session.port, session.thread, session.peer, params,
                        "CONNECTION");
        }
        // A network that carries nothing any more keeps the answer away until the read
        // time-out: the session is given up on this side instead, which ends the wait.
        std::unique_lock lock(m_activeMutex);
        if (!m_workEnded.wait_for(lock, std::chrono::seconds(1), ended) && sameSession()) {
            m_active.endedByStop = true;
            closeBothWays(session.socket);
        }
    });
}

bool Connection::endedByStop() {
    const std::lock_guard lock(m_activeMutex);
    return m_mysql && m_active.endedByStop;
}

// A stop that came as the answer did may have ended the session after its command had
// succeeded. The session is given up before anything is sent on it: silently, unless a
// transaction or lock of the program lived in it.
void Connection::replaceEndedByStop() {
    if (m_held > 0) {
        constexpr unsigned sessionKilled = 1927;
        throwLost(sessionKilled, QStringLiteral("Connection was killed"));
    }
    giveUpSession();
    reconnect();
}

void Connection::loseAnswer(const DatabaseError& cause) {
    const QString server = m_sessionServer;
    giveUpSession();
    throw ConnectionLost::stopped(cause.code(), cause.reason(), server, 0);
}

void Connection::abandon() {
    m_stopped = true;
    const std::lock_guard lock(m_activeMutex);
    if (m_active.socket >= 0)
        closeBothWays(m_active.socket);
}

void Connection::runHere(const QString& sql, Resend resend, const Take& take) {
    if (m_state == State::Closed)
        checkedHandle(); // "not open"
    if (m_state == State::Away || m_state == State::Refused || !m_mysql)
        reconnect(); // lost, or given up with its outcome unknown
    else if (endedByStop())
        replaceEndedByStop();
    else
        checkAfterPause();
    const bool mayResend = resend == Resend::Once && m_held == 0;
    try {
        refuseWhenStopped();
        send(sql);
        walkResults(take);
    } catch (const ConnectionLost& lost) {
        if (!lost.mayBeSentAgain())
            throw; // a time-out has its new session already; a stop wants no more waiting
        if (!mayResend) {
            // Not sent again, but the next command should find a session ready.
            try {
                reconnect();
            } catch (const Error&) {
                // The loss is what this command reports (also where the user stopped the
                // making of the new session: the command was sent); the next one tries again.
            }
            throw;
        }
        reconnect();
        refuseWhenStopped();
        send(sql);
        walkResults(take);
    }
    m_backslashEscapes = !(m_mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
    m_lastUse.restart();
}

ResultSet Connection::query(const QString& sql, Resend resend) {
    std::optional<ResultSet> first;
    run(sql, resend, [&first](ResultSet&& rows, int index) {
        if (index == 0)
            first = std::move(rows); // a resent command starts again at its first result
    });
    return first ? std::move(*first) : ResultSet();
}

ResultSet Connection::Read::take() {
    if (m_error)
        std::rethrow_exception(m_error);
    return std::move(m_rows);
}

std::vector<Connection::Read> Connection::readAll(const QStringList& statements) {
    std::vector<Read> reads(size_t(statements.size()));
    // The read `from` and every read after it get its error.
    const auto endBatch = [&reads](size_t from) {
        for (size_t later = from; later < reads.size(); ++later)
            reads[later].m_error = std::current_exception();
    };
    withServer([&] {
        for (size_t i = 0; i < reads.size(); ++i) {
            try {
                runHere(statements[qsizetype(i)], Resend::Once, [&](ResultSet&& rows, int index) {
                    if (index == 0)
                        reads[i].m_rows = std::move(rows);
                });
            } catch (const ConnectionLost&) {
                endBatch(i);
                return;
            } catch (const DatabaseError&) {
                // A statement the user's stop ended ends the batch: nothing more is sent.
                if (m_stopped) {
                    endBatch(i);
                    return;
                }
                reads[i].m_error = std::current_exception();
            } catch (const Error&) {
                endBatch(i); // not sent (a stop while connecting, a text cp1250 lacks)
                return;
            }
        }
    });
    return reads;
}

void Connection::execute(const QString& sql, Resend resend) {
    run(sql, resend, [](ResultSet&&, int) {});
}

QString Connection::escape(const QString& text, QChar delimiter) const {
    if (m_busy && workingFor != this)
        throw Busy(); // the session may be replaced meanwhile
    if (m_state == State::Closed)
        checkedHandle();
    cp1250::encode(text); // refuses what the connection cannot carry
    const bool backslashEscapes =
        m_mysql ? !(m_mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES)
                : m_backslashEscapes; // as the session had it, until a new one is open
    return escapeLiteral(text, delimiter, backslashEscapes);
}

QString escapeLiteral(const QString& text, QChar delimiter, bool backslashEscapes) {
    // On a single-byte connection only the delimiter and, where the server reads
    // backslash escapes, the backslash can end a literal. Doubling both keeps every other
    // character (line breaks included) as it is, so the statement reads as typed.
    QString body;
    body.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == delimiter || (backslashEscapes && c == u'\\'))
            body += c;
        body += c;
    }
    return body;
}

QString Connection::quote(const QString& text) const {
    return QLatin1Char('\'') + escape(text) + QLatin1Char('\'');
}

} // namespace velmora::db
