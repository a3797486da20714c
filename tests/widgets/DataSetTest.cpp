#include "support/LockWaits.h"
#include "support/OwnServer.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"

#include <db/DeadlockRetry.h>
#include <services/Error.h>
#include <widgets/DataGrid.h>
#include <widgets/DataSet.h>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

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

// Rows put in or taken out by key where they are: the views hear of that row alone, and
// the current row stays on its record, or where its record went, on the one in its place.
TEST(DataSetRows, ARowPutInOrTakenOutByKeyKeepsTheCurrentRecord) {
    TestDatabase database;
    QList<int> ids;
    for (int place = 1; place <= 6; ++place)
        ids << database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    db::Connection connection;
    connection.setParams(database.params());
    connection.open();
    DataSet lots(connection);
    const QString read = "select id, PORADI, PARTIECELA from pp_vu where PORADI ";
    lots.sql() = QStringList{read + "<= 5 order by PORADI"};
    lots.setUpdateTable("pp_vu", "id");
    lots.open();
    DataGrid grid(lots);
    grid.setColumns({GridColumn{"PORADI", {}, 64, std::nullopt, Qt::AlignLeft, true},
                     GridColumn{"PARTIECELA", {}, 64, std::nullopt, Qt::AlignLeft, true}});
    const db::ResultSet sixth = connection.query(read + "= 6");
    const auto places = [&] {
        QString shown;
        for (int row = 0; row < lots.rowCount(); ++row)
            shown += lots.value(row, 1).text();
        return shown;
    };
    lots.setCurrentRow(2);
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy insertions(grid.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(grid.model(), &QAbstractItemModel::rowsRemoved);
    const db::ResultSet first = connection.query(read + "= 1");

    const struct {
        const char* what;
        std::function<bool()> step;
        bool done;
        const char* places; // the list's places afterwards
        int current;        // the place of the current row
    } cases[] = {
        {"a row above the current one out", [&] { return lots.removeRowOf(ids[0]); }, true, "2345",
         3},
        {"a row in above it", [&] { return lots.insertRow(0, sixth, 0); }, true, "62345", 3},
        {"the same key again", [&] { return lots.insertRow(5, sixth, 0); }, false, "62345", 3},
        {"the current row out", [&] { return lots.removeRowOf(ids[2]); }, true, "6245", 4},
        {"a key the list does not hold", [&] { return lots.removeRowOf(ids[2]); }, false, "6245",
         4},
        {"the last row out, the current one",
         [&] {
             lots.setCurrentRow(3);
             return lots.removeRowOf(ids[4]);
         },
         true, "624", 4},
        {"a row beyond the end", [&] { return lots.insertRow(4, first, 0); }, false, "624", 4},
    };
    int changed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.step(), c.done);
        changed += c.done ? 1 : 0;
        EXPECT_EQ(places(), QString::fromLatin1(c.places));
        EXPECT_EQ(lots.current("PORADI").integer(), c.current);
        EXPECT_EQ(grid.currentIndex().row(), lots.currentRow());
        EXPECT_EQ(grid.model()->headerData(lots.currentRow(), Qt::Vertical).toString(), "\u25B8");
        EXPECT_EQ(insertions.count() + removals.count(), changed) << "each told as one row";
    }
    EXPECT_EQ(resets.count(), 0);

    // An emptied list that gets a row has it current.
    lots.removeRowOf(ids[5]);
    lots.removeRowOf(ids[1]);
    lots.removeRowOf(ids[3]);
    ASSERT_TRUE(lots.isEmpty());
    EXPECT_TRUE(lots.insertRow(0, sixth, 0));
    EXPECT_EQ(lots.current("PORADI").integer(), 6);

    // With the record filter on, a hidden record goes unseen, a shown one as its list row;
    // nothing is put in, as the filter would have to place it.
    lots.open();
    lots.setRecordFilter([](const db::ResultSet& records, int record) {
        return records.integer(record, 1) % 2 == 0;
    });
    lots.setFiltered(true);
    removals.clear();
    EXPECT_TRUE(lots.removeRowOf(ids[2]));
    EXPECT_EQ(removals.count(), 0);
    EXPECT_EQ(places(), "24");
    EXPECT_TRUE(lots.removeRowOf(ids[1]));
    EXPECT_EQ(removals.count(), 1);
    EXPECT_EQ(places(), "4");
    EXPECT_EQ(lots.current("PORADI").integer(), 4);
    EXPECT_FALSE(lots.insertRow(0, sixth, 0));
    lots.setFiltered(false);
    EXPECT_EQ(places(), "145");
}

