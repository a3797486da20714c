#include "support/ChangeDetection.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"
#include "support/OwnServer.h"

#include <app/CellEditorStrip.h>
#include <app/CratePanel.h>
#include <crates/TfrmBedny.h>
#include <intake/TFpp.h>
#include <widgets/DateEdit.h>
#include <widgets/DigitsEdit.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

using namespace velmora;

namespace {

const QString lostSentence = "Spojení s databází bylo přerušeno.";

// Ends every session of the program's login on the server: the window's and the change
// watcher's, as a night's idle time-out or a firewall would.
void endProgramSessions(TestDatabase& database) {
    const db::ResultSet sessions = database.query(
        "select id from information_schema.processlist where user = '" + database.name() + "'");
    for (int row = 0; row < sessions.rowCount(); ++row)
        database.execute("kill " + sessions.text(row, 0));
}

// The program's session ended by the server while the user did something else (the idle
// time-out of a night, a firewall): the user never learns of it.
TEST_F(FormFixture, ASessionEndedWhileIdleIsInvisibleToEveryCommand) {
    for (int place = 1; place <= 3; ++place)
        database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    start();
    detectChanges(*form); // the watcher has a session of its own to lose too
    const auto endSession = [this] { endProgramSessions(database); };
    const struct {
        const char* what;
        std::function<void()> command;
    } commands[] = {
        {"change detection", [&] { detectChanges(*form); }},
        {"crate panel", [&] { cratePanel(*form)->CheckBox1->toggle(); }},
        {"sort", [&] { trigger(*form, "Setditpodlesloupce1"); }},
        {"refresh", [&] { changeNotice(*form)->click(); }},
        {"season", [&] { seasonSelector(*form)->setValue(2026); }},
        {"cell save",
         [&] {
             seasonSelector(*form)->setValue(2025);
             change(0, "LINKA1");
             QTest::keyClicks(QApplication::focusWidget(), "L7");
             endSession(); // while the editor is open
             editorStrip(*form)->vstButton3->click();
         }},
    };
    for (const auto& c : commands) {
        endSession();
        c.command();
        EXPECT_TRUE(boxes.errors.isEmpty())
            << c.what << ": " << boxes.errors.join(" | ").toStdString();
        EXPECT_FALSE(connectionNotice(*form)->isVisible()) << c.what;
    }
    EXPECT_EQ(database.value("select LINKA1 from pp_vu where PORADI=1"), "L7");
    EXPECT_FALSE(editorStrip(*form)->vstButton3->isVisible()) << "saved and closed";
}

TEST_F(FormFixture, ChangeDetectionReadsTheRegisterAgainOnTheSameLotAndColumnAfterALoss) {
    for (int place = 1; place <= 3; ++place)
        database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    start();
    select(1, "LINKA2");
    database.execute("update pp_vu set LINKA2='X' where PORADI=2");
    database.execute("kill " + form->connection().query("select connection_id()").text(0, 0));
    // A read the user caused meets the loss (and is sent again on a new session).
    cratePanel(*form)->CheckBox1->toggle();
    QSignalSpy answered(form.get(), &TForm1::changeCheckDone);
    changeTimer(*form)->start(1); // the real tick, through the error report
    ASSERT_TRUE(answered.wait(20000));
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join(" | ").toStdString();
    EXPECT_EQ(cell(1, "LINKA2"), "X") << "read again without the user's click";
    EXPECT_EQ(registerGrid(*form)->currentIndex().row(), 1);
    EXPECT_EQ(registerGrid(*form)->selectedField().toUpper(), "LINKA2");
    EXPECT_EQ(changeTimer(*form)->interval(), 10000);
    EXPECT_TRUE(changeTimer(*form)->isActive());
}

// The administrator changed the program's password while it ran. Trying the refused login
// again and again would not help, and a server may lock the login out for it.
TEST_F(FormFixture, ALoginRefusedAfterALossIsToldOnceAndNotRetriedByItself) {
    database.addLot(2025, 1, "25-100-00001");
    start();
    const QString login = QStringLiteral("'%1'@'%'").arg(database.name());
    detectChanges(*form);
    database.execute("alter user " + login + " identified by 'zmeneno'");
    endProgramSessions(database);
    changeTimer(*form)->start(1); // the real tick, through the error report
    QTRY_COMPARE(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].startsWith("Databázový server odmítl přihlášení"))
        << boxes.errors[0].toStdString();
    EXPECT_TRUE(connectionNotice(*form)->isVisible());
    EXPECT_EQ(connectionNotice(*form)->text(), "server odmítl přihlášení – obraťte se na správce");
    EXPECT_FALSE(changeTimer(*form)->isActive()) << "no retries by itself";

