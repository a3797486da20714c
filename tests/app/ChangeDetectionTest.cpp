// Change detection behind a plant's network: the window never waits for it, the window's
// own connection is left to the user's commands, and the crate panel reads nothing while
// the server is away.
#include "support/ChangeDetection.h"
#include "support/FaultProxy.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/CratePanel.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <functional>
#include <iostream>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// The longest time the window's thread did not run its events: a timer that should tick
// every 20 ms notes each gap between its ticks.
class PauseProbe {
public:
    PauseProbe() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = qMax(m_longest, m_since.restart()); });
        m_since.start();
        m_timer.start();
    }
    qint64 longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

class BehindProxy : public FormFixture {
protected:
    void SetUp() override {
        // Short waits for the window's connection; the watcher has its own.
        db::Connection::setDefaultTimeouts(2s, 3s);
        db::ConnectionParams params = database.params();
        params.port = proxy.port();
        work.writeSettings(params);
        for (int place = 1; place <= 3; ++place)
            database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
        database.addCrate(11, "25-100-00001-01", "100");
        database.addCrate(12, "25-100-00002-01", "200");
    }
    void TearDown() override {
        sheet.reset();
        form.reset();
        db::Connection::setDefaultTimeouts(10s, 60s);
    }
    // Lets the crate panel's reload, which waits for the register to come to rest, run.
    void settle() {
        QTest::qWait(0);
        QApplication::processEvents();
    }
    int listedCrates() { return cratePanel(*form)->FDQuery1b->rowCount(); }
    QLabel* crateNotice() { return partOf<QLabel>(*form, "lblBezServeru"); }

    FaultProxy proxy{TestDatabase::port()};
};

TEST_F(BehindProxy, TheWindowAnswersWhileChangeDetectionMeetsAFault) {
    const struct {
        const char* what;
        std::function<void(FaultProxy&)> strike;
    } faults[] = {
        {"a silent network", [](FaultProxy& network) { network.goSilent(); }},
        {"connections refused", [](FaultProxy& network) { network.refuse(); }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        proxy.pass();
        start();
        detectChanges(*form); // the watcher has a session for the fault to strike
        settle();
        const PauseProbe probe;
        fault.strike(proxy);
        for (int tick = 0; tick < 3; ++tick)
            detectChanges(*form);
        std::cout << "the window's longest pause during change detection with " << fault.what
                  << ": " << probe.longest() << " ms\n";
        // Waiting for the server on the window's thread would pause it for seconds.
        EXPECT_LT(probe.longest(), 1000);
        EXPECT_TRUE(connectionNotice(*form)->isVisible()) << "the fault was met";
        EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join(" | ").toStdString();
        EXPECT_EQ(form->connection().state(), db::Connection::State::Online)
            << "the window's connection was not tried";
        sheet.reset();
        form.reset();
    }
}

TEST_F(BehindProxy, ChangesOfAnotherWorkstationAreFoundWithoutTheWindowsConnection) {
    start();
    const quint64 session = form->connection().generation();
    // The window's session ends unnoticed: change detection does not need it.
    database.execute("kill " + form->connection().query("select connection_id()").text(0, 0));
    QTest::qWait(1100); // the table's time of change has a resolution of a second
    database.execute("update pp_vu set LINKA2='X' where PORADI=2");
    detectChanges(*form);
    EXPECT_TRUE(changeNotice(*form)->isVisible());
    EXPECT_EQ(form->connection().generation(), session) << "no new session of the window's";
    EXPECT_EQ(form->connection().state(), db::Connection::State::Online);
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join(" | ").toStdString();
}

TEST_F(BehindProxy, TheCratePanelReadsNothingWhileTheServerIsAway) {
    start();
    settle();
    ASSERT_EQ(listedCrates(), 1);
    EXPECT_FALSE(crateNotice()->isVisible());

    // The window's connection meets the outage (the panel's own read, told once).
    proxy.refuse();
    cratePanel(*form)->CheckBox1->toggle();
    settle();
    ASSERT_EQ(form->connection().state(), db::Connection::State::Away);
    ASSERT_EQ(boxes.errors.size(), 1) << boxes.errors.join(" | ").toStdString();

    // A network that accepts connections and says nothing: every read would wait out the
    // connection's time-out. Change detection rests, so only the panel could connect.
    proxy.goSilent();
    changeTimer(*form)->stop();
    const int connections = proxy.accepted();
    for (int row : {1, 2, 0}) {
        registerRows(*form)->setCurrentRow(row);
        settle();
    }
    cratePanel(*form)->CheckBox1->toggle();
    settle();
    EXPECT_EQ(proxy.accepted(), connections) << "the panel sent nothing";
    EXPECT_EQ(listedCrates(), 0);
    const QString zero = QLocale().toString(0.0, 'f', 1);
    EXPECT_EQ(cratePanel(*form)->sumZustatek->text(), zero);
    EXPECT_EQ(cratePanel(*form)->sumPuvzusta->text(), zero);
    EXPECT_TRUE(crateNotice()->isVisible());
    EXPECT_TRUE(accessibleName(crateNotice()).contains("nezobrazují"))
        << accessibleName(crateNotice()).toStdString();
    EXPECT_EQ(boxes.errors.size(), 1);
    savePicture(*form, "crates-server-away");

    // The server answers again: change detection brings the register back, and the
    // panel reads the lot's crates.
    proxy.pass();
    changeTimer(*form)->start();
    detectChanges(*form);
    settle();
    EXPECT_EQ(form->connection().state(), db::Connection::State::Online);
    EXPECT_EQ(registerRows(*form)->currentRow(), 0);
    EXPECT_EQ(listedCrates(), 1);
    EXPECT_FALSE(crateNotice()->isVisible());
    EXPECT_EQ(boxes.errors.size(), 1) << boxes.errors.join(" | ").toStdString();
}

} // namespace
