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
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <tuple>

using namespace velmora;

namespace {

// Each row of a history window as "column old→new".
QStringList shownChanges(const DataGrid& grid) {
    QStringList shown;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        shown << grid.model()->index(row, 2).data().toString() + ' ' +
                     grid.model()->index(row, 3).data().toString() + "→" +
                     grid.model()->index(row, 4).data().toString();
    return shown;
}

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
    // The values as the server writes them, whatever the workstation's locale.
    EXPECT_EQ(logged(),
              QStringList({lot(0) + "|25-100-00001|2025|MNOZCI|čistého kg|0.00|15000.00|DU",
                           lot(0) + "|25-100-00001|2025|PR|výnos %|0.00|75.00|DU",
                           lot(0) + "|25-100-00001|2025|VYNOS|výnos kg|0.00|1500.00|DU"}));
    // Who and when: the system user, the computer, the program's version, the server's time.
    EXPECT_EQ(database.value("select count(*) from pp_vu_zmeny where uzivatel <> '' and "
                             "pocitac <> '' and verze like '%.%.%.%' and "
                             "cas between now() - interval 1 minute and now()"),
              "3");

    // A note of two lines, and a date emptied: the date as the server writes it, NULL as
    // NULL.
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
    EXPECT_EQ(rows[4], lot(1) + "|25-100-00002|2025|UKONCENO|ukončeno|2025-09-15|-|DU");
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
    trigger(*form, "Pidat1");
    const QString newLot = database.value("select max(id) from pp_vu");
    const QString code = database.value("select PARTIECELA from pp_vu where id=" + newLot);
    EXPECT_EQ(logged(),
              QStringList{newLot + '|' + code + "|2025|převzato|převzato|-|" + code + "|DU"});

    // Ctrl+Delete on the first lot, confirmed.
    boxes.answers << true;
    select(0, "PARTIECELA");
    database.execute("update pp_vu set MNOZCI=1234.5 where id=" + lot(0));
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(database.value("select count(*) from pp_vu where id=" + lot(0)), "0");
    EXPECT_EQ(logged().last(),
              lot(0) + "|25-100-00001|2025|smazáno|smazáno|25-100-00001; pořadí 1; do velmrora "
                       "18000 kg; čistého 1234,5 kg; ukončeno 15.09.2025|-|DU");
}

