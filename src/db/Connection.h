#pragma once
#include "ResultSet.h"

#include <QString>
#include <functional>
#include <optional>

struct st_mysql;

namespace velmora::db {

struct ConnectionParams {
    QString server;
    QString port; // as the settings give it; checked when connecting
    QString database;
    QString user;
    QString password;
};

// The body of a text literal: the delimiter doubled, and the backslash too when the server
// reads backslash escapes. Connection::escape gives it for the connection's mode.
QString escapeLiteral(const QString& text, QChar delimiter, bool backslashEscapes);

// The TCP port of a port setting: empty or 0 is the client library's default port,
// 3306; a text that is not a number from 0 to 65535 gives no port.
constexpr unsigned defaultPort = 3306;
std::optional<unsigned> tcpPort(const QString& text);

// The program's one connection to the shared database: character set cp1250, several
// statements per command. It opens only when asked; a closed or lost connection fails
// every statement with the client library's text and is never re-opened by itself.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setParams(ConnectionParams params) { m_params = std::move(params); }
    const ConnectionParams& params() const { return m_params; }

    // Throws Error with the client's text (never the password) when it cannot connect.
    void open();
    void close();
    bool isOpen() const { return m_mysql != nullptr; }

    // Sends a command and returns the first result with rows; every statement of the
    // command runs, and the first that fails throws with the server's message.
    ResultSet query(const QString& sql);
    // Sends a command of any number of statements, stopping at the first that fails.
    void execute(const QString& sql);

    // The body of a text literal delimited by `delimiter` (' or "): the delimiter is
    // doubled, and so is the backslash where the server reads backslash escapes, so no
    // text can end the literal early. Throws for characters that cp1250 cannot carry.
    QString escape(const QString& text, QChar delimiter = u'\'') const;
    // A complete single-quoted text literal.
    QString quote(const QString& text) const;

private:
    void send(const QString& sql);
    void walkResults(const std::function<void(ResultSet&&)>& take);
    [[noreturn]] void fail() const;
    st_mysql* checkedHandle() const;

    ConnectionParams m_params;
    st_mysql* m_mysql = nullptr;
};

} // namespace velmora::db