// A deletion the server takes back whole as a deadlock's victim runs again a few times;
// one that keeps meeting deadlocks ends in the deadlock's Czech sentence, and any other
// error ends it at once. The row stays in the table and in the list.
TEST(DataSetDeletion, RunsAgainAfterDeadlocksOnlyAFewTimesThenTellsTheUser) {
    // A server of its own: the test reads the server's count of lock waits, which other
    // tests running at the same time would move.
    OwnServer server;
    TestDatabase database(server.port());
    RecordingMessages boxes;
    QList<int> ids;
    for (int place = 1; place <= 3; ++place)
        ids << database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    db::Connection connection;
    connection.setParams(database.params());
    connection.open();
    DataSet lots(connection);
    lots.sql() = QStringList{"select id, PORADI from pp_vu order by PORADI"};
    lots.setUpdateTable("pp_vu", "id");
    lots.open();
    DataGrid grid(lots);

    // Each run holds its lot, then wants a lot another workstation has changed while that
    // one wants the run's lot: a deadlock whose victim is the run, which changed nothing.
    const auto deadlock = [&](qint64 lot, int run) {
        connection.query(QStringLiteral("select * from pp_vu where id = %1 for update").arg(lot));
        db::Connection other;
        other.setParams(database.adminParams());
        other.open();
        other.execute(QStringLiteral("start transaction; update pp_vu set POZNAMKA = 'jinde %1' "
                                     "where id in (%2, %3)")
                          .arg(run)
                          .arg(ids[1])
                          .arg(ids[2]));
        std::thread wants([&] {
            try {
                other.query(
                    QStringLiteral("select * from pp_vu where id = %1 for update").arg(lot));
                other.execute("commit");
            } catch (const Error&) {
            }
        });
        const auto joined = qScopeGuard([&] { wants.join(); });
        db::Connection watcher;
        watcher.setParams(database.adminParams());
        watcher.open();
        waitForALockWait(watcher);
        connection.query(
            QStringLiteral("select * from pp_vu where id = %1 for update").arg(ids[1]));
    };
    const struct {
        const char* what;
        std::function<void(qint64 lot, int run)> meet;
        int runs;
        const char* message; // how the user's box begins
    } cases[] = {
        {"a deadlock at every run", deadlock, db::deadlockAttempts,
         "Změna se střetla se změnou z jiné pracovní stanice; nic nebylo uloženo. Zkuste to "
         "prosím znovu.\n(server 127.0.0.1:"},
        {"another error (no rights on a table)",
         [&](qint64, int) { connection.query("select * from pp_vu_neni"); }, 1,
         "SELECT command denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        lots.setDeleteHook(
            [&](qint64 lot, const db::ResultSet&, const std::function<void()>& deleteRow) {
                c.meet(lot, ++runs);
                deleteRow();
            });
        boxes.errors.clear();
        boxes.answers = {true};
        lots.setCurrentRow(0);
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(runs, c.runs);
        ASSERT_EQ(boxes.errors.size(), 1);
        EXPECT_TRUE(boxes.errors[0].startsWith(QString::fromUtf8(c.message)))
            << boxes.errors[0].toStdString();
        EXPECT_EQ(database.value("select group_concat(id order by id) from pp_vu"),
                  QStringLiteral("%1,%2,%3").arg(ids[0]).arg(ids[1]).arg(ids[2]));
        EXPECT_EQ(lots.rowCount(), 3);
        EXPECT_EQ(lots.current("id").integer(), ids[0]);
    }
}

} // namespace
