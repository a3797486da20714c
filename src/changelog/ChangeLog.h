#pragma once
#include "../db/ResultSet.h"
#include "../services/SqlValues.h"

#include <QDate>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The change log of the register's lots, table pp_vu_zmeny (sql/audit.sql): one row per
// changed value, written in the transaction of the change it records.
namespace velmora {

// Whether the log is kept, and why not when it is not.
enum class ChangeLogState {
    On,
    NoTable, // the plant has not run sql/audit.sql, or the table was dropped
    NoRight, // the program's login may not read or write the table
};
// What the status line says while the log is off; empty while it is on.
QString changeLogNotice(ChangeLogState state);
// Why the history windows do not open while the log is off.
QString changeLogRefusal(ChangeLogState state);
// What an error of a statement on the log's table means for the log: off for a missing
// table (1146) or a missing right (1142 on the table, 1143 on a column); nothing for any
// other error, which fails the change as any error does.
std::optional<ChangeLogState> offStateOf(unsigned errorCode);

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
// How many characters a column of the log holds; 0 where it is not known.
using ColumnWidth = std::function<int(const QString& column)>;
// The INSERT of the rows, stamped with the server's time; empty for no rows. A user name,
// a computer's name or a caption has no width of its own, so every text is made to fit
// its column (cut to the width `widthOf` gives, a character cp1250 lacks written as "?"):
// a log row is never refused for what a value holds.
QString changeLogInsert(const std::vector<LotChange>& changes, const ChangeAuthor& author,
                        const Quote& quote, const ColumnWidth& widthOf = {});
// The log's columns without rows; fails as offStateOf() reads it where the table is
// missing or the login may not read it.
QString changeLogProbe();

// The history window's list: the log's rows under `where`, in `order`.
QStringList changeHistoryStatement(const QString& where, const QString& order);
// " where lot_id = N": one lot's changes; " where cas >= … and cas < …": one day's.
QString lotHistoryWhere(qint64 lotId);
QString dayHistoryWhere(const QDate& day);
// Newest first.
QString historyOrder();

} // namespace velmora
