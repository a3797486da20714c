/*
 * Tests db::ResultSet against a TestDatabase with one lot added to pp_vu and queried in SetUp. The
 * tests check column lookup by name, each column's type category and numeric flag, typed reads
 * with their NULL flags, and replacing and removing rows. They also check that any read outside
 * the rows or columns throws an Error with a readable message. Tests that need more rows add
 * further lots to the same database and query again.
 */
#include "support/TestDatabase.h"

#include <services/Error.h>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using db::FieldType;

namespace {

// gtest builds this fixture anew for each test, so every test has its own TestDatabase object, lot
// id and result.
class ResultSets : public ::testing::Test {
protected:
    void SetUp() override {
        // UKONCENO stays NULL for the null-flag checks, and MNOZCI gets a fractional value whose
        // integer read is checked below.
        id = database.addLot(2025, 1, "25-123-12345",
                             "DAT_VU='2025-04-01', UKONCENO=NULL, "
                             "MNOZCI=12.6, LINKA1='Petkus'");
        // now() gives CAS a date-time column, and NAZ_DRU and POZNAMKA come back without being set
        // here.
        rows = database.query("select id, PORADI, DAT_VU, UKONCENO, MNOZCI, LINKA1, NAZ_DRU, "
                              "now() as CAS, POZNAMKA from pp_vu");
    }
    TestDatabase database;
    int id = 0;
    db::ResultSet rows;
};

TEST_F(ResultSets, ColumnsCarryTheirTypeCategory) {
    const std::pair<const char*, FieldType> expected[] = {
        {"id", FieldType::Int32},      {"poradi", FieldType::Int32}, {"dat_vu", FieldType::Date},
        {"UKONCENO", FieldType::Date}, {"MNOZCI", FieldType::Other}, {"LINKA1", FieldType::Other},
        {"cas", FieldType::DateTime}};
    for (const auto& [name, type] : expected) {
        // The names are given in mixed case, so the lookup has to match regardless of case.
        const int column = rows.fieldIndex(name);
        ASSERT_GE(column, 0) << name;
        EXPECT_EQ(rows.field(column).type, type) << name;
    }
    // MNOZCI has the category Other yet counts as numeric, so the numeric flag is kept apart from
    // the type category.
    EXPECT_TRUE(rows.field(rows.fieldIndex("mnozci")).numeric);
    EXPECT_FALSE(rows.field(rows.fieldIndex("linka1")).numeric);
    // An unknown name yields -1 rather than throwing, and the out-of-range test passes that -1 on
    // to text().
    EXPECT_EQ(rows.fieldIndex("no_such_column"), -1);
}

TEST_F(ResultSets, ValuesReadAsTextNumbersAndDatesWithNullFlags) {
    EXPECT_EQ(rows.integer(0, rows.fieldIndex("id")), id);
    EXPECT_EQ(rows.date(0, rows.fieldIndex("DAT_VU")), QDate(2025, 4, 1));
    EXPECT_TRUE(rows.isNull(0, rows.fieldIndex("UKONCENO")));
    EXPECT_FALSE(rows.date(0, rows.fieldIndex("UKONCENO")).isValid());
    // A NULL reads as empty text, so only isNull tells it apart from an empty string.
    EXPECT_EQ(rows.text(0, rows.fieldIndex("UKONCENO")), "");
    EXPECT_DOUBLE_EQ(rows.number(0, rows.fieldIndex("MNOZCI")), 12.6);
    // 12.6 read as an integer gives 13, so the value is rounded, not truncated.
    EXPECT_EQ(rows.integer(0, rows.fieldIndex("MNOZCI")), 13);
    EXPECT_EQ(rows.text(0, rows.fieldIndex("NAZ_DRU")), QString::fromUtf8("pšenice ozimá"));
    EXPECT_FALSE(rows.isNull(0, rows.fieldIndex("LINKA1")));
    EXPECT_TRUE(rows.dateTime(0, rows.fieldIndex("CAS")).isValid());
}

TEST_F(ResultSets, RowsCanBeReplacedAndRemoved) {
    database.addLot(2025, 2, "25-123-22222");
    db::ResultSet all = database.query("select * from pp_vu order by PORADI");
    database.execute("update pp_vu set POZNAMKA='changed' where PORADI=1");
    const db::ResultSet fresh = database.query("select * from pp_vu where PORADI=1");
    // Both queries select *, so row 0 of fresh has the same columns as the row it replaces.
    all.replaceRow(0, fresh, 0);
    EXPECT_EQ(all.text(0, all.fieldIndex("POZNAMKA")), "changed");
    EXPECT_EQ(all.text(1, all.fieldIndex("POZNAMKA")), "lot 25-123-22222");
    // After the removal, the second lot moves up to index 0.
    all.removeRow(0);
    ASSERT_EQ(all.rowCount(), 1);
    EXPECT_EQ(all.text(0, all.fieldIndex("PARTIECELA")), "25-123-22222");
}

// A read that expected a row and got none (the lot deleted meanwhile, a node of a cluster
// not yet up to date) ends with a message the user can read, never past the rows.
TEST_F(ResultSets, AValueOutsideTheResultIsAClearErrorNotACrash) {
    const db::ResultSet none = database.query("select id, PORADI from pp_vu where id = -1");
    ASSERT_EQ(none.rowCount(), 0);
    // Each read is wrapped in a std::function so that one loop can check them all. Column -1 and
    // columnCount() lie just outside the valid range.
    const std::pair<const char*, std::function<void()>> reads[] = {
        {"integer of no row", [&] { none.integer(0, 0); }},
        {"text of no row", [&] { none.text(0, 1); }},
        {"null flag of no row", [&] { none.isNull(0, 0); }},
        {"date of no row", [&] { none.date(0, 0); }},
        {"a row past the last", [&] { rows.text(1, 0); }},
        {"an unknown column", [&] { rows.text(0, rows.fieldIndex("no_such_column")); }},
        {"a column past the last", [&] { rows.integer(0, rows.columnCount()); }},
    };
    for (const auto& [what, read] : reads) {
        try {
            read();
            ADD_FAILURE() << what << ": no error";
        } catch (const Error& error) {
            EXPECT_TRUE(
                QString::fromUtf8(error.what()).startsWith("Databáze nevrátila očekávaný údaj"))
                << what << ": " << error.what();
        }
    }
}

// Each row's values keep their own lengths wherever rows are replaced and removed: an
// empty text stays empty and not NULL, and no value takes its length from another row.
TEST_F(ResultSets, ValuesKeepTheirLengthsThroughReplacedAndRemovedRows) {
    // POZNAMKA is made nullable so that the third lot can store a NULL.
    database.execute("alter table pp_vu modify POZNAMKA varchar(100) null");
    database.addLot(2025, 2, "25-123-22222", "POZNAMKA=''");
    database.addLot(2025, 3, "25-123-33333", "POZNAMKA=NULL");
    database.addLot(2025, 4, "25-123-44444", "POZNAMKA='a longer note of the fourth lot'");
    db::ResultSet all = database.query("select PARTIECELA, POZNAMKA from pp_vu order by PORADI");
    database.execute("update pp_vu set POZNAMKA='x' where PORADI=3");
    // Row 2 held a NULL note and takes the fresh row's 'x', so its NULL flag must be cleared with
    // it.
    all.replaceRow(2, database.query("select PARTIECELA, POZNAMKA from pp_vu where PORADI=3"), 0);
    // With the first lot gone, the expected rows below are lots 2, 3 and 4 in that order.
    all.removeRow(0);
    const struct {
        const char* code;
        bool null;
        const char* note;
    } expected[] = {
        {"25-123-22222", false, ""},
        {"25-123-33333", false, "x"},
        {"25-123-44444", false, "a longer note of the fourth lot"},
    };
    ASSERT_EQ(all.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const auto& e = expected[row];
        EXPECT_EQ(all.text(row, 0), e.code) << row;
        EXPECT_EQ(all.isNull(row, 1), e.null) << row;
        // Comparing as a string_view checks the exact length, so the empty note must stay
        // zero-length rather than take a length from a neighbouring row.
        EXPECT_EQ(all.raw(row, 1), std::string_view(e.note)) << row;
    }
    // Checks at the server itself that '' is stored as a non-NULL value, and then that the update
    // makes it NULL.
    const db::ResultSet before = database.query("select POZNAMKA from pp_vu where PORADI=2");
    EXPECT_FALSE(before.isNull(0, 0)) << "an empty text is no NULL";
    database.execute("update pp_vu set POZNAMKA=NULL where PORADI=2");
    EXPECT_TRUE(database.query("select POZNAMKA from pp_vu where PORADI=2").isNull(0, 0));
}

} // namespace