    database.execute("alter user " + login + " identified by '" + database.params().password + "'");
    seasonSelector(*form)->setValue(2026); // the user's next command
    EXPECT_EQ(boxes.errors.size(), 1) << boxes.errors.join(" | ").toStdString();
    EXPECT_FALSE(connectionNotice(*form)->isVisible());
    EXPECT_TRUE(changeTimer(*form)->isActive());
}

// The main window on a server of the test's own, which is stopped and started again.
class ServerRestart : public FormFixture {
protected:
    void SetUp() override { work.writeSettings(own.params()); }
    void addLots(int count) {
        for (int place = 1; place <= count; ++place)
            own.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    }
    // Every update of pp_vu waits while `pauses` holds seconds, long enough for the test
    // to stop the server in the middle of a command.
    void slowUpdates() {
        own.execute("create table pauses (seconds int); insert into pauses values (3); "
                    "create trigger slow before update on pp_vu for each row "
                    "set @pause = sleep((select coalesce(sum(seconds), 0) from pauses))");
    }
    // Stops the server a second from now, while the command runs.
    std::thread stopSoon() {
        return std::thread([this] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            server.stop();
        });
    }
    // Lets the crate panel read the current lot's crates, which it does once the register
    // is at rest: before the server goes, not as the first command of the outage.
    void settle() {
        QTest::qWait(0);
        QApplication::processEvents();
    }
    void restart() {
        server.start();
        own.execute("delete from pauses");
    }
    QString editorText() { return editorStrip(*form)->Edit1->text(); }

    OwnServer server;
    TestDatabase own{server.port()};
};

TEST_F(ServerRestart, DuringASaveCostsOneMessageAndNoTypedValue) {
    addLots(3);
    slowUpdates();
    start();
    change(0, "LINKA1");
    QTest::keyClicks(QApplication::focusWidget(), "L7");
    std::thread stopper = stopSoon();
    editorStrip(*form)->vstButton3->click();
    stopper.join();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].startsWith(lostSentence)) << boxes.errors[0].toStdString();
    EXPECT_TRUE(boxes.errors[0].contains("127.0.0.1:" + server.port()))
        << boxes.errors[0].toStdString();
    EXPECT_TRUE(editorStrip(*form)->vstButton3->isVisible()) << "the editor stays open";
    EXPECT_EQ(editorText(), "L7");
    EXPECT_TRUE(connectionNotice(*form)->isVisible());
    savePicture(*form, "server-away");

    editorStrip(*form)->vstButton3->click(); // the server is still down
    EXPECT_EQ(boxes.errors.size(), 1) << "one message per outage";
    EXPECT_EQ(editorText(), "L7");

    restart();
    editorStrip(*form)->vstButton3->click();
    EXPECT_EQ(boxes.errors.size(), 1) << boxes.errors.join(" | ").toStdString();
    EXPECT_EQ(own.value("select LINKA1 from pp_vu where PORADI=1"), "L7");
    EXPECT_FALSE(editorStrip(*form)->vstButton3->isVisible());
    EXPECT_FALSE(connectionNotice(*form)->isVisible());
    EXPECT_TRUE(changeTimer(*form)->isActive()) << "change detection goes on";
}

