// The cell save's statements, without a window: each editable column's batch as written
// by hand, and the moved lot's position read and locked on a real server.
#include "support/TestDatabase.h"

#include <db/Transaction.h>
#include <register/SaveBatch.h>
#include <services/Error.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

QString quoted(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

CellValue number(double value) { return {value, {}, {}, {}}; }

const QStringList recomputed12{
    "UPDATE pp_vu SET PR=100*MNOZCI/SUMAPP",
    " where id = 12 and not ISNULL(UKONCENO) and SUMAPP>0;",
    "UPDATE pp_vu SET VYNOS=MNOZCI/UZN_PLOCH",
    " where id = 12 and not ISNULL(UKONCENO) and UZN_PLOCH>0;",
};

TEST(SaveBatch, EachColumnsBatchIsTheOneWrittenByHand) {
    const struct {
        const char* what;
        CellSave save;
        QStringList batch;
    } cases[] = {
        {"a move down the season shifts the lots between up by one",
         {"PORADI", "12", "2025", 3, number(5)},
         {"UPDATE pp_vu SET PORADI=PORADI-1", " where ROKS = 2025", " and PORADI<=5 and PORADI>3;",
          "UPDATE pp_vu SET PORADI=5", " where id = 12;"}},
        {"a move up shifts them down by one",
         {"PORADI", "12", "2025", 5, number(2)},
         {"UPDATE pp_vu SET PORADI=PORADI+1", " where ROKS = 2025", " and PORADI>=2 and PORADI<5;",
          "UPDATE pp_vu SET PORADI=2", " where id = 12;"}},
        {"a lot left at its place shifts nothing",
         {"PORADI", "12", "2025", 4, number(4)},
         {"UPDATE pp_vu SET PORADI=4", " where id = 12;"}},
        {"a clean quantity is whole and computes the yields again",
         {"MNOZCI", "12", "2025", 0, number(21500.7)},
         QStringList{"UPDATE pp_vu SET MNOZCI=21500", " where id = 12;"} + recomputed12},
        {"the estimated percentage sets the estimated quantity",
         {"ODHADPR", "12", "2025", 0, number(12.5)},
         {"UPDATE pp_vu SET ODHADPR=012.5", " ,ODHADVU=MNOZVU*ODHADPR/100", " where id = 12;"}},
        {"an estimated percentage of 0",
         {"ODHADPR", "12", "2025", 0, number(0)},
         {"UPDATE pp_vu SET ODHADPR=0", " ,ODHADVU=MNOZVU*ODHADPR/100", " where id = 12;"}},
        {"two decimals at the most, in C numbers whatever the locale",
         {"ODHAD_VYN", "12", "2025", 0, number(7.5)},
         {"UPDATE pp_vu SET ODHAD_VYN=7.5", " where id = 12;"}},
        {"a finish date computes the yields",
         {"UKONCENO", "12", "2025", 0, {0, QDate(2025, 10, 3), {}, {}}},
         QStringList{"UPDATE pp_vu SET UKONCENO='2025-10-03'", " where id = 12;"} + recomputed12},
        {"an emptied finish date clears the date and the yields",
         {"UKONCENO", "12", "2025", 0, {}},
         QStringList{"UPDATE pp_vu SET UKONCENO=NULL", " where id = 12;"} + recomputed12 +
             QStringList{"UPDATE pp_vu SET PR=0, VYNOS=0", " where id = 12 and ISNULL(UKONCENO);"}},
        {"a text goes through the quoting routine",
         {"LINKA1", "12", "2025", 0, {0, {}, "L'7", {}}},
         {"UPDATE pp_vu SET LINKA1='L''7'", " where id = 12;"}},
        {"a note's lines each end with CR LF",
         {"POZNAMKA", "12", "2025", 0, {0, {}, {}, {"suché", "bez plev"}}},
         {"UPDATE pp_vu SET POZNAMKA='suché\r\nbez plev\r\n'", " where id = 12;"}},
        {"a column the editor does not offer writes nothing",
         {"NAZ_DRU", "12", "2025", 0, {0, {}, "oves", {}}},
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saveBatch(c.save, quoted), c.batch) << c.what;
}

// A move starts from where the lot is now, locked until its transaction ends: a colleague's
// move or deletion of it waits, and a lot already deleted refuses the move whole.
TEST(SaveBatch, TheMovedLotsPositionIsReadAndLockedWhereItIsNow) {
    TestDatabase database;
    const qint64 first = database.addLot(2025, 1, "25-100-00001");
    const qint64 second = database.addLot(2025, 7, "25-100-00007");
    db::Connection connection;
    connection.setParams(database.params());
    connection.open();

    {
        db::Transaction whole(connection);
        EXPECT_EQ(currentPoradi(connection, QString::number(second)), 7);
        database.execute("start transaction");
        EXPECT_EQ(database.value("select group_concat(id) from pp_vu for update skip locked"),
                  QString::number(first))
            << "the lot is locked, and only the lot";
        database.execute("rollback");
        whole.commit();
    }

    database.execute(QStringLiteral("delete from pp_vu where id = %1").arg(second));
    try {
        currentPoradi(connection, QString::number(second));
        ADD_FAILURE() << "a deleted lot has no position";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), "Partie už v registru není (smazala ji jiná pracovní "
                                   "stanice); nic nebylo uloženo.");
    }
}

} // namespace