// A lot code as long as the register's column allows is saved and logged whole. Where
// the administrator has not yet widened the table of the first sql/audit.sql, the code is
// cut to that table's column: the log row never refuses the change.
TEST_F(ChangeLogTest, AThirtyCharacterLotCodeIsSavedAndLogged) {
    const QString code = QStringLiteral("25-100-00004/ZD-KROMERIZ-SEVER");
    ASSERT_EQ(code.size(), 30);
    const QString id = QString::number(database.addLot(2025, 4, code));
    const struct {
        const char* table; // made so as root before the start
        QString logged;
        const char* was;
        const char* typed;
    } cases[] = {
        {"do 0", code, "", "L7"},
        {"delete from pp_vu_zmeny; "
         "alter table pp_vu_zmeny modify partiecela varchar(20) not null default ''",
         code.left(20), "L7", "L8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        database.execute(c.table);
        start();
        change(3, "LINKA1");
        type(c.typed);
        save();
        EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
        EXPECT_EQ(database.value("select LINKA1 from pp_vu where id=" + id), QString(c.typed));
        EXPECT_EQ(logged(), QStringList{id + '|' + c.logged + "|2025|LINKA1|LINKA1|" + c.was + '|' +
                                        c.typed + "|DU"});
    }
}

// A caption comes from the user's layout file and the author's names from the system:
// neither has a width of its own, nor need they fit cp1250. Each is cut to its column
// and a character cp1250 lacks is written as "?", so the row is stored, never refused.
TEST_F(ChangeLogTest, AnAuthorOrCaptionOfAnyLengthFitsItsColumn) {
    db::Connection connection;
    connection.setParams(database.params());
    connection.open();
    velmora::ChangeRecorder changes(connection);
    changes.setAuthor({QStringLiteral("PC-0123456789"), QString(70, u'u'),
                       QStringLiteral("sušárna-") + QString(70, u'c'),
                       QStringLiteral("65535.65535.65535.65535")});
    // Neither the arrow nor the emoji (two UTF-16 units) has a cp1250 code.
    const QString caption = QStringLiteral("kg→\U0001F33E ") + QString(100, u'x');
    LotChange change{
        ids[0],  QStringLiteral("25-100-00001"), QStringLiteral("2025"), QStringLiteral("LINKA1"),
        caption, QStringLiteral("L1"),           QStringLiteral("L2")};
    {
        db::Transaction whole(connection);
        changes.record({change});
        whole.commit();
    }
    EXPECT_EQ(database.value("select concat_ws('|', titulek, cislopc, uzivatel, pocitac, verze) "
                             "from pp_vu_zmeny"),
              "kg?? " + QString(95, u'x') + "|PC-0123456|" + QString(60, u'u') + "|sušárna-" +
                  QString(52, u'c') + "|65535.65535.65535.65535");
}

// sql/audit.sql as the administrator runs it, over the table its first version made
// (with a row, and one column the plant had widened itself): the narrow columns are
// widened, nothing is narrowed or lost, and a second run changes nothing.
TEST(ChangeLogScript, WidensAnOlderTableAndRunsTwiceWithoutChange) {
    TestDatabase database;
    database.execute("drop table pp_vu_zmeny");
    database.execute("create table pp_vu_zmeny (id bigint not null auto_increment, "
                     "lot_id int not null, partiecela varchar(20) not null default '', "
                     "roks varchar(4) not null default '', sloupec varchar(30) not null, "
                     "titulek varchar(60) not null default '', stara text null, nova text null, "
                     "cislopc varchar(10) not null default '', "
                     "uzivatel varchar(60) not null default '', "
                     "pocitac varchar(80) not null default '', "
                     "verze varchar(20) not null default '', cas datetime not null, "
                     "primary key (id), key pp_vu_zmeny_lot (lot_id, cas), "
                     "key pp_vu_zmeny_cas (cas)) engine=InnoDB default charset=cp1250");
    database.execute("insert into pp_vu_zmeny set lot_id=7, partiecela='25-100-00001', "
                     "roks='2025', sloupec='LINKA1', titulek='linka', stara='L1', nova='L2', "
                     "cislopc='DU', uzivatel='novak', pocitac='VAHA', verze='1.26.1.3', "
                     "cas='2025-09-15 10:00:00'");
    const auto runScript = [&database] {
        QProcess client;
        client.setStandardInputFile(QStringLiteral(VELMORA_SOURCE_DIR "/sql/audit.sql"));
        client.start(QStringLiteral("mariadb"),
                     {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"),
                      QStringLiteral("--protocol=tcp"), QStringLiteral("-h127.0.0.1"),
                      QStringLiteral("-P") + TestDatabase::port(), database.name()});
        EXPECT_TRUE(client.waitForFinished(60000));
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    };
    runScript();
    EXPECT_EQ(database.value("select group_concat(concat(column_name, ' ', "
                             "character_maximum_length) order by ordinal_position) "
                             "from information_schema.columns where table_schema = database() "
                             "and table_name = 'pp_vu_zmeny' and data_type = 'varchar'"),
              QString("partiecela 30,roks 11,sloupec 64,titulek 100,cislopc 10,uzivatel 60,"
                      "pocitac 80,verze 23"));
    EXPECT_EQ(database.value("select concat_ws('|', lot_id, partiecela, roks, sloupec, titulek, "
                             "stara, nova, cislopc, uzivatel, pocitac, verze, cas) "
                             "from pp_vu_zmeny"),
              QString("7|25-100-00001|2025|LINKA1|linka|L1|L2|DU|novak|VAHA|1.26.1.3|"
                      "2025-09-15 10:00:00"));
    const QString widened = database.query("show create table pp_vu_zmeny").text(0, 1);
    runScript();
    EXPECT_EQ(database.query("show create table pp_vu_zmeny").text(0, 1), widened);
    // A workstation of the older version writes without the UTC time: the server adds it,
    // or the day view, which reads it, would never show that change.
    database.execute("insert into pp_vu_zmeny set lot_id=8, sloupec='LINKA1', cas=now()");
    EXPECT_EQ(database.value("select timestampdiff(minute, cas_utc, utc_timestamp()) from "
                             "pp_vu_zmeny where lot_id=8"),
              "0");
}

// The plant's login without its rights to the log (none, reading only, writing some
// columns only), or the log's table gone, at start or while the program runs: every kind
// of change still goes through, committed and unlogged, and the status line and the
// history window say which of the two it is.
enum class LogLoss { NoGrant, SelectOnly, SomeColumnsOnly, Dropped };
enum class LotChangeKind { CellSave, TakeOver, Deletion };
enum class LossTime { AtStart, DuringRun };
using LogLossCase = std::tuple<LogLoss, LotChangeKind, LossTime>;

struct LossDetails {
    const char* name;
    const char* statement; // as root; %1 is the database and the program's login
    bool seenAtStart;      // reading the table is enough for the look-up at start
    const char* notice;
    const char* refusal;
};

const char* const noRightNotice =
    "změny se nezaznamenávají (přihlášení nemá právo zapisovat do tabulky pp_vu_zmeny)";
const char* const noRightRefusal =
    "Změny se nezaznamenávají: přihlášení k databázi nemá právo číst a zapisovat tabulku "
    "pp_vu_zmeny (správce mu dá práva SELECT a INSERT na ni).";

const LossDetails& detailsOf(LogLoss loss) {
    static const LossDetails details[] = {
        {"NoGrant", "revoke all privileges on %1.pp_vu_zmeny from '%1'@'%'", true, noRightNotice,
         noRightRefusal},
        {"SelectOnly", "revoke insert on %1.pp_vu_zmeny from '%1'@'%'", false, noRightNotice,
         noRightRefusal},
        {"SomeColumnsOnly",
         "revoke insert on %1.pp_vu_zmeny from '%1'@'%'; "
         "grant insert (lot_id, sloupec, cas) on %1.pp_vu_zmeny to '%1'@'%'",
         false, noRightNotice, noRightRefusal},
        // An administrator takes the log away with the triggers that write to it.
        {"Dropped",
         "drop trigger %1.pp_vu_mimo_vlozeni; drop trigger %1.pp_vu_mimo_zmena; "
         "drop trigger %1.pp_vu_mimo_smazani; drop table %1.pp_vu_zmeny",
         true, "změny se nezaznamenávají (v databázi chybí tabulka pp_vu_zmeny, viz sql/audit.sql)",
         "Změny se nezaznamenávají: v databázi chybí tabulka pp_vu_zmeny (správce ji založí "
         "skriptem sql/audit.sql)."}};
    return details[int(loss)];
}

class ChangeLogLost : public ChangeLogTest, public ::testing::WithParamInterface<LogLossCase> {
protected:
    LogLoss loss() const { return std::get<0>(GetParam()); }
    LotChangeKind kind() const { return std::get<1>(GetParam()); }
    LossTime time() const { return std::get<2>(GetParam()); }
    const LossDetails& details() const { return detailsOf(loss()); }
    QLabel* notice() const { return form->findChild<QLabel*>("lblZmeny"); }
    void loseTheLog() {
        database.execute(QString::fromUtf8(details().statement).arg(database.name()));
    }

    // Makes the change as a user does; returns what the register holds after it, read by
    // another connection, so it shows only what was committed.
    QString makeChange() {
        switch (kind()) {
        case LotChangeKind::CellSave:
            change(0, "MNOZCI");
            type("15000");
            save();
            return database.value("select MNOZCI from pp_vu where id=" + lot(0));
        case LotChangeKind::TakeOver:
            QTimer::singleShot(0, [] {
                if (auto* list = qobject_cast<TFpp*>(QApplication::activeModalWidget())) {
                    list->Button2->click();
                    if (list->isVisible())
                        list->reject(); // a take-over that failed leaves the list open
                }
            });
            trigger(*form, "Pidat1");
            return database.value("select count(*) from pp_vu where PARTIE='2599999'");
        case LotChangeKind::Deletion:
            boxes.answers << true;
            select(0, "PARTIECELA");
            QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
            return database.value("select count(*) from pp_vu where id=" + lot(0));
        }
        return {};
    }
    static QString changed(LotChangeKind kind) {
        switch (kind) {
        case LotChangeKind::CellSave:
            return "15000.00";
        case LotChangeKind::TakeOver:
            return "1"; // the new lot
        case LotChangeKind::Deletion:
            return "0"; // the lot gone
        }
        return "";
    }
};

TEST_P(ChangeLogLost, TheChangeGoesThroughUnloggedAndTheStatusLineSaysWhy) {
    database.execute("insert into pp set den=curdate(), PODNIK='124', PARTIE='2599999', "
                     "HMOTNOSTPP=1000, NAZEVPODNI='ZD Hulín'");
    if (time() == LossTime::AtStart)
        loseTheLog();
    start();
    EXPECT_EQ(notice()->isVisible(), time() == LossTime::AtStart && details().seenAtStart)
        << notice()->text().toStdString();
    if (time() == LossTime::DuringRun)
        loseTheLog();

    EXPECT_EQ(makeChange(), changed(kind()));
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_EQ(notice()->text(), details().notice);
    if (loss() != LogLoss::Dropped) {
        EXPECT_EQ(database.value("select count(*) from pp_vu_zmeny where verze<>'mimo program'"),
                  "0");
        // Known before the change (at the start), the log's loss leaves the change to the
        // server's triggers: the other workstations still follow it.
        if (time() == LossTime::AtStart && details().seenAtStart) {
            EXPECT_NE(database.value("select count(*) from pp_vu_zmeny where verze='mimo program'"),
                      "0");
        }
    }

    boxes.errors.clear();
    trigger(*form, "HistorieDne1");
    EXPECT_EQ(boxes.errors, QStringList{details().refusal});
}

const char* const kindNames[] = {"CellSave", "TakeOver", "Deletion"};
const char* const timeNames[] = {"AtStart", "DuringRun"};
void PrintTo(LogLoss loss, std::ostream* out) { *out << detailsOf(loss).name; }
void PrintTo(LotChangeKind kind, std::ostream* out) { *out << kindNames[int(kind)]; }
void PrintTo(LossTime time, std::ostream* out) { *out << timeNames[int(time)]; }

std::string caseName(const ::testing::TestParamInfo<LogLossCase>& info) {
    return std::string(detailsOf(std::get<0>(info.param)).name) + '_' +
           kindNames[int(std::get<1>(info.param))] + '_' + timeNames[int(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    EveryLossAndChange, ChangeLogLost,
    ::testing::Combine(::testing::Values(LogLoss::NoGrant, LogLoss::SelectOnly,
                                         LogLoss::SomeColumnsOnly, LogLoss::Dropped),
                       ::testing::Values(LotChangeKind::CellSave, LotChangeKind::TakeOver,
                                         LotChangeKind::Deletion),
                       ::testing::Values(LossTime::AtStart, LossTime::DuringRun)),
    caseName);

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
    const QStringList shown = shownChanges(grid);
    EXPECT_EQ(shown, QStringList({"LINKA1 L2→L3", "LINKA1 L1→L2", "LINKA1 →L1"}));
    EXPECT_FALSE(grid.dataSet().isModifiable()) << "nothing in the log can be changed";
    savePicture(*window, "change-history");

    // The day: every change of today, the other lot's too.
    trigger(*form, "HistorieDne1");
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(window->findChild<DateEdit*>("DateEdit1")->date(), QDate::currentDate());
    window->findChild<DateEdit*>("DateEdit1")->setDate(QDate::currentDate().addDays(-1));
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_EQ(unnamedControls(*window), QStringList{});
}

// The log holds the server's own text of a value (a zero date, NULL and an empty text
// each their own); the history window shows it in the reader's form, and a row an earlier
// version logged in its workstation's form as it was stored.
TEST_F(ChangeLogTest, LoggedValuesAreTheServersAndShowInTheReadersForm) {
    database.execute("update pp_vu set UKONCENO='0000-00-00', LINKA1='' where id=" + lot(2));
    start();
    change(2, "UKONCENO");
    type("16.9.2025");
    save();
    change(2, "MNOZCI");
    type("12345"); // 12345 / 10 ha: 1234.5 kg of yield
    save();
    change(2, "LINKA1");
    type("L1");
    save();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    const QStringList rows = logged();
    ASSERT_GE(rows.size(), 3) << rows.join("\n").toStdString();
    EXPECT_EQ(rows[0], lot(2) + "|25-100-00003|2025|UKONCENO|ukončeno|0000-00-00|2025-09-16|DU");
    EXPECT_TRUE(rows.contains(lot(2) + "|25-100-00003|2025|VYNOS|výnos kg|0.00|1234.50|DU"))
        << rows.join("\n").toStdString();
    EXPECT_EQ(rows.last(), lot(2) + "|25-100-00003|2025|LINKA1|LINKA1||L1|DU")
        << "an empty text is not NULL";
    // Rows of an earlier version, a Czech and an English workstation's.
    database.execute("insert into pp_vu_zmeny (lot_id, partiecela, roks, sloupec, titulek, "
                     "stara, nova, cas, cas_utc) values "
                     "(" +
                     lot(2) +
                     ", '25-100-00003', '2025', 'MNOZVU', 'do velmrora', "
                     "'1234,5', '9/15/2025', '2020-01-01', '2020-01-01')");

    select(2, "PARTIECELA");
    trigger(*form, "HistorieZmen1");
    auto* window = form->findChild<TFhistorie*>("Fhistorie");
    ASSERT_NE(window, nullptr);
    DataGrid& grid = window->listGrid();
    const QStringList shown = shownChanges(grid);
    EXPECT_TRUE(shown.contains("ukončeno 00.00.0000→16.09.2025")) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown.contains("výnos kg 0→1234,5")) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown.contains("LINKA1 →L1")) << shown.join("\n").toStdString();
    EXPECT_EQ(shown.last(), "do velmrora 1234,5→9/15/2025") << "as an earlier version stored it";
}

