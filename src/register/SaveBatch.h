#pragma once
#include "../db/Connection.h"

#include <QDate>
#include <QStringList>
#include <functional>

namespace velmora {

// What the open editor holds when "Uložit" is pressed.
struct CellValue {
    double number = 0;
    QDate date;        // invalid: the date field is empty
    QString text;      // short text field
    QStringList lines; // note editor
};

struct CellSave {
    QString field;        // the register column being saved
    QString id;           // the lot's id
    QString season;       // the season selector's text
    qint64 oldPoradi = 0; // the lot's position as the register loaded it
    CellValue value;
};

// The lot's position as the table holds it now, its row locked until the transaction ends;
// throws Error when the lot is gone.
qint64 currentPoradi(db::Connection& connection, const QString& id);

// The UPDATE batch of one save as lines; empty for a column that is not editable.
// `quote` makes a complete text literal.
QStringList saveBatch(const CellSave& save, const std::function<QString(const QString&)>& quote);

} // namespace velmora