TEST_F(ServerRestart, ChangeDetectionWaitsLongerAndLongerThenReadsTheRegisterOnce) {
    addLots(3);
    start();
    select(2, "LINKA2");
    settle();
    server.stop();
    QList<int> pauses;
    for (int tick = 0; tick < 7; ++tick) {
        detectChanges(*form);
        pauses << changeTimer(*form)->interval();
        EXPECT_TRUE(changeTimer(*form)->isActive());
    }
    EXPECT_EQ(pauses, (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    EXPECT_TRUE(boxes.errors.isEmpty())
        << "no box at any tick" << boxes.errors.join("|").toStdString();
    EXPECT_TRUE(connectionNotice(*form)->isVisible());
    EXPECT_EQ(connectionNotice(*form)->text(), "spojení přerušeno – obnovuji…");
    EXPECT_EQ(form->connection().state(), db::Connection::State::Online)
        << "the window's own connection is not tried by change detection";

    server.start();
    own.execute("update pp_vu set LINKA2='X' where PORADI=3");
    detectChanges(*form);
    EXPECT_FALSE(connectionNotice(*form)->isVisible());
    EXPECT_EQ(cell(2, "LINKA2"), "X");
    EXPECT_EQ(registerGrid(*form)->currentIndex().row(), 2) << "on the lot the user was on";
    EXPECT_EQ(registerGrid(*form)->selectedField().toUpper(), "LINKA2");
    EXPECT_EQ(changeTimer(*form)->interval(), 10000);
    EXPECT_FALSE(changeNotice(*form)->isVisible()) << "the register is already current";

    // The first command during an outage that only change detection had met is told; a
    // register it could not read comes back on the same lot with the server.
    settle();
    server.stop();
    detectChanges(*form);
    changeNotice(*form)->click();
    EXPECT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(changeTimer(*form)->isActive());
    server.start();
    detectChanges(*form);
    EXPECT_EQ(registerRows(*form)->rowCount(), 3);
    EXPECT_EQ(registerGrid(*form)->currentIndex().row(), 2);
    EXPECT_EQ(boxes.errors.size(), 1);
}

TEST_F(ServerRestart, DuringACrateWriteNamesTheRowsWrittenAndKeepsTheSheet) {
    addLots(1);
    for (int cislo : {5, 6, 7})
        own.addCrate(cislo, "", "0");
    own.addPlace("S-1", "S", 50, 0);
    start();
    sheet->pace = "25-100-00001";
    sheet->cpc = "DU";
    sheet->show();
    for (int row = 1; row <= 3; ++row) {
        sheet->edDIL[row]->setText(QString::number(row));
        sheet->edCISLO[row]->setText(QString::number(4 + row));
        sheet->edMNOZSTVI[row]->setText("100");
        sheet->edMISTO[row]->setText("S-1");
    }
    boxes.answers = {true, true, true};
    boxes.onQuestion = [this](const QString& question) {
        if (question.startsWith("Řádek 2"))
            server.stop();
    };
    sheet->btnZapsat->click();
    boxes.onQuestion = nullptr;
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].startsWith(lostSentence)) << boxes.errors[0].toStdString();
    EXPECT_TRUE(boxes.errors[0].contains("Zapsány řádky: 1. Ostatní řádky zůstávají na listu"))
        << boxes.errors[0].toStdString();
    EXPECT_TRUE(sheet->isVisible());
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(sheet->edCISLO[row]->text(), QString::number(4 + row)) << "row " << row;

    server.start();
    EXPECT_EQ(own.value("select group_concat(concat(cislo, '=', PARTIECELA) order by cislo) "
                        "from sklpalety"),
              "5=25-100-00001-01,6=,7=");
    sheet->hide();
}

// A take-over whose COMMIT went unanswered, and the server went away before the program
// could find out: the next "Převzít" finds out first, also after the program was started
// again, and never stores the lot twice.
TEST_F(ServerRestart, AnUnsettledTakeOverIsFoundOutBeforeTheNextOne) {
    own.execute("insert into pp set den='2025-03-10', PODNIK='123', PARTIE='2512345', "
                "HMOTNOSTPP=1000, DRUH='PSO', NAZ_DRU='pšenice ozimá'");
    const QString code = "25-123-12345";
    const QString settings = work.filePath("velmora.ini");
    const struct {
        const char* what;
        bool committed;
        QString told;
    } cases[] = {
        {"committed", true,
         "Partie 25-123-12345 byla převzata už při minulém pokusu (server převzetí provedl, jen "
         "odpověď se ztratila); znovu se nepřebírá."},
        {"rolled back", false, "Partie 25-123-12345 z minulého pokusu převzata nebyla."},
    };
    for (const auto& c : cases) {
        own.execute("delete from pp_vu");
        boxes.errors.clear();
        boxes.informations.clear();
        db::Connection connection;
        connection.setParams(own.params());
        connection.open();
        const auto openList = [&](TakeOverCheck& check) {
            auto list = std::make_unique<TFpp>(
                connection, [] { return QStringLiteral("2025"); }, nullptr, nullptr, nullptr,
                &check);
            list->show();
            list->DateEdit1->setDate(QDate(2025, 3, 1));
            list->DateEdit2->setDate(QDate(2025, 3, 31));
            return list;
        };
        {
            TakeOverCheck check(connection);
            check.keepIn(settings);
            const auto list = openList(check);
            const int lotId = c.committed ? own.addLot(2025, 1, code) : 999;
            check.sent({lotId, "2025", code});
            check.answerLost();
            server.stop();
            list->Button2->click();
            ASSERT_EQ(boxes.errors.size(), 1) << c.what;
            EXPECT_TRUE(boxes.errors[0].startsWith(lostSentence)) << boxes.errors[0].toStdString();
            EXPECT_TRUE(check.unsettled()) << c.what << ": still to be found out";
            EXPECT_TRUE(list->isVisible());
        }

        // The program is started again, and the server is back.
        server.start();
        TakeOverCheck check(connection);
        check.keepIn(settings);
        EXPECT_TRUE(check.unsettled()) << c.what << ": kept over the restart";
        const auto list = openList(check);
        list->Button2->click();
        EXPECT_EQ(boxes.informations, QStringList{c.told}) << c.what;
        EXPECT_EQ(list->result(), QDialog::Accepted) << boxes.errors.join(" | ").toStdString();
        EXPECT_EQ(own.value("select count(*) from pp_vu where PARTIECELA='" + code + "'"), "1")
            << c.what << ": in the register exactly once";
        EXPECT_FALSE(check.unsettled());
        TakeOverCheck afterwards(connection);
        afterwards.keepIn(settings);
        EXPECT_FALSE(afterwards.unsettled()) << "settled for good";
    }
}

