#pragma once
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora::db {

// How the program reads a column: 32-bit integers, dates and date-times each behave in
// their own way in grids and statements; everything else is text or a decimal number.
enum class FieldType { Int32, Date, DateTime, Other };

struct FieldInfo {
    QString name;
    FieldType type = FieldType::Other;
    bool numeric = false; // integer, decimal or floating column
    int decimals = 0;     // places after the point; over 30 for a floating column
    int width = 0;        // characters a value can hold, as the server declares the column
};

// Rows of one result held in memory as the client library received them (cp1250 bytes),
// decoded only when a value is asked for; the rows are not copied. A NULL is a flag,
// not a value. Copies share the received rows.
class ResultSet {
public:
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_fields.size()); }
    const FieldInfo& field(int column) const;
    // Column number of a name, compared without regard to case; -1 when absent.
    int fieldIndex(const QString& name) const;

    bool isNull(int row, int column) const {
        return checkedRow(row, column).values[column] == nullptr;
    }
    std::string_view raw(int row, int column) const;
    // Text of the value; a NULL reads as the empty text.
    QString text(int row, int column) const;
    // Number of the value; a NULL or a text that is not a number reads as 0.
    double number(int row, int column) const;
    // Whole number of the value, rounded to the nearest; a NULL reads as 0.
    qint64 integer(int row, int column) const;
    // Date of a date or date-time value; invalid for NULL and zero dates.
    QDate date(int row, int column) const;
    QDateTime dateTime(int row, int column) const;

    void removeRow(int row);
    // Replaces the values of `row` by row `sourceRow` of a result of the same columns.
    void replaceRow(int row, const ResultSet& source, int sourceRow);
    // Inserts row `sourceRow` of a result of the same columns before `row` (at the end
    // for rowCount()).
    void insertRow(int row, const ResultSet& source, int sourceRow);

    // Filling, used by the connection while it reads a result. `values` (a null value is a
    // NULL) point into memory that `owner` keeps alive; only the lengths are copied.
    void addField(FieldInfo info);
    void keepAlive(std::shared_ptr<const void> owner) { m_owners.push_back(std::move(owner)); }
    void reserveRows(size_t rows);
    void addRow(const char* const* values, const unsigned long* lengths) {
        m_rows.push_back({values, m_lengths.size()});
        for (size_t c = 0; c < m_fields.size(); ++c)
            m_lengths.push_back(uint32_t(lengths[c]));
    }

private:
    // A row is the client library's own array of value pointers (a stored result keeps it
    // as long as its rows); beside it only the lengths are kept, four bytes a value (a
    // pointer and a length would take sixteen): 20,000 lots of the register are 3.6 MB to
    // write at every reading.
    struct Row {
        const char* const* values;
        size_t lengths; // first of the row's lengths in m_lengths
    };
    // The row, checked: throws Error for a row or column the result does not have. A read
    // that expected a row and got none (another workstation deleted it, a node not yet up
    // to date) must end with a message, not read past the rows.
    const Row& checkedRow(int row, int column) const;
    // A row of another result of the same columns, its values kept alive by this one.
    Row adopted(const ResultSet& source, int sourceRow);

    std::vector<FieldInfo> m_fields;
    QHash<QString, int> m_index; // lower-case name -> column
    std::vector<std::shared_ptr<const void>> m_owners;
    std::vector<Row> m_rows;
    std::vector<uint32_t> m_lengths;
};

} // namespace velmora::db
