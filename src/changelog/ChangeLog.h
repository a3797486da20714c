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
// over or deleted; `title` names it as the grid showed it. A value is the server's own
// text of it (dates "2025-09-15", a decimal point), whatever the workstation's locale, and
// NULL is NULL: the history window shows it in the reader's form.
struct LotChange {
    qint64 lotId = 0;
    QString lotCode;
    QString season;
    QString field;
    QString title;
    std::optional<QString> before;
    std::optional<QString> after;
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
// The same for row `beforeRow` and row `afterRow` of two readings.
std::vector<LotChange> changedColumns(const db::ResultSet& before, int beforeRow,
                                      const db::ResultSet& after, int afterRow,
                                      const FieldTitle& titleOf);
// The changes between two readings of several lots (matched by id), for a statement that
// changes more than one lot.
std::vector<LotChange> changedLots(const db::ResultSet& before, const db::ResultSet& after,
                                   const FieldTitle& titleOf);
// The same, each change titled by its field's own name (a statement of no grid, such as a
// take-over's update).
std::vector<LotChange> changedLots(const db::ResultSet& before, const db::ResultSet& after);
// Every lot of a code, locked until the transaction ends.
QString lotsOfCodeStatement(const QString& lotCode, const Quote& quote);
// A logged value as the history window shows it: a date or a number of the register's
// field `field` (as the register's reading describes it) in the reader's form; what an
// earlier version logged in its workstation's form, and any text, as stored.
QString shownLoggedValue(const QString& stored, const db::FieldInfo* field);
// The one row of a lot taken over, and of a lot deleted (its code and main figures), from
// a reading of its row.
LotChange takenOver(const db::ResultSet& lot);
LotChange deleted(const db::ResultSet& lot);
// How many characters a column of the log holds; 0 where it is not known.
using ColumnWidth = std::function<int(const QString& column)>;
// A text as its column of the log holds it (see changeLogInsert()).
QString fittedText(const QString& text, const char* column, const ColumnWidth& widthOf);
// The author as the log's rows name it.
ChangeAuthor loggedAuthor(const ChangeAuthor& author, const ColumnWidth& widthOf);
// The INSERT of the rows, stamped with the server's time (`cas`, in its zone) and, where
// the table has the column (`withUtc`), with UTC (`cas_utc`), which the history windows
// read; empty for no rows. A user name,
// a computer's name or a caption has no width of its own, so every text is made to fit
// its column (cut to the width `widthOf` gives, a character cp1250 lacks written as "?"):
// a log row is never refused for what a value holds.
QString changeLogInsert(const std::vector<LotChange>& changes, const ChangeAuthor& author,
                        const Quote& quote, const ColumnWidth& widthOf = {}, bool withUtc = true);
// The log's columns without rows; fails as offStateOf() reads it where the table is
// missing or the login may not read it.
QString changeLogProbe();
// The register's columns without rows: each field's type, for the form its logged values
// are shown in.
QString registerColumnsStatement();

// The column of a row's time the history reads: "cas_utc" (UTC), or "cas" (the server's
// time) in a table an earlier sql/audit.sql made.
QString historyTimeColumn(bool withUtc);
// The history window's list: the log's rows under `where`, in `order`.
QStringList changeHistoryStatement(const QString& timeColumn, const QString& where,
                                   const QString& order);
// One lot's changes: by its id, and by its code, which also finds the rows of an earlier
// lot of that code (deleted, or taken over before).
QString lotHistoryWhere(qint64 lotId, const QString& lotCode, const Quote& quote);
// The changes of every lot of a code, deleted ones included.
QString codeHistoryWhere(const QString& lotCode, const Quote& quote);
// One day of the workstation's calendar: from its midnight to the next, in UTC for
// "cas_utc" (a day of 23 or 25 hours included).
QString dayHistoryWhere(const QString& timeColumn, const QDate& day);
// Newest first.
QString historyOrder(const QString& timeColumn);

} // namespace velmora
