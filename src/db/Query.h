#pragma once
#include "Connection.h"

#include <QStringList>

namespace velmora::db {

// A statement kept as lines (joined by CR LF when sent) on the program's connection,
// with the rows of its last opening. Its text is replaced before each use.
class Query {
public:
    explicit Query(Connection& connection) : m_connection(connection) {}

    QStringList& sql() { return m_lines; }
    const QStringList& sql() const { return m_lines; }
    QString text() const { return m_lines.join(QStringLiteral("\r\n")); }
    Connection& connection() const { return m_connection; }

    // Runs the statement and keeps its rows; on failure the query stays closed.
    ResultSet& open();
    // Runs the statement and returns its rows, the rows kept meanwhile left as they are
    // (a window waiting for the answer goes on showing them).
    ResultSet fetch() { return m_connection.query(text()); }
    // Keeps `rows` as the rows of an opening.
    ResultSet& adopt(ResultSet rows);
    // Runs a batch for its effect; throws at the first failing statement.
    void execute();
    // Replaces the text by `lines`, writes it to the trace file "a.txt" and runs it.
    void executeTraced(const QStringList& lines);
    void close();
    bool isOpen() const { return m_open; }
    ResultSet& rows() { return m_rows; }
    const ResultSet& rows() const { return m_rows; }

private:
    Connection& m_connection;
    QStringList m_lines;
    ResultSet m_rows;
    bool m_open = false;
};

} // namespace velmora::db
