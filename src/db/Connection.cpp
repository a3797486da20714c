#include "Connection.h"

#include "../services/Error.h"
#include "Cp1250.h"

#include <cstring>
#include <mysql.h>
#include <optional>

namespace velmora::db {
namespace {

FieldInfo fieldInfo(const MYSQL_FIELD& field) {
    FieldInfo info;
    info.name = QString::fromLatin1(field.name, field.name_length);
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
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        rows.beginRow();
        for (unsigned c = 0; c < columns; ++c)
            rows.addCell(row[c], lengths[c]);
    }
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

Connection::~Connection() { close(); }

void Connection::open() {
    close();
    const std::optional<unsigned> port = tcpPort(m_params.port);
    if (!port)
        throw Error(QStringLiteral("Nelze se připojit k databázi: port \u201E%1\u201C není číslo "
                                   "od 0 do 65535 (prázdný nebo 0 znamená výchozí port 3306).")
                        .arg(m_params.port));
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        throw Error(QStringLiteral("Nelze se připojit k databázi: nedostatek paměti."));
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "cp1250");
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    const unsigned int timeout = 10;
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const my_bool noReconnect = 0;
    mysql_optionsv(mysql, MYSQL_OPT_RECONNECT, &noReconnect);
    if (!mysql_real_connect(mysql, cp1250::encode(m_params.server).constData(),
                            cp1250::encode(m_params.user).constData(),
                            cp1250::encode(m_params.password).constData(),
                            cp1250::encode(m_params.database).constData(), *port, nullptr,
                            CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS)) {
        const Error error(QString::fromLocal8Bit(mysql_error(mysql)));
        mysql_close(mysql);
        throw error;
    }
    m_mysql = mysql;
}

void Connection::close() {
    if (m_mysql)
        mysql_close(m_mysql);
    m_mysql = nullptr;
}

MYSQL* Connection::checkedHandle() const {
    if (!m_mysql)
        throw Error(QStringLiteral("Spojení s databází není otevřené."));
    return m_mysql;
}

// The server words its messages in the connection's character set.
void Connection::fail() const {
    const char* message = mysql_error(m_mysql);
    throw Error(cp1250::decode(message, qsizetype(strlen(message))));
}

void Connection::send(const QString& sql) {
    MYSQL* mysql = checkedHandle();
    const QByteArray bytes = cp1250::encode(sql);
    if (mysql_real_query(mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        fail();
}

// Walks every result of the command just sent, in order; the first statement that
// failed ends the walk with its message (the ones before it keep their effect).
void Connection::walkResults(const std::function<void(ResultSet&&)>& take) {
    for (;;) {
        if (MYSQL_RES* result = mysql_store_result(m_mysql))
            take(readResult(result));
        else if (mysql_field_count(m_mysql) != 0)
            fail();
        const int next = mysql_next_result(m_mysql);
        if (next > 0)
            fail();
        if (next < 0)
            return;
    }
}

ResultSet Connection::query(const QString& sql) {
    send(sql);
    std::optional<ResultSet> first;
    walkResults([&first](ResultSet&& rows) {
        if (!first)
            first = std::move(rows);
    });
    return first ? std::move(*first) : ResultSet();
}

void Connection::execute(const QString& sql) {
    send(sql);
    walkResults([](ResultSet&&) {});
}

QString Connection::escape(const QString& text, QChar delimiter) const {
    MYSQL* mysql = checkedHandle();
    cp1250::encode(text); // refuses what the connection cannot carry
    return escapeLiteral(text, delimiter,
                         !(mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES));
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
