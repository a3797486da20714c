/*
 * Checks the row statement builders twice: once as text, where each must name the table, the key
 * column and the number, and once against a test database. There, three lots are added. The read
 * must return only the middle lot's row, and a missing key must return none. The lock must hide
 * only that row from another session's locking read. The deletion must leave the other two rows.
 */
#include "support/TestDatabase.h"

#include <db/Transaction.h>
#include <widgets/RowStatements.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The last key is above 2^53, so the check fails if the number passes through a double on its way
// into the text.
TEST(RowStatements, TextsNameTheTableTheKeyAndTheNumber) {
    const struct {
        QString made;
        const char* written;
    } cases[] = {
        {rowByKeyStatement("pp_vu", "id", 7), "select * from pp_vu where id = 7"},
        {lockedRowByKeyStatement("pp_vu", "id", 7), "select * from pp_vu where id = 7 for update"},
        {deleteRowByKeyStatement("pp_vu", "id", 7), "delete from pp_vu where id = 7"},
        {rowByKeyStatement("sklpalety", "cislo", -1), "select * from sklpalety where cislo = -1"},
        {deleteRowByKeyStatement("pp_vu", "id", 9007199254740993),
         "delete from pp_vu where id = 9007199254740993"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.made, c.written);
}

// Each statement reaches the row of its key and no other: the read, the lock another
// session's locking read skips, the deletion.
TEST(RowStatements, ReadLockAndDeleteTheRowOfTheKeyAlone) {
    TestDatabase database;
    QList<qint64> ids;
    for (int place = 1; place <= 3; ++place)
        ids << database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    db::Connection connection;
    connection.setParams(database.params());
    connection.open();
    // Names the rows by their lot codes, in result order, so a check shows which rows came back
    // rather than only how many.
    const auto codesOf = [](const db::ResultSet& rows) {
        QStringList codes;
        const int code = rows.fieldIndex("PARTIECELA");
        for (int row = 0; row < rows.rowCount(); ++row)
            codes << rows.text(row, code);
        return codes;
    };

    EXPECT_EQ(codesOf(connection.query(rowByKeyStatement("pp_vu", "id", ids[1]))),
              QStringList{"25-100-00002"});
    // One past the largest added id belongs to no row, so the read must come back empty.
    EXPECT_EQ(connection.query(rowByKeyStatement("pp_vu", "id", ids.last() + 1)).rowCount(), 0);

    {
        db::ResultSet locked;
        // The lock lasts until commit, so the other session's check has to run inside this block.
        db::Transaction whole(connection, lockedRowByKeyStatement("pp_vu", "id", ids[1]), &locked);
        EXPECT_EQ(codesOf(locked), QStringList{"25-100-00002"});
        // The other session reads inside its own transaction so that its for update read takes
        // part in locking, and rolls back to drop any locks it took.
        database.execute("start transaction");
        EXPECT_EQ(codesOf(database.query("select * from pp_vu order by id for update skip "
                                         "locked")),
                  (QStringList{"25-100-00001", "25-100-00003"}))
            << "the other session finds that row locked, and that row only";
        database.execute("rollback");
        whole.commit();
    }

    // Runs after the commit, when the row is no longer locked.
    connection.execute(deleteRowByKeyStatement("pp_vu", "id", ids[1]));
    EXPECT_EQ(database.value("select group_concat(PARTIECELA order by id) from pp_vu"),
              "25-100-00001,25-100-00003");
}

} // namespace
