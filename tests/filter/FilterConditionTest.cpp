/*
 * Checks how a list filter turns a column, an operator and a cell into SQL and readable text.
 * withCondition reads the operator, the earlier SQL fragment and the earlier text from a
 * ListState, and returns a FilterStep holding both extended. Quoting comes from a passed Quote
 * function, so each test picks how literals are escaped. Operator captions, sort clauses, lookup
 * statements and the where clause of pp rows are checked alongside.
 */
#include "support/TestDatabase.h"

#include <filter/ListStatements.h>
#include <lookup/LookupStatement.h>
#include <services/Error.h>

#include <gtest/gtest.h>

using namespace velmora;
using Kind = FilterCell::Kind;

namespace {

struct ConditionCase {
    const char* what;
    const char* field;
    const char* znak;
    FilterCell cell;
    const char* before; // filtrSQL1 before; empty for a first condition
    const char* fragment;
    const char* text;
};

TEST(FilterConditions, EachColumnTypeGivesItsConditionAndReadableText) {
    TestDatabase database; // the one quoting routine of a real connection
    // A real connection's quoting doubles both the apostrophe and the backslash, so O'B\1 becomes
    // 'O''B\\1' in the fragment.
    const Quote quote = [&](const QString& text) { return database.other().quote(text); };
    const ConditionCase cases[] = {
        {"integer, unquoted",
         "PORADI",
         " > ",
         {Kind::Integer, false, "5", "5"},
         "",
         " and PORADI > 5",
         "T > 5"},
        {"text with an apostrophe and a backslash",
         "LINKA1",
         " = ",
         {Kind::Text, false, "O'B\\1", "O'B\\1"},
         "",
         " and LINKA1 = 'O''B\\\\1'",
         "T = O'B\\1"},
        {"decimal as a number, shown as the workstation writes it",
         "VYNOS",
         " >= ",
         {Kind::Decimal, false, "12.50", "12,5"},
         "",
         " and VYNOS >= 12.50",
         "T >= 12,5"},
        {"date as the first condition",
         "DAT_VU",
         " >= ",
         {Kind::Date, false, "2025-09-01", "01.09.2025"},
         "",
         " and DAT_VU >= '2025-09-01'",
         "T >= 01.09.2025"},
        {"date as a later condition",
         "DAT_VU",
         " < ",
         {Kind::Date, false, "2025-09-01", "01.09.2025"},
         " and PORADI > 5",
         " and PORADI > 5 AND DAT_VU < '2025-09-01'",
         "před, T < 2025-09-01"},
        {"date-time",
         "datumcas",
         " = ",
         {Kind::DateTime, false, "2025-09-01 07:05:00", "01.09.2025 07:05:00"},
         "",
         " and datumcas = '2025-09-01 07:05:00'",
         "T = 01.09.2025 07:05:00"},
        {"empty cell with =",
         "UKONCENO",
         " = ",
         {Kind::Date, true, "", ""},
         "",
         " and UKONCENO is null",
         "T = (prázdné)"},
        {"empty cell with <>",
         "MNOZCI",
         " <> ",
         {Kind::Decimal, true, "", ""},
         "",
         " and MNOZCI is not null",
         "T <> (prázdné)"},
        {"empty text, not NULL",
         "LINKA3",
         " = ",
         {Kind::Text, false, "", ""},
         "",
         " and LINKA3 = ''",
         "T = "},
    };
    // Each case starts from a fresh ListState. An empty `before` marks a first condition, which
    // starts with " and " and replaces the "Žádný filtr" text. A later condition is joined to the
    // earlier fragment with " AND ", and its text follows "před, ".
    for (const ConditionCase& c : cases) {
        ListState state;
        state.znakSQL1 = c.znak;
        state.filtrSQL1 = c.before;
        state.textFiltr = *c.before ? "před" : "Žádný filtr";
        const FilterStep step = withCondition(state, c.field, "T", c.cell, quote);
        EXPECT_EQ(step.filtrSQL1, QString::fromUtf8(c.fragment)) << c.what;
        EXPECT_EQ(step.textFiltr, QString::fromUtf8(c.text)) << c.what;
    }
}

// An empty cell stands for NULL, which only = and <> can match (as "is null" and "is not null").
// Any ordering operator must throw an Error saying it cannot be compared.
TEST(FilterConditions, AnEmptyCellCannotBeOrdered) {
    for (const char* znak : {" > ", " >= ", " < ", " <= "}) {
        ListState state;
        state.znakSQL1 = znak;
        try {
            // The identity quote is enough here, since the call is expected to throw. ADD_FAILURE
            // flags an operator that was accepted.
            withCondition(state, "MNOZCI", "čistého kg", {Kind::Decimal, true, "", ""},
                          [](const QString& t) { return t; });
            ADD_FAILURE() << znak << " was accepted";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains("nelze porovnávat")) << error.what();
        }
    }
}

TEST(FilterConditions, CaptionsAndStatements) {
    QStringList captions;
    // Captions are padded to four characters, so " = " gains a trailing space and lines up with "
    // >= ".
    for (const char* znak : filterOperators)
        captions << operatorCaption(znak);
    EXPECT_EQ(captions, (QStringList{" =  ", " <> ", " >  ", " >= ", " <  ", " <= "}));
    EXPECT_EQ(sortClause("PORADI", true), "order by PORADI DESC");
    EXPECT_EQ(sortClause("PR", false), "order by PR");
    // The doubled space before "where" comes from the passed clause, which starts with a space.
    // Code 12 builds its id from PODNIK and PARTIE and groups on them.
    EXPECT_EQ(lookupStatement(11, "NAZ_DRU", " where ROKS = 2025"),
              QStringList{"select id, NAZ_DRU as nazev from pp_vu  where ROKS = 2025 order by "
                          "NAZ_DRU"});
    EXPECT_EQ(lookupStatement(12, "SIDLO", " where den>='2025-03-01'"),
              QStringList{"select concat(PODNIK,PARTIE) as id, SIDLO as nazev from pp  where "
                          "den>='2025-03-01' GROUP BY PODNIK,PARTIE order by SIDLO"});
    const Quote quote = [](const QString& text) { return "'" + text + "'"; };
    // Without a year, only the date range is kept.
    EXPECT_EQ(ppWhere(QDate(2025, 3, 1), QDate(2025, 3, 31), std::nullopt, "", quote),
              " where den>='2025-03-01' and den<='2025-03-31'");
    // With a year, pp rows already in pp_vu for that year and that PODNIK and PARTIE are left out.
    // The extra clause is appended as given, and the year is quoted by the apostrophe-wrapping
    // quote.
    EXPECT_EQ(ppWhere(QDate(2025, 3, 1), QDate(2025, 3, 31), QString("2025"), " and PODNIK = '123'",
                      quote),
              " where den>='2025-03-01' and den<='2025-03-31' and not exists (select 1 from "
              "pp_vu where pp_vu.ROKS='2025' and pp_vu.PODNIK=pp.PODNIK and "
              "pp_vu.PARTIE=pp.PARTIE) and PODNIK = '123'");
}

} // namespace
