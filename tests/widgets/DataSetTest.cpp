#include "support/TestDatabase.h"

#include <services/Error.h>
#include <widgets/DataSet.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A list row is not a record once the record filter is on: every value is read through
// the row's record.
TEST(DataSetRows, AFilteredListReadsEachRowsOwnRecord) {
    TestDatabase database;
    for (int place = 1; place <= 6; ++place)
        database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    db::Connection connection;
    connection.setParams(database.params());
    connection.open();
    DataSet lots(connection);
    lots.sql() = QStringList{"select id, PORADI, PARTIECELA from pp_vu order by PORADI"};
    lots.setUpdateTable("pp_vu", "id");
    lots.setRecordFilter([](const db::ResultSet& records, int record) {
        return records.integer(record, 1) % 2 == 0; // even places only
    });
    lots.open();
    lots.setFiltered(true);
    const int code = lots.columnOf("PARTIECELA");
    const auto shown = [&] {
        QStringList codes;
        for (int row = 0; row < lots.rowCount(); ++row)
            codes << lots.value(row, code).text();
        return codes;
    };
    EXPECT_EQ(shown(), (QStringList{"25-100-00002", "25-100-00004", "25-100-00006"}));
    lots.setCurrentRow(1);
    EXPECT_EQ(lots.current("PORADI").integer(), 4);
    EXPECT_TRUE(lots.locate("PARTIECELA", QString("25-100-00006")));
    EXPECT_EQ(lots.currentRow(), 2);
    EXPECT_FALSE(lots.locate("PARTIECELA", QString("25-100-00003"))) << "filtered out";

    lots.setCurrentRow(1);
    lots.deleteCurrentRow(); // place 4
    EXPECT_EQ(shown(), (QStringList{"25-100-00002", "25-100-00006"}));
    EXPECT_EQ(lots.current("PORADI").integer(), 6);
    EXPECT_EQ(database.value("select group_concat(PORADI order by PORADI) from pp_vu"),
              "1,2,3,5,6");

    lots.setFiltered(false);
    EXPECT_EQ(lots.rowCount(), 5);
    EXPECT_EQ(lots.value(4, code).text(), "25-100-00006");
    EXPECT_THROW(lots.columnOf("NO_SUCH"), Error);
    lots.setFiltered(true);
    lots.setRecordFilter([](const db::ResultSet&, int) { return false; });
    lots.setFiltered(true);
    EXPECT_EQ(lots.current("PORADI").text(), "") << "no current row reads as empty";
}

} // namespace
