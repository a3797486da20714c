#pragma once
#include "../services/SqlValues.h"
#include "../widgets/ListState.h"

#include <QDate>
#include <QStringList>
#include <optional>

// Statement texts of the two lists and of the commands they share: filter conditions,
// sort order and the lookup dialog's list.
namespace velmora {

// The register of a season: three lines, the WHERE clause and the order in the middle.
QString registerWhere(const QString& season, const QString& filtrSQL1);
QStringList registerStatement(const QString& where, const QString& order);
// The register as the window is made, before its first rebuild: every lot.
QStringList registerDesignedStatement();
// The register's order until the user sorts it: the cleaning sequence.
QString registerSequenceOrder();
// The PP list of a date range, grouped by grower and lot; with `onlyNewIn` (a season)
// only the lots that season's register does not hold yet.
QString ppWhere(const QDate& from, const QDate& to, const std::optional<QString>& onlyNewIn,
                const QString& filtrSQL1, const Quote& quote);
QStringList ppStatement(const QString& where);
// What a session needs before the PP list: room enough in memory for the temporary table
// its grouping builds (a year of the plant's documents, some 50,000 lots, takes about
// 30 MB). The server's default of 16 MB sends it to disk, which costs seven times as long.
QString ppSessionSetup();

// A cell the user filters on, as the list holds it.
struct FilterCell {
    enum class Kind { Integer, Decimal, Date, DateTime, Text };
    Kind kind = Kind::Text;
    bool isNull = false;
    QString sqlText; // the value in SQL's own form: "12.5", "2025-09-01", the text
    QString shown;   // the value as the grid shows it: "12,5", "01.09.2025"
};

// The operators of the six filter items, in menu order: " = ", " <> ", ...
extern const char* const filterOperators[6];
// " =  ", " <> ", " >  ": four characters wide, for the items' captions.
QString operatorCaption(const QString& znak);

struct FilterStep {
    QString filtrSQL1;
    QString textFiltr;
};

// The list's filter with one more condition on `field` (titled `title`) with operator
// `znak`: numbers compare as numbers, texts and dates as quoted literals, an empty (NULL)
// cell as "is null" / "is not null". Throws Error for an ordering operator on an empty
// cell, which cannot be compared.
FilterStep withCondition(const ListState& state, const QString& field, const QString& title,
                         const FilterCell& cell, const Quote& quote);

// "order by N" or "order by N DESC".
QString sortClause(const QString& field, bool descending);

} // namespace velmora
