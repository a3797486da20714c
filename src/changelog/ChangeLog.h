#pragma once
#include "../db/ResultSet.h"
#include "../services/SqlValues.h"

#include <QDate>
#include <QStringList>
#include <functional>
#include <vector>

// The change log of the register's lots, table pp_vu_zmeny (sql/audit.sql): one row per
// changed value, written in the transaction of the change it records.
namespace velmora {

// Who makes a change.
struct ChangeAuthor {
    QString cisloPC;  // the workstation number of the shared settings
    QString user;     // the system user
    QString computer; // the computer's name
    QString version;  // the program's version
};

// One row of the log. `field` is the column, or "převzato" / "smazáno" for a lot taken
// over or deleted; `title` names it as the grid showed it; the values are as the program
// shows them.
struct LotChange {
    qint64 lotId = 0;
    QString lotCode;
    QString season;
    QString field;
    QString title;
    QString before;
    QString after;
};

// Names a register field as the grid shows it.
using FieldTitle = std::function<QString(const QString& field)>;

// The lot's row as the table holds it, locked until the transaction ends, so that what
// is compared before and after a change is this workstation's change alone.
QString lotRowStatement(qint64 lotId);
// One change per column whose shown value differs between two readings of a lot's row
// (each of one row, of the same columns).
std::vector<LotChange> changedColumns(const db::ResultSet& before, const db::ResultSet& after,
                                      const FieldTitle& titleOf);
// The one row of a lot taken over, and of a lot deleted (its code and main figures), from
// a reading of its row.
LotChange takenOver(const db::ResultSet& lot);
LotChange deleted(const db::ResultSet& lot);
// The INSERT of the rows, stamped with the server's time; empty for no rows.
QString changeLogInsert(const std::vector<LotChange>& changes, const ChangeAuthor& author,
                        const Quote& quote);
// A statement that fails with "table does not exist" (1146) where the log is missing.
QString changeLogProbe();

// The history window's list: the log's rows under `where`, in `order`.
QStringList changeHistoryStatement(const QString& where, const QString& order);
// " where lot_id = N": one lot's changes; " where cas >= … and cas < …": one day's.
QString lotHistoryWhere(qint64 lotId);
QString dayHistoryWhere(const QDate& day);
// Newest first.
QString historyOrder();

} // namespace velmora
