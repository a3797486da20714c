// A user's command that waits for the server never freezes the windows: they repaint and
// take no other command meanwhile, a wait longer than a moment shows with a way to stop it,
// and whatever ends the wait (a network fallen silent, a server too slow, the user's stop),
// nothing of the program's runs on at the server, the season is free for other
// workstations, the user reads what happened, and what was typed is still there.
#include "support/FormParts.h"
#include "support/PlantFormFixture.h"

#include <db/NamedLock.h>
#include <intake/TFpp.h>
#include <widgets/DateEdit.h>
#include <widgets/WaitForServer.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <ostream>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

enum class Command { CellSave, TakeOver, PpList };
enum class Ending { SilentDrop, PastTimeOut, StopPressed };

struct CommandCase {
    const char* name;
    QByteArray silentAt; // the statement after which the network falls silent
    const char* table;   // a table the command waits for while another session locks it
};

const CommandCase& caseOf(Command command) {
    static const CommandCase cases[] = {
        {"CellSave", "START TRANSACTION", "pp_vu"},
        {"TakeOver", "INSERT into pp_vu", "pp_vu"},
        {"PpList", "sum(HMOTNOSTPP)", "pp"},
    };
    return cases[int(command)];
}

const char* endingName(Ending ending) {
    switch (ending) {
    case Ending::SilentDrop:
        return "SilentDrop";
    case Ending::PastTimeOut:
        return "PastTimeOut";
    case Ending::StopPressed:
        return "StopPressed";
    }
    return "";
}

// What the user reads first, by what ended the wait.
QString firstWords(Ending ending) {
    switch (ending) {
    case Ending::SilentDrop:
        return "Databázový server neodpověděl do 3 s. Příkaz nebyl poslán znovu";
    case Ending::PastTimeOut:
        return "Databázový server příkaz nestihl v časovém limitu a sám ho ukončil; nic nebylo "
               "uloženo.";
    case Ending::StopPressed:
        return "Čekání na odpověď databázového serveru bylo přerušeno a příkaz byl na serveru "
               "ukončen; nic nebylo uloženo.";
    }
    return {};
}

void PrintTo(Command command, std::ostream* out) { *out << caseOf(command).name; }
void PrintTo(Ending ending, std::ostream* out) { *out << endingName(ending); }

QPushButton* visibleStopButton() {
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == "btnPrestatCekat" && widget->isVisible())
            return static_cast<QPushButton*>(widget);
    return nullptr;
}

// Ticks while a command runs: the longest time the window's thread did not answer, and
// what the user does meanwhile (a second command; the stop once the wait shows).
class WindowProbe : public QObject {
public:
    explicit WindowProbe(std::function<void(QPushButton*)> whileWaiting)
        : m_whileWaiting(std::move(whileWaiting)) {
        m_tick.setInterval(10);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_since.restart());
            if (QPushButton* stop = visibleStopButton())
                m_whileWaiting(stop);
        });
    }
    void run(const std::function<void()>& command) {
        m_since.start();
        m_tick.start();
        command();
        m_tick.stop();
        m_longest = std::max(m_longest, m_since.elapsed());
    }
    qint64 longest() const { return m_longest; }

private:
    std::function<void(QPushButton*)> m_whileWaiting;
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