// A take-over's update sets every lot of its code, one taken over before as well: each
// row it changed is logged.
TEST_F(ChangeLogTest, ATakeOverLogsEveryLotItChanged) {
    database.execute("insert into pp set den=curdate(), PODNIK='123', PARTIE='2512345', "
                     "HMOTNOSTPP=1000, NAZEVPODNI='ZD Hulín'");
    database.execute("insert into prihpre set CISLO_PRIH='12345', rok='2025', PODNIK='123', "
                     "UZN_PLOCH=7.5, ODHAD_VYN=30");
    const QString earlier =
        QString::number(database.addLot(2025, 4, "25-123-12345", "UZN_PLOCH=1, ODHAD_VYN=30"));
    start();
    QTimer::singleShot(0, [] {
        if (auto* list = qobject_cast<TFpp*>(QApplication::activeModalWidget()))
            list->Button2->click();
    });
    trigger(*form, "Pidat1");
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    const QString newLot = database.value("select max(id) from pp_vu");
    EXPECT_EQ(database.value("select group_concat(UZN_PLOCH order by id) from pp_vu where "
                             "PARTIECELA='25-123-12345'"),
              "7.50,7.50");
    QStringList rows = logged();
    rows.sort();
    QStringList expected{earlier + "|25-123-12345|2025|UZN_PLOCH|UZN_PLOCH|1.00|7.50|DU",
                         newLot + "|25-123-12345|2025|ODHAD_VYN|ODHAD_VYN|0.00|30.00|DU",
                         newLot + "|25-123-12345|2025|UZN_PLOCH|UZN_PLOCH|0.00|7.50|DU",
                         newLot + "|25-123-12345|2025|převzato|převzato|-|25-123-12345|DU"};
    expected.sort();
    EXPECT_EQ(rows, expected);
}

