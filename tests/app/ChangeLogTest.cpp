#include "support/FormFixture.h"
#include "support/FormParts.h"
#include "support/HostileValues.h"
#include "support/OwnServer.h"
#include "support/QtPrinters.h"

#include <app/CellEditorStrip.h>
#include <changelog/ChangeRecorder.h>
#include <changelog/TFhistorie.h>
#include <db/DatabaseError.h>
#include <intake/TFpp.h>
#include <widgets/DateEdit.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmora;

namespace {

// Every change of a lot leaves a row in pp_vu_zmeny, written in the change's own
// transaction; the rows are read back from the table, with values worked out by hand.
class ChangeLogTest : public FormFixture {
protected:
    const CzechLocale czech;
    void SetUp() override {
        FormFixture::SetUp();
        for (int place = 1; place <= 3; ++place)
            ids << database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place),
                                   "MNOZVU=18000, SUMAPP=20000, UZN_PLOCH=10, PR=0, VYNOS=0, "
                                   "UKONCENO='2025-09-15'");
    }
    void save() { editorStrip(*form)->vstButton3->click(); }
    // The log's rows, oldest first, as "lot|code|season|field|title|old|new|workstation".
    QStringList logged() {
        return database
            .value("select group_concat(concat_ws('|', lot_id, partiecela, roks, sloupec, "
                   "titulek, ifnull(stara, '-'), ifnull(nova, '-'), cislopc) "
                   "order by id separator '~~') from pp_vu_zmeny")
            .split("~~", Qt::SkipEmptyParts);
    }
    QString lot(int index) const { return QString::number(ids[index]); }

    QList<int> ids;
};

TEST_F(ChangeLogTest, ASaveLogsEveryValueItChangedWithTheWorkstation) {
    start();
    // MNOZCI 15000: PR = 100*15000/20000 = 75, VYNOS = 15000/10 = 1500.
    change(0, "MNOZCI");
    type("15000");
    save();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(logged(), QStringList({lot(0) + "|25-100-00001|2025|MNOZCI|čistého kg|0|15000|DU",
                                     lot(0) + "|25-100-00001|2025|PR|výnos %|0|75|DU",
                                     lot(0) + "|25-100-00001|2025|VYNOS|výnos kg|0|1500|DU"}));
    // Who and when: the system user, the computer, the program's version, the server's time.
    EXPECT_EQ(database.value("select count(*) from pp_vu_zmeny where uzivatel <> '' and "
                             "pocitac <> '' and verze like '%.%.%.%' and "
                             "cas between now() - interval 1 minute and now()"),
              "3");

    // A note of two lines, and a date emptied: as the program shows them.
    change(1, "POZNAMKA");
    type("suché\nčisté");
    save();
    change(1, "UKONCENO");
    type("");
    save();
    const QStringList rows = logged();
    ASSERT_EQ(rows.size(), 5) << rows.join("\n").toStdString();
    EXPECT_EQ(rows[3],
              lot(1) +
                  "|25-100-00002|2025|POZNAMKA|poznámka|lot 25-100-00002|suché\r\nčisté\r\n|DU");
    EXPECT_EQ(rows[4], lot(1) + "|25-100-00002|2025|UKONCENO|ukončeno|15.09.2025||DU");
}

TEST_F(ChangeLogTest, AMoveLogsTheMovedLotOnlyAndAFailedSaveNothing) {
    start();
    change(2, "PORADI");
    type("1");
    save();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(database.value("select group_concat(PORADI order by id) from pp_vu"), "2,3,1")
        << "the other two were shifted";
    EXPECT_EQ(logged(), QStringList{lot(2) + "|25-100-00003|2025|PORADI|pořadí|3|1|DU"});

    // A save the server refuses rolls back with its log row.
    database.execute("create trigger refuse before update on pp_vu for each row "
                     "signal sqlstate '45000' set message_text = 'zamítnuto'");
    change(0, "LINKA1");
    type("L7");
    save();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_EQ(logged().size(), 1);
    database.execute("drop trigger refuse");

    // The log row and the change are one: a log row the server refuses takes the change
    // back with it.
    database.execute("create trigger refuse before insert on pp_vu_zmeny for each row "
                     "signal sqlstate '45000' set message_text = 'zamítnuto'");
    editorStrip(*form)->vstButton4->click();
    change(0, "MNOZCI");
    type("15000");
    save();
    ASSERT_EQ(boxes.errors.size(), 2);
    EXPECT_TRUE(boxes.errors[1].contains("zamítnuto")) << boxes.errors[1].toStdString();
    // Row 0 is the moved lot now.
    EXPECT_EQ(database.value("select concat(MNOZCI, ' ', PR) from pp_vu where id=" + lot(2)),
              "0.00 0.00");
    EXPECT_EQ(logged().size(), 1);
}

