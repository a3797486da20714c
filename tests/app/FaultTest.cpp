#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/CellEditorStrip.h>
#include <app/CratePanel.h>
#include <crates/TfrmBedny.h>
#include <db/NamedLock.h>
#include <intake/TFpp.h>
#include <widgets/DateEdit.h>
#include <widgets/DigitsEdit.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <thread>

using namespace velmora;

namespace {

// The connection dies between the statements of a position change: nothing of the change
// stays, so the next start shows the sequence as it was.
TEST_F(FormFixture, AConnectionKilledInsideASaveLeavesTheSequenceWhole) {
    QList<int> ids;
    for (int place = 1; place <= 5; ++place)
        ids << database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    // The last statement of the batch, the edited lot's own update, takes its time.
    database.execute(QStringLiteral("create trigger slow before update on pp_vu for each row "
                                    "set @pause = sleep(if(NEW.id = %1, 3, 0))")
                         .arg(ids[1]));
    start();
    select(1, "PORADI");
    form->findChild<QAction*>("Zmnit1")->trigger();
    QTest::keyClicks(QApplication::focusWidget(), "4");
    const QString session = form->connection().query("select connection_id()").text(0, 0);
    std::thread killer([this, session] {
        db::Connection admin;
        admin.setParams(database.adminParams());
        admin.open();
        admin.execute("do sleep(1); kill " + session);
    });
    editorStrip(*form)->vstButton3->click();
    killer.join();
    EXPECT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(editorStrip(*form)->vstButton3->isVisible()) << "the user sees it was not saved";
    EXPECT_EQ(database.value("select group_concat(PORADI order by id) from pp_vu"), "1,2,3,4,5")
        << "the shift of the other lots went with the lost save";
}

// Workstations take turns with a season's sequence: while another one holds the season's
// lock, a position save and a take-over wait, then refuse and leave the sequence whole.
TEST_F(FormFixture, WhileAnotherWorkstationHoldsTheSeasonLockTheSequenceStays) {
    for (int place = 1; place <= 3; ++place)
        database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    database.execute("insert into pp set den='2025-03-10', PODNIK='123', PARTIE='2512345', "
                     "HMOTNOSTPP=1000");
    db::setSequenceLockWait(1);
    const auto restoreWait = qScopeGuard([] { db::setSequenceLockWait(10); });
    start();
    const auto sequence = [this] {
        return database.value("select group_concat(PARTIECELA order by PORADI) from pp_vu");
    };
    const QString before = sequence();
    const QString lock = database.other().quote("velmora.poradi." + database.name() + ".2025");
    ASSERT_EQ(database.value("select get_lock(" + lock + ", 0)"), "1");

    select(0, "PORADI");
    form->findChild<QAction*>("Zmnit1")->trigger();
    QTest::keyClicks(QApplication::focusWidget(), "3");
    editorStrip(*form)->vstButton3->click();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].startsWith("Pořadí sezóny právě mění jiná pracovní stanice"))
        << boxes.errors[0].toStdString();
    EXPECT_TRUE(editorStrip(*form)->vstButton3->isVisible()) << "the edit stays for another try";

    TFpp list(form->connection(), [] { return QStringLiteral("2025"); });
    list.show();
    list.DateEdit1->setDate(QDate(2025, 3, 1));
    list.DateEdit2->setDate(QDate(2025, 3, 31));
    list.Button2->click();
    ASSERT_EQ(boxes.errors.size(), 2);
    EXPECT_TRUE(boxes.errors[1].startsWith("Pořadí sezóny právě mění jiná pracovní stanice"));
    EXPECT_EQ(sequence(), before);
    EXPECT_EQ(database.count("pp_vu"), 3);

    database.execute("do release_lock(" + lock + ")");
    editorStrip(*form)->vstButton3->click();
    EXPECT_EQ(sequence(), "25-100-00002,25-100-00003,25-100-00001");
    list.Button2->click();
    EXPECT_EQ(list.result(), QDialog::Accepted);
    EXPECT_EQ(database.count("pp_vu"), 4);
    EXPECT_EQ(boxes.errors.size(), 2);
}

// A lot deleted by another workstation while its cell is being edited is never reported
// as saved: the update met no row.
TEST_F(FormFixture, ALotDeletedWhileEditedIsNotReportedAsSaved) {
    for (int place = 1; place <= 3; ++place)
        database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    start();
    select(0, "LINKA1");
    form->findChild<QAction*>("Zmnit1")->trigger();
    QTest::keyClicks(QApplication::focusWidget(), "L7");
    database.execute("delete from pp_vu where PORADI=1");
    editorStrip(*form)->vstButton3->click();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_EQ(boxes.errors[0], "Partie už v registru není (smazala ji jiná pracovní stanice); "
                               "změna nebyla uložena.");
    EXPECT_EQ(shownLots(), (QStringList{"25-100-00002", "25-100-00003"}));

    select(0, "PORADI");
    form->findChild<QAction*>("Zmnit1")->trigger();
    QTest::keyClicks(QApplication::focusWidget(), "3");
    database.execute("delete from pp_vu where PORADI=2");
    editorStrip(*form)->vstButton3->click();
    ASSERT_EQ(boxes.errors.size(), 2);
    EXPECT_TRUE(boxes.errors[1].startsWith("Partie už v registru není"));
    EXPECT_EQ(database.value("select group_concat(PORADI) from pp_vu"), "3")
        << "no lot moved for it";
}

} // namespace