// After a power cut the workstations often boot before the database server.
TEST_F(ServerRestart, AWorkstationStartedBeforeItsServerConnectsWhenTheServerComes) {
    addLots(3);
    // The log's grant is missing: the notice shows that the log was looked up, once the
    // server came.
    own.execute(QStringLiteral("revoke all on %1.pp_vu_zmeny from '%1'@'%'").arg(own.name()));
    server.stop();
    start();
    ASSERT_EQ(boxes.errors.size(), 1) << boxes.errors.join(" | ").toStdString();
    EXPECT_TRUE(boxes.errors[0].startsWith("Databázový server zatím neodpovídá."))
        << boxes.errors[0].toStdString();
    EXPECT_TRUE(connectionNotice(*form)->isVisible());
    EXPECT_TRUE(changeTimer(*form)->isActive()) << "it keeps trying";

    server.start();
    QTRY_COMPARE_WITH_TIMEOUT(shownLots().size(), 3, 30000);
    EXPECT_FALSE(connectionNotice(*form)->isVisible());
    EXPECT_EQ(boxes.errors.size(), 1) << boxes.errors.join(" | ").toStdString();
    EXPECT_EQ(own.count("historiem"), 1) << "the start is recorded once, when the server came";
    const QLabel* logNotice = form->findChild<QLabel*>("lblZmeny");
    EXPECT_TRUE(logNotice->isVisible()) << "the log was looked up";
    EXPECT_TRUE(logNotice->text().contains("nemá právo")) << logNotice->text().toStdString();
    EXPECT_EQ(form->listState().setridSQL1, "order by PORADI");
    QTest::qWait(1500); // another tick of the change detection
    EXPECT_EQ(own.count("historiem"), 1);
}

TEST_F(ServerRestart, DuringATakeOverLeavesNothingHalfDone) {
    own.execute("insert into pp set den='2025-03-10', PODNIK='123', PARTIE='2512345', "
                "HMOTNOSTPP=1000, DRUH='PSO', NAZ_DRU='pšenice ozimá'");
    own.execute("insert into prihpre set CISLO_PRIH='12345', rok='2025', PODNIK='123', "
                "UZN_PLOCH=10, ODHAD_VYN=60");
    slowUpdates(); // the sums are written by the update after the insert
    db::Connection connection;
    connection.setParams(own.params());
    connection.open();
    TFpp list(connection, [] { return QStringLiteral("2025"); });
    list.show();
    list.DateEdit1->setDate(QDate(2025, 3, 1));
    list.DateEdit2->setDate(QDate(2025, 3, 31));
    ASSERT_EQ(list.FDQuery1->rowCount(), 1);

    std::thread stopper = stopSoon();
    list.Button2->click();
    stopper.join();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].startsWith(lostSentence)) << boxes.errors[0].toStdString();
    EXPECT_TRUE(list.isVisible()) << "the list stays open on the lot";

    restart();
    EXPECT_EQ(own.count("pp_vu"), 0) << "the insert went with the lost update";
    list.Button2->click();
    EXPECT_EQ(list.result(), QDialog::Accepted) << boxes.errors.join(" | ").toStdString();
    EXPECT_EQ(own.value("select concat_ws('|', PORADI, UZN_PLOCH, ODHAD_VYN) from pp_vu"),
              "1|10.00|60.00");
}

} // namespace
