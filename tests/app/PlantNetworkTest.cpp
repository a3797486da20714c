// Every command that talks to the server, under each fault a plant's network and server
// show: an answer lost after the server carried the command out, a network that falls
// silent, a server restarted between two commands, a slow answer. The program runs as at
// the plant (Czech locale, a login with table grants), through a proxy that plays the
// network. Whatever the fault, the user reads Czech, a write is carried out exactly once
// by the time the user has done what the message says, and nothing is half done.
#include "support/ChangeDetection.h"
#include "support/FormParts.h"
#include "support/PlantFormFixture.h"

#include <app/CellEditorStrip.h>
#include <crates/TfrmBedny.h>
#include <db/NamedLock.h>
#include <intake/TFpp.h>
#include <widgets/DateEdit.h>
#include <widgets/DigitsEdit.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <ostream>
#include <thread>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

enum class Fault { AnswerLost, SilentDrop, ServerRestart, SlowAnswer };
enum class Command { CellSave, Move, TakeOver, CrateWrite, Deletion, PpList, ChangeDetection };

const char* faultName(Fault fault) {
    switch (fault) {
    case Fault::AnswerLost:
        return "AnswerLost";
    case Fault::SilentDrop:
        return "SilentDrop";
    case Fault::ServerRestart:
        return "ServerRestart";
    case Fault::SlowAnswer:
        return "SlowAnswer";
    }
    return "";
}

// What a command sends, where the faults strike it, what the user does again after a
// message, and what the database and the window hold in the end.
struct CommandCase {
    const char* name;
    bool writes;
    // The statement whose answer is lost after the server ran it: a transaction's COMMIT
    // comes after its savepoint's release ("autocommit" is in its first command too).
    QByteArray lostAt;
    QByteArray silentAt; // the statement after which the network falls silent
};

const CommandCase& caseOf(Command command) {
    static const CommandCase cases[] = {
        {"CellSave", true, "; COMMIT", "START TRANSACTION"},
        // The season lock is held when the network falls silent: the abandoned session
        // must not keep it from the user's next try.
        {"Move", true, "; COMMIT", "START TRANSACTION"},
        {"TakeOver", true, "; COMMIT", "INSERT into pp_vu"},
        {"CrateWrite", true, "update sklpalety", "update sklpalety"},
        {"Deletion", true, "; COMMIT", "delete from pp_vu"},
        {"PpList", false, "sum(HMOTNOSTPP)", "sum(HMOTNOSTPP)"},
        {"ChangeDetection", false, "SHOW TABLE STATUS", "SHOW TABLE STATUS"},
    };
    return cases[int(command)];
}

// Names in test reports, not numbers.
void PrintTo(Command command, std::ostream* out) { *out << caseOf(command).name; }
void PrintTo(Fault fault, std::ostream* out) { *out << faultName(fault); }

const QString lotCode = "25-123-12345"; // the lot the PP document delivers

class PlantNetwork : public PlantFormFixture,
                     public ::testing::WithParamInterface<std::tuple<Command, Fault>> {
protected:
    void SetUp() override {
        PlantFormFixture::SetUp();
        own.execute("insert into prihpre set CISLO_PRIH='12345', rok='2025', PODNIK='123', "
                    "UZN_PLOCH=10, ODHAD_VYN=60");
        own.addCrate(5, "", "0");
        own.addPlace("S-1", "S", 50, 0);
    }
    void TearDown() override {
        sheet->hide();
        PlantFormFixture::TearDown();
    }

    Command command() const { return std::get<0>(GetParam()); }
    Fault fault() const { return std::get<1>(GetParam()); }

    // Readies the window for the command, before the fault strikes.
    void prepare() {
        start();
        switch (command()) {
        case Command::CellSave:
            change(0, "LINKA1");
            type("L7");
            break;
        case Command::Move:
            change(0, "PORADI");
            type("3");
            break;
        case Command::TakeOver:
        case Command::PpList:
            openPpList(command() == Command::TakeOver ? QDate(2025, 3, 31) : QDate());
            break;
        case Command::CrateWrite:
            sheet->pace = "25-100-00001";
            sheet->cpc = "DU";
            sheet->show();
            sheet->edDIL[1]->setText("1");
            sheet->edCISLO[1]->setText("5");
            sheet->edMNOZSTVI[1]->setText("100");
            sheet->edMISTO[1]->setText("S-1");
            break;
        case Command::Deletion:
            registerGrid(*form)->setFocus();
            registerRows(*form)->setCurrentRow(1);
            break;
        case Command::ChangeDetection:
            // Another workstation's change, a second after the register was read: the
            // table's time of change has a resolution of a second.
            QTest::qWait(1100);
            own.execute("update pp_vu set LINKA2='X' where PORADI=2");
            break;
        }
    }

    void strike() {
        switch (fault()) {
        case Fault::AnswerLost:
            proxy.loseAnswerTo(caseOf(command()).lostAt);
            break;
        case Fault::SilentDrop:
            proxy.loseAnswerToSilently(caseOf(command()).silentAt);
            break;
        case Fault::ServerRestart:
            server.stop();
            server.start();
            break;
        case Fault::SlowAnswer:
            proxy.delayAnswers(1000ms);
            break;
        }
    }

    // What the user does: the command itself, and again what a message asked to repeat.
    void act() {
        switch (command()) {
        case Command::CellSave:
        case Command::Move:
            if (editorStrip(*form)->vstButton3->isVisible())
                editorStrip(*form)->vstButton3->click();
            break;
        case Command::TakeOver:
            if (list->isVisible())
                list->Button2->click();
            break;
        case Command::CrateWrite:
            boxes.answers = {true};
            sheet->btnZapsat->click();
            break;
        case Command::Deletion:
            boxes.answers = {true};
            QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
            break;
        case Command::PpList:
            list->DateEdit2->setDate(list->DateEdit2->date() == QDate(2025, 3, 31)
                                         ? QDate(2025, 3, 30)
                                         : QDate(2025, 3, 31));
            break;
        case Command::ChangeDetection:
            detectChanges(*form);
            break;
        }
    }

    // The end the user expects, checked in the database and the window.
    void expectDone() {
        const QString lots =
            own.value("select group_concat(concat(PORADI, ':', PARTIECELA) order by PORADI) "
                      "from pp_vu");
        switch (command()) {
        case Command::CellSave:
            EXPECT_EQ(own.value("select LINKA1 from pp_vu where PORADI=1"), "L7");
            EXPECT_EQ(own.value("select count(*) from pp_vu_zmeny where sloupec='LINKA1'"), "1")
                << "logged once";
            EXPECT_FALSE(editorStrip(*form)->vstButton3->isVisible()) << "saved and closed";
            EXPECT_EQ(cell(0, "LINKA1"), "L7");
            break;
        case Command::Move:
            EXPECT_EQ(lots, "1:25-100-00002,2:25-100-00003,3:25-100-00001");
            EXPECT_EQ(shownLots(), (QStringList{"25-100-00002", "25-100-00003", "25-100-00001"}));
            break;
        case Command::TakeOver:
            EXPECT_EQ(lots, "1:25-100-00001,2:25-100-00002,3:25-100-00003,4:" + lotCode)
                << "taken over exactly once";
            EXPECT_EQ(own.value("select concat_ws('|', UZN_PLOCH, ODHAD_VYN) from pp_vu where "
                                "PORADI=4"),
                      "10.00|60.00")
                << "with its sums";
            EXPECT_EQ(list->result(), QDialog::Accepted);
            break;
        case Command::CrateWrite:
            EXPECT_EQ(own.value("select concat_ws('|', PARTIECELA, ZUSTATEK, MISTO) from "
                                "sklpalety where cislo=5"),
                      "25-100-00001-01|100.00|S-1");
            break;
        case Command::Deletion:
            EXPECT_EQ(lots, "1:25-100-00001,3:25-100-00003");
            EXPECT_EQ(own.value("select count(*) from pp_vu_zmeny where sloupec='smazáno'"), "1")
                << "logged once";
            EXPECT_EQ(shownLots(), (QStringList{"25-100-00001", "25-100-00003"}));
            break;
        case Command::PpList:
            EXPECT_EQ(list->FDQuery1->rowCount(), 1);
            break;
        case Command::ChangeDetection:
            // The notice, or, after an outage, the register read again by itself.
            EXPECT_TRUE(changeNotice(*form)->isVisible() || cell(1, "LINKA2") == "X");
            break;
        }
    }
};

