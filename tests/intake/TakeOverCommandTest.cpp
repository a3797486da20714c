#include "support/FaultProxy.h"
#include "support/TestDatabase.h"
#include "support/WorkDir.h"

#include <changelog/ChangeRecorder.h>
#include <db/DatabaseError.h>
#include <intake/TakeOverCommand.h>

#include <gtest/gtest.h>
#include <optional>

using namespace velmora;
using namespace std::chrono_literals;
using State = velmora::db::Connection::State;

namespace {

// The take-over below the window, on the program's login through a plant's network, with
// the change log on.
class TakeOverCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        database.execute("insert into prihpre set CISLO_PRIH='12345', rok='2025', PODNIK='123', "
                         "UZN_PLOCH=10, ODHAD_VYN=60");
        database.addLot(2025, 7, "25-100-00007");
        db::ConnectionParams params = database.params();
        params.port = proxy.port();
        connection.setParams(params);
        connection.setTimeouts(2s, 3s);
        connection.open();
    }

    static PpLot lot() {
        PpLot lot{"123",           "2512345",  "PSO",        "JUL",
                  "pšenice ozimá", "Julie",    "C1",         "pšenice ozimá Julie C1",
                  "12345678",      "ZD Hulín", "CZ 2512345", ""};
        lot.weight = 1500.5;
        return lot;
    }
    // The register as "PORADI:PARTIECELA:UZN_PLOCH:ODHAD_VYN", in the order of the rows.
    QString registerRows() {
        return database.value("select group_concat(concat_ws(':', PORADI, PARTIECELA, UZN_PLOCH, "
                              "ODHAD_VYN) order by id) from pp_vu");
    }
    QString loggedFields() {
        return database.value("select ifnull(group_concat(sloupec order by sloupec), '') from "
                              "pp_vu_zmeny");
    }
    TakeOverResult run(const TakeOverCommand::EarlierSettled& told = {}) {
        return command.run(lot(), "2025", told);
    }

    const WorkDir work; // the trace file's folder
    TestDatabase database;
    FaultProxy proxy{TestDatabase::port()};
    db::Connection connection;
    TakeOverCheck check{connection};
    ChangeRecorder changes{connection};
    TakeOverCommand command{connection, check, &changes};
    const QString code = "25-123-12345";
    const QString taken = "7:25-100-00007:10.00:60.00,8:" + code + ":10.00:60.00";
};

TEST_F(TakeOverCommandTest, AppendsTheLotWithItsSumsAndLogsIt) {
    const TakeOverResult result = run([](const EarlierTakeOver&) { ADD_FAILURE(); });
    EXPECT_EQ(result.outcome, TakeOverOutcome::Taken);
    EXPECT_EQ(result.lotCode, code);
    EXPECT_EQ(registerRows(), taken);
    EXPECT_EQ(loggedFields(), "ODHAD_VYN,převzato,UZN_PLOCH");
    EXPECT_TRUE(QString::fromLocal8Bit(work.readFile("a.txt")).startsWith("UPDATE pp_vu SET"))
        << "the last statement traced";
    EXPECT_FALSE(check.unsettled());
}

// A statement that fails after the insert leaves nothing: no lot, no log row, nothing for
// the check to find out.
TEST_F(TakeOverCommandTest, AFailedUpdateLeavesNoHalfTakenLot) {
    database.execute(QStringLiteral("revoke select, insert, update, delete on %1.prihpre from "
                                    "'%1'@'%'")
                         .arg(database.name()));
    EXPECT_THROW(run(), db::DatabaseError);
    EXPECT_EQ(registerRows(), "7:25-100-00007:10.00:60.00");
    EXPECT_EQ(loggedFields(), "");
    EXPECT_FALSE(check.unsettled());
}

// The answer to the COMMIT is lost after the server committed: the check finds the lot
// there at once, or, while the server cannot be reached, at the next try, which then adds
// nothing.
TEST_F(TakeOverCommandTest, AnAnswerLostAtTheCommitIsFoundOutAndNeverTakesTheLotTwice) {
    const struct {
        const char* what;
        bool serverAwayAfterTheLoss;
    } cases[] = {{"server answers", false}, {"server away", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database.execute("delete from pp_vu where PARTIECELA = '" + code + "'");
        connection.setStateListener([&](State now) {
            if (c.serverAwayAfterTheLoss && now == State::Away)
                proxy.refuse();
        });
        proxy.loseAnswerTo("; COMMIT");
        std::optional<TakeOverResult> result;
        try {
            result = run();
        } catch (const db::ConnectionLost& lost) {
            EXPECT_TRUE(c.serverAwayAfterTheLoss) << lost.message().toStdString();
            EXPECT_TRUE(lost.message().endsWith(
                "Server nepotvrdil převzetí partie " + code +
                ", takže není jisté, zda převzata byla. Program to zjistí při příštím "
                "\u201EPřevzít\u201C, až server odpoví."))
                << lost.message().toStdString();
            ASSERT_TRUE(check.unsettled());
            EXPECT_EQ(check.unsettled()->lotCode, code);
        }
        EXPECT_TRUE(proxy.answerLost());
        connection.setStateListener({});
        proxy.pass();
        if (!result)
            result = run([](const EarlierTakeOver&) { ADD_FAILURE() << "told as the result"; });
        EXPECT_EQ(result->outcome, c.serverAwayAfterTheLoss ? TakeOverOutcome::TakenBefore
                                                            : TakeOverOutcome::TakenAnswerLost);
        EXPECT_EQ(result->lotCode, code);
        EXPECT_EQ(registerRows(), taken) << "taken over exactly once";
        EXPECT_FALSE(check.unsettled());
    }
}

// An earlier take-over of another lot, whose outcome was unknown, is settled and told
// before this one adds anything.
TEST_F(TakeOverCommandTest, AnEarlierUnknownOutcomeIsToldBeforeTheLotIsTaken) {
    check.sent({999, "2025", "25-999-99999"});
    check.answerLost();
    QStringList told;
    const TakeOverResult result = run([&](const EarlierTakeOver& earlier) {
        told << earlier.lotCode + (earlier.taken ? " taken" : " not taken") + " with " +
                    database.value("select count(*) from pp_vu");
    });
    EXPECT_EQ(told, QStringList{"25-999-99999 not taken with 1"});
    EXPECT_EQ(result.outcome, TakeOverOutcome::Taken);
    EXPECT_EQ(registerRows(), taken);
}

} // namespace
