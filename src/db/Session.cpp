#include "Session.h"

#include "../services/Error.h"
#include "Cp1250.h"
#include "DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <errmsg.h>
#include <mysql.h>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <fcntl.h>
#include <poll.h>
#endif

namespace velmora::db {
namespace {

// The socket calls a session makes itself, on both platforms. A wait that fails reports
// the socket as failed: the client library's next step then says why.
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
void keepPluginsInProgramFolder(MYSQL*) {} // the library's own folder of its package
#endif

// What is wrong with a file the security settings name, as a Czech sentence; empty where
// it can be read. Told before anything goes out: a wrong setting is not a server that
// refused.
QString unreadableFile(const QString& path, const char* key, const char* what) {
    if (path.isEmpty())
        return {};
    const QFileInfo file(path);
    if (file.isFile() && file.isReadable())
        return {};
    return QStringLiteral("Soubor %1 \u201E%2\u201C ze sdíleného nastavení (klíč %3) %4. Program "
                          "se k databázi nepřipojil. Zavolejte správci databáze, aby soubor "
                          "doplnil nebo opravil nastavení.")
        .arg(QString::fromUtf8(what), QDir::toNativeSeparators(path), QString::fromLatin1(key),
             file.exists() ? QStringLiteral("nelze přečíst") : QStringLiteral("neexistuje"));
}

QString securityFilesProblem(const ConnectionParams::Tls& tls) {
    if (!tls.required() && !(tls.cert.isEmpty() && tls.key.isEmpty()))
        return QStringLiteral("Sdílené nastavení uvádí certifikát stanice (SSLCert, SSLKey), ale "
                              "ne certifikační autoritu (SSLCA), bez níž se spojení nešifruje. "
                              "Program se k databázi nepřipojil. Zavolejte správci databáze, "
                              "aby nastavení doplnil.");
    for (QString problem :
         {unreadableFile(tls.ca, "SSLCA", "certifikační autority"),
          unreadableFile(tls.cert, "SSLCert", "certifikátu stanice"),
          unreadableFile(tls.key, "SSLKey", "klíče stanice"),
          unreadableFile(tls.serverPublicKey, "ServerPublicKey", "veřejného klíče serveru")})
        if (!problem.isEmpty())
            return problem;
    return {};
}

// An encrypted session that the server ended or the network cut, in the handshake or
// later, is reported by the client library as a TLS error (2026), where a plain one gives
// "lost connection" (2013): the same to everything that decides what to do about it.
unsigned lossOrCode(unsigned code, const QString& reason) {
    return code == CR_SSL_CONNECTION_ERROR && tlsHandshakeCut(reason) ? unsigned(CR_SERVER_LOST)
                                                                      : code;
}

// A setting that names a file the session cannot read: refused like a login, not retried.
[[noreturn]] void throwUnreadableFile(const QString& problem, const QString& server) {
    throw DatabaseError(problem, CR_SSL_CONNECTION_ERROR, QStringLiteral("unreadable file"),
                        server);
}

// The login methods a session accepts. The ones that hand the password over as it is
// (mysql_clear_password, dialog) never: a server, or whoever answers in its place, could
// ask for them. MySQL 8's RSA methods stay, since a MySQL 8 server names them first and a
// plant without TLS must still connect: on a plain connection without ServerPublicKey
// their full exchange takes the server's key from whoever answers, which only TLS or
// that setting closes (the administrator's documentation says so).
QByteArray allowedLogins() {
    return QByteArrayLiteral(
        "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password");
}

// The one place every session, long or brief, gets its encryption and login methods.
void setSecurity(MYSQL* mysql, const ConnectionParams::Tls& tls) {
    const QByteArray logins = allowedLogins();
    mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, logins.constData());
    // The program loads no data from files: a server, or one in its place, may not ask
    // for a file of the workstation's (LOAD DATA LOCAL).
    const unsigned int noLocalFiles = 0;
    mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    if (!tls.serverPublicKey.isEmpty())
        mysql_optionsv(mysql, MYSQL_SERVER_PUBLIC_KEY,
                       QFile::encodeName(tls.serverPublicKey).constData());
    if (!tls.required())
        return;
    const my_bool on = 1;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, QFile::encodeName(tls.ca).constData());
    mysql_optionsv(mysql, MARIADB_OPT_TLS_VERSION, "TLSv1.2,TLSv1.3");
    if (!tls.cert.isEmpty())
        mysql_optionsv(mysql, MYSQL_OPT_SSL_CERT, QFile::encodeName(tls.cert).constData());
    if (!tls.key.isEmpty())
        mysql_optionsv(mysql, MYSQL_OPT_SSL_KEY, QFile::encodeName(tls.key).constData());
}

