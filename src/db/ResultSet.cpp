#include "ResultSet.h"

#include "../services/Error.h"
#include "Cp1250.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmora::db {

namespace {

[[noreturn]] void missing(int row, int column, int rows, int columns) {
    throw Error(QStringLiteral("Databáze nevrátila očekávaný údaj (řádek %1, sloupec %2; "
                               "výsledek má %3 řádků a %4 sloupců). Záznam mezitím nejspíš "
                               "změnila nebo smazala jiná pracovní stanice; zkuste to "
                               "prosím znovu.")
                    .arg(row + 1)
                    .arg(column + 1)
                    .arg(rows)
                    .arg(columns));
}

} // namespace

const ResultSet::Row& ResultSet::checkedRow(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        missing(row, column, rowCount(), columnCount());
    return m_rows[size_t(row)];
}

const FieldInfo& ResultSet::field(int column) const {
    if (column < 0 || column >= columnCount())
        missing(0, column, rowCount(), columnCount());
    return m_fields[size_t(column)];
}

int ResultSet::fieldIndex(const QString& name) const { return m_index.value(name.toLower(), -1); }

std::string_view ResultSet::raw(int row, int column) const {
    const Row& at = checkedRow(row, column);
    const char* value = at.values[column];
    if (!value)
        return {};
    return {value, m_lengths[at.lengths + size_t(column)]};
}

QString ResultSet::text(int row, int column) const {
    const std::string_view value = raw(row, column);
    return cp1250::decode(value.data(), qsizetype(value.size()));
}

double ResultSet::number(int row, int column) const {
    const std::string_view value = raw(row, column);
    double result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    return error == std::errc() ? result : 0;
}

qint64 ResultSet::integer(int row, int column) const {
    if (field(column).type == FieldType::Int32) {
        const std::string_view value = raw(row, column);
        qint64 result = 0;
        std::from_chars(value.data(), value.data() + value.size(), result);
        return result;
    }
    return qint64(std::llround(number(row, column)));
}

QDate ResultSet::date(int row, int column) const {
    const std::string_view value = raw(row, column);
    if (value.size() < 10)
        return {};
    return QDate::fromString(QLatin1StringView(value.data(), 10), u"yyyy-MM-dd");
}

QDateTime ResultSet::dateTime(int row, int column) const {
    const std::string_view value = raw(row, column);
    if (value.size() < 19)
        return QDateTime(date(row, column), QTime(0, 0));
    return QDateTime::fromString(QLatin1StringView(value.data(), 19), u"yyyy-MM-dd HH:mm:ss");
}

void ResultSet::removeRow(int row) {
    checkedRow(row, 0);
    m_rows.erase(m_rows.begin() + row);
}

void ResultSet::replaceRow(int row, const ResultSet& source, int sourceRow) {
    checkedRow(row, 0);
    m_rows[size_t(row)] = adopted(source, sourceRow);
}

void ResultSet::insertRow(int row, const ResultSet& source, int sourceRow) {
    if (row < 0 || row > rowCount())
        missing(row, 0, rowCount(), columnCount());
    const Row fresh = adopted(source, sourceRow);
    m_rows.insert(m_rows.begin() + row, fresh);
}

ResultSet::Row ResultSet::adopted(const ResultSet& source, int sourceRow) {
    const Row& fresh = source.checkedRow(sourceRow, 0);
    if (source.columnCount() != columnCount())
        missing(sourceRow, columnCount() - 1, source.rowCount(), source.columnCount());
    const size_t first = m_lengths.size();
    m_lengths.insert(m_lengths.end(), source.m_lengths.begin() + qsizetype(fresh.lengths),
                     source.m_lengths.begin() + qsizetype(fresh.lengths) + columnCount());
    // Each received result is kept once, however many of its rows come in.
    for (const std::shared_ptr<const void>& owner : source.m_owners)
        if (std::find(m_owners.begin(), m_owners.end(), owner) == m_owners.end())
            m_owners.push_back(owner);
    return {fresh.values, first};
}

void ResultSet::addField(FieldInfo info) {
    m_index.insert(info.name.toLower(), int(m_fields.size()));
    m_fields.push_back(std::move(info));
}

void ResultSet::reserveRows(size_t rows) {
    m_rows.reserve(rows);
    m_lengths.reserve(rows * m_fields.size());
}

} // namespace velmora::db