class WindowWait : public PlantFormFixture,
                   public ::testing::WithParamInterface<std::tuple<Command, Ending>> {
protected:
    void SetUp() override {
        PlantFormFixture::SetUp();
        WaitForServer::setShowAfter(300ms);
    }
    void TearDown() override {
        WaitForServer::setShowAfter(2s);
        PlantFormFixture::TearDown();
    }
    Command command() const { return std::get<0>(GetParam()); }
    Ending ending() const { return std::get<1>(GetParam()); }

    void prepare() {
        start();
        if (command() == Command::CellSave) {
            change(0, "LINKA1");
            type("L7");
            return;
        }
        openPpList(command() == Command::TakeOver ? QDate(2025, 3, 31) : QDate());
    }
    // The server made slow: another session holds the table the command needs.
    void holdTable() { own.execute(QString("LOCK TABLES %1 WRITE").arg(caseOf(command()).table)); }
    void act() {
        switch (command()) {
        case Command::CellSave:
            editorStrip(*form)->vstButton3->click();
            break;
        case Command::TakeOver:
            list->Button2->click();
            break;
        case Command::PpList:
            list->DateEdit2->setDate(list->DateEdit2->date() == QDate(2025, 3, 31)
                                         ? QDate(2025, 3, 30)
                                         : QDate(2025, 3, 31));
            break;
        }
    }
    // What the user typed or chose is still there to be sent again.
    void expectKept() {
        if (command() == Command::CellSave) {
            EXPECT_TRUE(editorStrip(*form)->vstButton3->isVisible()) << "the editor stays open";
            EXPECT_EQ(editorStrip(*form)->Edit1->text(), "L7");
        } else {
            EXPECT_TRUE(list->isVisible());
            EXPECT_EQ(list->DateEdit1->date(), QDate(2025, 3, 1));
        }
    }
    void expectDone() {
        switch (command()) {
        case Command::CellSave:
            EXPECT_EQ(own.value("select LINKA1 from pp_vu where PORADI=1"), "L7");
            EXPECT_EQ(own.value("select count(*) from pp_vu_zmeny where sloupec='LINKA1'"), "1");
            break;
        case Command::TakeOver:
            EXPECT_EQ(own.value("select group_concat(PORADI, ':', PARTIECELA order by PORADI) "
                                "from pp_vu"),
                      "1:25-100-00001,2:25-100-00002,3:25-100-00003,4:25-123-12345")
                << "taken over exactly once";
            break;
        case Command::PpList:
            EXPECT_EQ(list->FDQuery1->rowCount(), 1);
            break;
        }
    }
    // What `sql` answers once the server has caught up (a session ended a moment ago may
    // still be listed, with its lock), or after five seconds.
    QString settled(const QString& sql, const QString& expected) {
        for (int tries = 0; tries < 50 && own.value(sql) != expected; ++tries)
            QTest::qWait(100);
        return own.value(sql);
    }
};

TEST_P(WindowWait, TheWindowAnswersAndTheUserKeepsWhatWasTypedWhateverEndsTheWait) {
    prepare();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join(" | ").toStdString();
    if (ending() == Ending::SilentDrop)
        proxy.loseAnswerToSilently(caseOf(command()).silentAt);
    else
        holdTable();
    bool triedAnother = false;
    WindowProbe probe([&](QPushButton* stop) {
        if (!triedAnother) {
            savePicture(*stop->window(),
                        QString("wait-") + caseOf(command()).name + '-' + endingName(ending()));
            // A second command while the first waits: refused, not queued.
            triedAnother = true;
            QTest::keyClick(registerGrid(*form), Qt::Key_Delete, Qt::ControlModifier);
        }
        if (ending() == Ending::StopPressed && stop->isEnabled())
            QTest::mouseClick(stop, Qt::LeftButton);
    });
    probe.run([&] { act(); });
    std::cout << "longest pause of the window: " << probe.longest() << " ms\n";
    if (ending() != Ending::SilentDrop)
        own.execute("UNLOCK TABLES");

    EXPECT_LT(probe.longest(), 1000) << "the window answered while it waited";
    EXPECT_TRUE(triedAnother) << "the wait showed";
    EXPECT_TRUE(boxes.questions.isEmpty()) << "the second command never ran";
    ASSERT_EQ(boxes.errors.size(), 1) << boxes.errors.join(" | ").toStdString();
    EXPECT_TRUE(boxes.errors[0].startsWith(firstWords(ending()))) << boxes.errors[0].toStdString();
    // The program's own session sleeps; nothing else of its login may be left.
    EXPECT_EQ(settled("select count(*) from information_schema.PROCESSLIST where USER = '" +
                          own.name() + "' and COMMAND <> 'Sleep'",
                      "0"),
              "0")
        << "nothing of ours runs on at the server";
    EXPECT_EQ(
        settled("select IS_FREE_LOCK('" + db::sequenceLockName(own.name(), "2025") + "')", "1"),
        "1")
        << "the season is free for other workstations";
    expectKept();

    // The user sends it again once the server is well.
    proxy.pass();
    boxes.errors.clear();
    act();
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join(" | ").toStdString();
    expectDone();
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Command, Ending>>& info) {
    return std::string(caseOf(std::get<0>(info.param)).name) + '_' +
           endingName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WindowWait,
    ::testing::Combine(::testing::Values(Command::CellSave, Command::TakeOver, Command::PpList),
                       ::testing::Values(Ending::SilentDrop, Ending::PastTimeOut,
                                         Ending::StopPressed)),
    caseName);

} // namespace