// The history of a lot code, across days and after the lot was deleted: "Partie" in the
// history window finds it, and a new lot of the code shows the earlier one's rows too.
TEST_F(ChangeLogTest, TheHistoryFindsALotByItsCodeDeletedLotsIncluded) {
    start();
    change(0, "LINKA1");
    type("L1");
    save();
    boxes.answers << true;
    select(0, "PARTIECELA");
    QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    database.execute("update pp_vu_zmeny set cas = cas - interval 3 day, "
                     "cas_utc = cas_utc - interval 3 day"); // another day
    trigger(*form, "HistorieDne1");
    auto* window = form->findChild<TFhistorie*>("Fhistorie");
    ASSERT_NE(window, nullptr);
    DataGrid& grid = window->listGrid();
    EXPECT_EQ(grid.model()->rowCount(), 0) << "not today's";

    auto* code = window->findChild<QLineEdit*>("EditPartie");
    ASSERT_NE(code, nullptr);
    code->setText("25-100-00001");
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(grid.model()->index(0, 2).data().toString(), "smazáno");
    EXPECT_EQ(grid.model()->index(1, 2).data().toString(), "LINKA1");
    EXPECT_EQ(window->windowTitle(), "Historie změn partie 25-100-00001");
    EXPECT_EQ(accessibleName(code), "Partie");

    // A lot of the same code, added again: its history holds the deleted one's rows too.
    database.addLot(2025, 9, "25-100-00001");
    form->udelejSQL();
    select(2, "PARTIECELA");
    ASSERT_EQ(cell(2, "PARTIECELA"), "25-100-00001");
    trigger(*form, "HistorieZmen1");
    EXPECT_EQ(grid.model()->rowCount(), 2);
}

