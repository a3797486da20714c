#include "support/FormFixture.h"

#include <app/CellEditorStrip.h>
#include <app/CratePanel.h>
#include <crates/TfrmBedny.h>
#include <widgets/DigitsEdit.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <thread>

using namespace velmora;

namespace {

// The connection is lost in the middle of a session (server stopped, network gone):
// every command tells the user once, nothing crashes, nothing typed is lost.
TEST_F(FormFixture, ALostConnectionGivesOneReportPerCommandAndKeepsTheEdit) {
    for (int place = 1; place <= 3; ++place)
        database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place));
    start();
    select(0, "LINKA1");
    form->findChild<QAction*>("Zmnit1")->trigger();
    QTest::keyClicks(QApplication::focusWidget(), "L7");
    database.execute("kill " + form->FDConnection1.query("select connection_id()").text(0, 0));

    form->editor->vstButton3->click();
    EXPECT_EQ(boxes.errors.size(), 1) << "the save";
    EXPECT_TRUE(form->editor->vstButton3->isVisible()) << "the edit stays open";
    EXPECT_EQ(form->editor->Edit1->text(), "L7") << "with what was typed";

    const struct {
        const char* what;
        std::function<void()> command;
    } commands[] = {
        {"crate panel", [&] { form->cratePanel->CheckBox1->toggle(); }},
        {"filter", [&] { form->findChild<QAction*>("Nf1")->trigger(); }},
        {"sort", [&] { form->findChild<QAction*>("Setditpodlesloupce1")->trigger(); }},
        {"refresh", [&] { form->Button1->click(); }},
        {"season", [&] { form->RxSpinEditROKS->setValue(2026); }},
        {"crate write",
         [&] {
             sheet->edDIL[1]->setText("1");
             sheet->edCISLO[1]->setText("5");
             boxes.answers = {true};
             sheet->btnZapsat->click();
         }},
    };
    for (const auto& c : commands) {
        boxes.errors.clear();
        c.command();
        EXPECT_EQ(boxes.errors.size(), 1)
            << c.what << ": " << boxes.errors.join(" | ").toStdString();
    }
    EXPECT_EQ(database.value("select LINKA1 from pp_vu where PORADI=1"), "")
        << "nothing half-written";
    EXPECT_TRUE(form->close()) << "and the program can still be closed";
}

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
    const QString session = form->FDConnection1.query("select connection_id()").text(0, 0);
    std::thread killer([this, session] {
        db::Connection admin;
        admin.setParams(database.params());
        admin.open();
        admin.execute("do sleep(1); kill " + session);
    });
    form->editor->vstButton3->click();
    killer.join();
    EXPECT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(form->editor->vstButton3->isVisible()) << "the user sees it was not saved";
    EXPECT_EQ(database.value("select group_concat(PORADI order by id) from pp_vu"), "1,2,3,4,5")
        << "the shift of the other lots went with the lost save";
}

} // namespace
