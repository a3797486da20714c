#include "Query.h"

namespace velmora::db {

ResultSet& Query::open() {
    close();
    m_rows = m_connection.query(text());
    m_open = true;
    return m_rows;
}

void Query::execute() {
    close();
    m_connection.execute(text());
}

void Query::close() {
    m_rows = ResultSet();
    m_open = false;
}

} // namespace velmora::db