// Whether a session made with `tls` is as it must be: encrypted where the setting asks for
// it. The library already refuses a server without TLS; this holds should it not.
bool encryptedAsRequired(MYSQL* mysql, const ConnectionParams::Tls& tls) {
    return !tls.required() || mysql_get_ssl_cipher(mysql) != nullptr;
}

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

// Made without blocking, so that a stop of the wait (or abandon()) ends the making at once
// rather than after the connect time-out, for each server of a list.
bool connectUnlessStopped(MYSQL* mysql, const QString& host, unsigned port,
                          const ConnectionParams& params, const std::atomic<bool>& stopped) {
    mysql_optionsv(mysql, MYSQL_OPT_NONBLOCK, 0);
    // The library reads these again as the making goes on: they live until it is over.
    const QByteArray hostBytes = cp1250::encode(host), user = cp1250::encode(params.user),
                     password = cp1250::encode(params.password),
                     database = cp1250::encode(params.database);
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
            if (stopped) {
                mysql_close(mysql);
                throwStoppedBeforeSending();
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

} // namespace

QString ownChangesStatement(bool logged) {
    return logged ? QStringLiteral("SET @velmora_loguje = 1")
                  : QStringLiteral("SET @velmora_loguje = NULL");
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

void throwStoppedBeforeSending() {
    throw Error(QStringLiteral("Čekání na odpověď databázového serveru bylo přerušeno; "
                               "příkaz nebyl odeslán."));
}

// A program this one starts (the update's setup program) must not inherit the session's
// socket: it would keep the session open on the server after this program ends.
static void keepSocketFromStartedPrograms(MYSQL* mysql) {
    const auto socket = mysql_get_socket(mysql);
#ifdef _WIN32
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
#else
    const int flags = ::fcntl(socket, F_GETFD);
    if (flags >= 0)
        ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
#endif
}

Session::Session(MYSQL* mysql)
    : m_mysql(mysql), m_mariadb(QByteArray(mysql_get_server_info(mysql)).contains("MariaDB")) {
    keepSocketFromStartedPrograms(mysql);
}

Session::~Session() { mysql_close(m_mysql); }

std::unique_ptr<Session> Session::open(const QString& node, const ConnectionParams& params,
                                       Timeouts timeouts, bool ownChangesLogged,
                                       const std::atomic<bool>& stopped) {
    const auto [host, portText] = nodeHostAndPort(node);
    const std::optional<unsigned> port = tcpPort(portText);
    if (!port)
        throw Error(QStringLiteral("Nelze se připojit k databázi: port \u201E%1\u201C není číslo "
                                   "od 0 do 65535 (prázdný nebo 0 znamená výchozí port 3306).")
                        .arg(portText));
    const QString address = node.left(node.lastIndexOf(u':')) + u':' + QString::number(*port);
    if (const QString problem = securityFilesProblem(params.tls); !problem.isEmpty())
        throwUnreadableFile(problem, address);
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        throw Error(QStringLiteral("Nelze se připojit k databázi: nedostatek paměti."));
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "cp1250");
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeouts.connect);
    mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &timeouts.read);
    mysql_optionsv(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeouts.read);
    keepPluginsInProgramFolder(mysql);
    setSecurity(mysql, params.tls);
    // Reconnection is Connection's: the library's own would drop the session state silently.
    const my_bool noReconnect = 0;
    mysql_optionsv(mysql, MYSQL_OPT_RECONNECT, &noReconnect);
    if (!connectUnlessStopped(mysql, host, *port, params, stopped)) {
        const QString reason = QString::fromLocal8Bit(mysql_error(mysql));
        const unsigned code = lossOrCode(mysql_errno(mysql), reason);
        mysql_close(mysql);
        throwDatabaseError(code, reason, address);
    }
    if (!encryptedAsRequired(mysql, params.tls)) {
        mysql_close(mysql);
        throwDatabaseError(CR_SSL_CONNECTION_ERROR, QStringLiteral("the session is not encrypted"),
                           address);
    }
    for (const QString& statement : sessionSetup(QString::fromLatin1(mysql_get_server_info(mysql)),
                                                 timeouts.read, ownChangesLogged)) {
        const QByteArray bytes = statement.toLatin1();
        if (mysql_real_query(mysql, bytes.constData(), static_cast<unsigned long>(bytes.size()))) {
            const unsigned code = mysql_errno(mysql);
            const QString reason = QString::fromLocal8Bit(mysql_error(mysql));
            mysql_close(mysql);
            throwDatabaseError(code, reason, address);
        }
    }
    return std::unique_ptr<Session>(new Session(mysql));
}

