#include "Query.h"

#include "../services/TraceFile.h"

namespace velmora::db {

ResultSet& Query::open() {
    try {
        return adopt(fetch());
    } catch (...) {
        close();
        throw;
    }
}

ResultSet& Query::adopt(ResultSet rows) {
    m_rows = std::move(rows);
    m_open = true;
    return m_rows;
}

void Query::execute() {
    close();
    m_connection.execute(text());
}

void Query::executeTraced(const QStringList& lines) {
    close();
    m_lines = lines;
    writeTraceFile(m_lines);
    execute();
}

void Query::close() {
    m_rows = ResultSet();
    m_open = false;
}

} // namespace velmora::db