// The log's times are UTC: on a server in another zone than the workstation, a change made
// now is in today's day view and shows the workstation's time.
// The workstation's zone for one test.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
        : m_was(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone() {
        if (m_had)
            qputenv("TZ", m_was);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_was;
    bool m_had;
};

TEST_F(ChangeLogTest, TheDayViewAndTheTimesFollowTheWorkstationWhateverTheServersZone) {
    // The workstation half a day from UTC, the server half a day the other way: each of
    // the three has its own date now.
    const bool afternoon = QDateTime::currentDateTimeUtc().time().hour() >= 12;
    const LocalZone workstation(afternoon ? "Etc/GMT-13" : "Etc/GMT+12");
    const QString zone = afternoon ? "-12:00" : "+13:00";
    OwnServer server("--default-time-zone=" + zone);
    TestDatabase own{server.port()};
    ASSERT_NE(own.value("select date(now())"), QDate::currentDate().toString(Qt::ISODate));
    own.addLot(2025, 1, "25-100-00001");
    work.writeSettings(own.params());
    start();
    change(0, "LINKA1");
    type("L1");
    save();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();

    trigger(*form, "HistorieDne1");
    auto* window = form->findChild<TFhistorie*>("Fhistorie");
    ASSERT_NE(window, nullptr);
    DataGrid& grid = window->listGrid();
    ASSERT_EQ(grid.model()->rowCount(), 1) << "today's change is in today's view";
    const QString shown = grid.model()->index(0, 0).data().toString();
    const QDateTime time = QDateTime::fromString(shown, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    ASSERT_TRUE(time.isValid()) << shown.toStdString();
    EXPECT_LT(std::abs(time.secsTo(QDateTime::currentDateTime())), 600)
        << shown.toStdString() << ": the workstation's time, not the server's";
    window->findChild<DateEdit*>("DateEdit1")
        ->setDate(QDateTime::fromString(own.value("select now()"), Qt::ISODate).date());
    EXPECT_EQ(grid.model()->rowCount(), 0) << "the server's date is another day here";
}

// A change logged in the night the clocks go forward: its UTC time falls in the local hour
// that does not exist, and still shows as the workstation's time of that moment.
TEST_F(ChangeLogTest, ATimeInTheSpringsMissingHourShowsAsTheWorkstationsTime) {
    const LocalZone workstation("Europe/Prague");
    database.addLot(2025, 1, "25-100-00001");
    database.execute("insert into pp_vu_zmeny set lot_id=1, partiecela='25-100-00001', "
                     "roks='2025', sloupec='LINKA1', titulek='linka', stara='L1', nova='L2', "
                     "cas='2026-03-29 04:30:00', cas_utc='2026-03-29 02:30:00'");
    start();
    trigger(*form, "HistorieDne1");
    auto* window = form->findChild<TFhistorie*>("Fhistorie");
    ASSERT_NE(window, nullptr);
    window->findChild<DateEdit*>("DateEdit1")->setDate(QDate(2026, 3, 29));
    DataGrid& grid = window->listGrid();
    ASSERT_EQ(grid.model()->rowCount(), 1);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), "29.03.2026 04:30:00");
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