TEST_F(ChangeLogTest, ATakeOverAndADeletionLeaveTheirRows) {
    database.execute("insert into pp set den=curdate(), PODNIK='123', PARTIE='2512345', "
                     "HMOTNOSTPP=1000, NAZEVPODNI='ZD Hulín'");
    start();
    QTimer::singleShot(0, [] {
        if (auto* list = qobject_cast<TFpp*>(QApplication::activeModalWidget()))
            list->Button2->click();
    });
    form->findChild<QAction*>("Pidat1")->trigger();
    const QString newLot = database.value("select max(id) from pp_vu");
    const QString code = database.value("select PARTIECELA from pp_vu where id=" + newLot);
    EXPECT_EQ(logged(),
              QStringList{newLot + '|' + code + "|2025|převzato|převzato||" + code + "|DU"});

    // Ctrl+Delete on the first lot, confirmed.
    boxes.answers << true;
    select(0, "PARTIECELA");
    database.execute("update pp_vu set MNOZCI=1234.5 where id=" + lot(0));
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(database.value("select count(*) from pp_vu where id=" + lot(0)), "0");
    EXPECT_EQ(logged().last(),
              lot(0) + "|25-100-00001|2025|smazáno|smazáno|25-100-00001; pořadí 1; do velmrora "
                       "18000 kg; čistého 1234,5 kg; ukončeno 15.09.2025||DU");
}

// A plant that has not run sql/audit.sql: everything works as before, the status line
// says so once, and a save never fails for the missing table.
TEST_F(ChangeLogTest, WithoutTheTableNothingElseChanges) {
    database.execute("drop table pp_vu_zmeny");
    start();
    EXPECT_TRUE(form->findChild<QLabel*>("lblZmeny")->isVisible());
    change(0, "MNOZCI");
    type("15000");
    save();
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(database.value("select MNOZCI from pp_vu where id=" + lot(0)), "15000.00");
    form->findChild<QAction*>("HistorieZmen1")->trigger();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].startsWith("Změny se nezaznamenávají"))
        << boxes.errors[0].toStdString();
}

// Dropped while the program runs: the save still goes through, unlogged.
TEST_F(ChangeLogTest, ATableDroppedWhileRunningFailsNoSave) {
    start();
    EXPECT_FALSE(form->findChild<QLabel*>("lblZmeny")->isVisible());
    database.execute("drop table pp_vu_zmeny");
    change(0, "MNOZCI");
    type("15000");
    save();
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(database.value("select MNOZCI from pp_vu where id=" + lot(0)), "15000.00");
}

TEST_F(ChangeLogTest, HostileValuesAreStoredExactly) {
    start();
    for (const char* hostile : {"O'Brien", "C:\\L2\\", "x'; drop table pp_vu; --", "\"L7\""}) {
        change(0, "LINKA1");
        type(QString::fromUtf8(hostile).left(10));
        save();
    }
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(database.value("select group_concat(nova order by id separator '|') "
                             "from pp_vu_zmeny"),
              "O'Brien|C:\\L2\\|x'; drop t|\"L7\"");
    EXPECT_EQ(database.value("select group_concat(stara order by id separator '|') "
                             "from pp_vu_zmeny"),
              "|O'Brien|C:\\L2\\|x'; drop t");
}

TEST_F(ChangeLogTest, TheHistoryWindowShowsTheLotsChangesNewestFirst) {
    start();
    for (const char* typed : {"L1", "L2", "L3"}) {
        change(0, "LINKA1");
        type(typed);
        save();
    }
    change(1, "LINKA1");
    type("jiná");
    save();
    select(0, "PARTIECELA");
    QTest::keyClick(registerGrid(*form), Qt::Key_H, Qt::ControlModifier);
    auto* window = form->findChild<TFhistorie*>("Fhistorie");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Historie změn partie 25-100-00001");
    DataGrid& grid = window->listGrid();
    QStringList shown;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        shown << grid.model()->index(row, 2).data().toString() + ' ' +
                     grid.model()->index(row, 3).data().toString() + "→" +
                     grid.model()->index(row, 4).data().toString();
    EXPECT_EQ(shown, QStringList({"LINKA1 L2→L3", "LINKA1 L1→L2", "LINKA1 →L1"}));
    EXPECT_FALSE(grid.dataSet().isModifiable()) << "nothing in the log can be changed";
    savePicture(*window, "change-history");

    // The day: every change of today, the other lot's too.
    form->findChild<QAction*>("HistorieDne1")->trigger();
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(window->findChild<DateEdit*>("DateEdit1")->date(), QDate::currentDate());
    window->findChild<DateEdit*>("DateEdit1")->setDate(QDate::currentDate().addDays(-1));
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_EQ(unnamedControls(*window), QStringList{});
}

// A look-up of the log table that the server does not answer decides nothing: once the
// server is back, the table is found and changes are logged.
TEST(ChangeRecorder, ALookUpWithoutTheServerDecidesNothing) {
    OwnServer server;
    TestDatabase own{server.port()};
    db::Connection connection;
    connection.setParams(own.params());
    connection.open();
    velmora::ChangeRecorder changes(connection);
    server.stop();
    EXPECT_THROW(changes.isOn(), db::DatabaseError);
    server.start();
    EXPECT_TRUE(changes.isOn());
}

} // namespace
