#include "RowStatements.h"

namespace velmora {
namespace {

QString keyCondition(const QString& keyField, qint64 key) {
    return QStringLiteral(" where %1 = %2").arg(keyField).arg(key);
}

} // namespace

QString rowByKeyStatement(const QString& table, const QString& keyField, qint64 key) {
    return QStringLiteral("select * from ") + table + keyCondition(keyField, key);
}

QString lockedRowByKeyStatement(const QString& table, const QString& keyField, qint64 key) {
    return rowByKeyStatement(table, keyField, key) + QStringLiteral(" for update");
}

QString deleteRowByKeyStatement(const QString& table, const QString& keyField, qint64 key) {
    return QStringLiteral("delete from ") + table + keyCondition(keyField, key);
}

} // namespace velmora