TEST_P(PlantNetwork, TheUserReadsCzechAndTheWriteIsDoneExactlyOnce) {
    prepare();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join(" | ").toStdString();
    strike();
    act();
    const bool told = !boxes.errors.isEmpty();
    if (fault() == Fault::AnswerLost || fault() == Fault::SilentDrop) {
        EXPECT_TRUE(fault() == Fault::SilentDrop || proxy.answerLost()) << "the fault struck";
        EXPECT_LE(boxes.errors.size(), 1) << boxes.errors.join(" | ").toStdString();
        // A read whose connection broke is sent again by itself; one that got no answer
        // in time may still run at the server, and is not (change detection just tries
        // again at its next turn).
        if (!caseOf(command()).writes && fault() == Fault::AnswerLost) {
            EXPECT_FALSE(told) << "a read is sent again by itself: "
                               << boxes.errors.join(" | ").toStdString();
        }
        if (command() == Command::PpList && fault() == Fault::SilentDrop) {
            ASSERT_TRUE(told);
            EXPECT_TRUE(boxes.errors[0].startsWith("Databázový server neodpověděl do 3 s."))
                << boxes.errors[0].toStdString();
        }
    } else {
        EXPECT_FALSE(told) << boxes.errors.join(" | ").toStdString();
    }
    for (const QString& box : boxes.errors) {
        const QString first = box.section(u'\n', 0, 0);
        EXPECT_TRUE(first.startsWith("Spojení s databází") || first.startsWith("Databázový server"))
            << "the user's sentence first: " << box.toStdString();
    }
    // An unknown outcome is said as such, or found out.
    if (told && command() == Command::CrateWrite) {
        EXPECT_TRUE(boxes.errors[0].contains("není jisté, zda byl zapsán"))
            << boxes.errors[0].toStdString();
    }
    if (command() == Command::TakeOver && fault() == Fault::AnswerLost) {
        EXPECT_EQ(boxes.informations,
                  QStringList{"Spojení s databází se při převzetí přerušilo, ale partie " +
                              lotCode + " převzata byla."});
    }
    proxy.pass();
    // The user does what the message asked; change detection tries again by itself.
    if (told || command() == Command::ChangeDetection)
        act();
    EXPECT_EQ(boxes.errors.size(), told ? 1 : 0) << boxes.errors.join(" | ").toStdString();
    expectDone();
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Command, Fault>>& info) {
    return std::string(caseOf(std::get<0>(info.param)).name) + '_' +
           faultName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PlantNetwork,
    ::testing::Combine(::testing::Values(Command::CellSave, Command::Move, Command::TakeOver,
                                         Command::CrateWrite, Command::Deletion, Command::PpList,
                                         Command::ChangeDetection),
                       ::testing::Values(Fault::AnswerLost, Fault::SilentDrop, Fault::ServerRestart,
                                         Fault::SlowAnswer)),
    caseName);

} // namespace
