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
