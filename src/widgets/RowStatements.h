#pragma once
#include <QString>

// Statements on one row of a table found by its key: the record operations of a list's
// data set. The table and its key field are the program's own names, never a user's
// text; the key goes in as a number.
namespace velmora {

// The row as the table holds it now.
QString rowByKeyStatement(const QString& table, const QString& keyField, qint64 key);
// The same, locked until the transaction ends.
QString lockedRowByKeyStatement(const QString& table, const QString& keyField, qint64 key);
// Deletes the row.
QString deleteRowByKeyStatement(const QString& table, const QString& keyField, qint64 key);

} // namespace velmora