std::unique_ptr<Session> Session::openBrief(const QString& host, unsigned port,
                                            const ConnectionParams& params) {
    if (!securityFilesProblem(params.tls).isEmpty())
        return nullptr;
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        return nullptr;
    const unsigned timeout = 2;
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "cp1250");
    mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_optionsv(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    keepPluginsInProgramFolder(mysql);
    setSecurity(mysql, params.tls);
    if (!mysql_real_connect(
            mysql, host.toLocal8Bit().constData(), cp1250::encode(params.user).constData(),
            cp1250::encode(params.password).constData(), nullptr, port, nullptr, 0) ||
        !encryptedAsRequired(mysql, params.tls)) {
        mysql_close(mysql);
        return nullptr;
    }
    return std::unique_ptr<Session>(new Session(mysql));
}

bool Session::send(const QString& sql) {
    const QByteArray bytes = cp1250::encode(sql);
    m_sent.start();
    return mysql_real_query(m_mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) ==
           0;
}

// Walks every result of the command just sent, in order; the first statement that
// failed ends the walk (the ones before it keep their effect).
bool Session::walkResults(const TakeRows& take) {
    int withRows = 0;
    for (;;) {
        if (MYSQL_RES* result = mysql_store_result(m_mysql))
            take(readResult(result), withRows++);
        else if (mysql_field_count(m_mysql) != 0)
            return false;
        const int next = mysql_next_result(m_mysql);
        if (next > 0)
            return false;
        if (next < 0)
            return true;
    }
}

// The server words its messages in the connection's character set.
SessionError Session::lastError() const {
    const char* message = mysql_error(m_mysql);
    const QString reason = cp1250::decode(message, qsizetype(strlen(message)));
    return {lossOrCode(mysql_errno(m_mysql), reason), reason};
}

std::optional<SessionError> Session::ping() {
    if (mysql_ping(m_mysql) == 0)
        return std::nullopt;
    const QString reason = QString::fromLocal8Bit(mysql_error(m_mysql));
    return SessionError{lossOrCode(mysql_errno(m_mysql), reason), reason};
}

bool Session::waitedOut(unsigned readTimeout) const {
    // The client library gives up a read after the read time-out; a loss noticed earlier
    // is a loss.
    return m_sent.isValid() && m_sent.elapsed() + 500 >= qint64(readTimeout) * 1000;
}

namespace {

// Any login may read the server's status; the uptime is in whole seconds.
const QString uptimeStatement = QStringLiteral("SHOW GLOBAL STATUS LIKE 'Uptime'");

qint64 steadyNow() {
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

// The uptime in the answer to uptimeStatement; nothing where it holds none.
std::optional<qint64> uptimeIn(const ResultSet& rows) {
    bool number = false;
    const qint64 uptime = rows.rowCount() == 1 ? rows.text(0, 1).toLongLong(&number) : 0;
    return number ? std::optional<qint64>(uptime) : std::nullopt;
}

} // namespace

bool Session::askPeer() {
    // One round trip for both: the session's address and the server's run.
    UptimeReading reading;
    reading.asked = steadyNow();
    if (!send(QStringLiteral(
                  "SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID();") +
              uptimeStatement))
        return false;
    QString peer;
    std::optional<qint64> uptime;
    if (!walkResults([&](ResultSet&& rows, int index) {
            if (index == 0 && rows.rowCount() == 1)
                peer = rows.text(0, 0);
            else if (index == 1)
                uptime = uptimeIn(rows);
        }))
        return false;
    reading.answered = steadyNow();
    reading.uptime = uptime.value_or(0);
    m_serverRun = uptime ? ServerRun(reading) : std::nullopt;
    // Without the server's run the address could name a session of a later run.
    m_peer = m_serverRun ? peer : QString();
    return true;
}

ServerRun Session::askServerRun() {
    UptimeReading reading;
    reading.asked = steadyNow();
    std::optional<qint64> uptime;
    if (!send(uptimeStatement) ||
        !walkResults([&](ResultSet&& rows, int) { uptime = uptimeIn(rows); }) || !uptime)
        return std::nullopt;
    reading.answered = steadyNow();
    reading.uptime = *uptime;
    return reading;
}

bool restartedBetween(const ServerRun& earlier, const ServerRun& later) {
    if (!earlier || !later)
        return false;
    const qint64 passed = later->asked - earlier->answered;
    const qint64 grown = (later->uptime - earlier->uptime) * 1000;
    // A second of rounding, and a second and a thousandth of the time for the clocks.
    return grown < passed - 2000 - passed / 1000;
}

bool Session::backslashEscapes() const {
    return !(m_mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
}

bool Session::encrypted() const { return mysql_get_ssl_cipher(m_mysql) != nullptr; }

unsigned long Session::threadId() const { return mysql_thread_id(m_mysql); }

qintptr Session::socket() const { return qintptr(mysql_get_socket(m_mysql)); }

QString Session::host() const { return QString::fromLocal8Bit(m_mysql->host); }

unsigned Session::port() const { return m_mysql->port; }

QString Session::server() const { return host() + u':' + QString::number(port()); }

} // namespace velmora::db
