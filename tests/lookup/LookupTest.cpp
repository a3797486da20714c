#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/CratePanel.h>
#include <filter/ListCommands.h>
#include <lookup/TFhledat.h>

#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace velmora;

namespace {

class Lookup : public FormFixture {
protected:
    const CzechLocale czech;
    void SetUp() override {
        FormFixture::SetUp();
        const char* growers[] = {"ZD Žichlínek", "AGRO Hulín", "Statek Čejč", "ZD Žichlínek",
                                 "Rolnické družstvo Přerov"};
        for (int place = 1; place <= 5; ++place)
            ids << database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place),
                                   QStringLiteral("NAZEVPODNI='%1'").arg(growers[place - 1]));
        database.execute("alter table pp_vu modify NAZEVPODNI varchar(100) null");
        ids << database.addLot(2025, 6, "25-100-00006", "NAZEVPODNI=NULL");
        database.addLot(2026, 1, "26-100-00001", "NAZEVPODNI='ZD Žichlínek'");
        start();
        select(0, "NAZEVPODNI");
    }

    QStringList listed() {
        QStringList values;
        for (int row = 0; row < lookup->FDQuery2->rowCount(); ++row)
            values << lookup->DBGrid1->model()->index(row, 0).data().toString();
        return values;
    }
    // Opens the search and, inside the dialog's own loop, runs `inside`.
    void search(const std::function<void()>& inside) {
        QTimer::singleShot(0, [&] {
            inside();
            if (lookup->isVisible())
                lookup->close();
        });
        trigger(*form, "Vyhledatvesloupci1");
    }
    void type(const char* phrase) {
        lookup->Edit1->setFocus();
        typeText(lookup->Edit1, QString::fromUtf8(phrase));
    }
    int currentId() { return int(registerRows(*form)->current("id").integer()); }
    // Waits until the list is read again after the pause in typing: a condition, not a
    // fixed time, so a slow machine (the sanitizer build) waits as long as it needs.
    bool readAgain() {
        QSignalSpy read(lookup->FDQuery2, &DataSet::opened);
        return read.wait(5000);
    }

    QList<int> ids;
};

TEST_F(Lookup, OpensOnTheWindowsRowsWithItsWhereClause) {
    search([&] {
        EXPECT_EQ(lookup->windowTitle(), "    vyhledat v NAZEVPODNI");
        EXPECT_EQ(lookup->size(), QSize(1040, 684));
        EXPECT_FALSE(lookup->Button3->isEnabled());
        EXPECT_EQ(lookup->FDQuery2->text(), "select id, NAZEVPODNI as nazev from pp_vu  where "
                                            "ROKS = 2025 order by NAZEVPODNI");
        EXPECT_EQ(listed(), (QStringList{"", "AGRO Hulín", "Rolnické družstvo Přerov",
                                         "Statek Čejč", "ZD Žichlínek", "ZD Žichlínek"}));
        EXPECT_EQ(lookup->focusWidget(), lookup->Edit1);
        EXPECT_EQ(unnamedControls(*lookup), QStringList{});
    });
    EXPECT_EQ(boxes.informations, QStringList{" where ROKS = 2025"}) << "at every opening";
    EXPECT_EQ(currentId(), ids[0]) << "the close box leaves the register where it was";
}

TEST_F(Lookup, NarrowsOnceAfterTypingStopsByCzechCaseRules) {
    const struct {
        const char* phrase;
        QStringList values;
    } cases[] = {
        {"žichl", {"ZD Žichlínek", "ZD Žichlínek"}},
        {"ČEJ", {"Statek Čejč"}},
        {"družstvo př", {"Rolnické družstvo Přerov"}},
        {"cejc", {}},
        {"",
         {"", "AGRO Hulín", "Rolnické družstvo Přerov", "Statek Čejč", "ZD Žichlínek",
          "ZD Žichlínek"}},
    };
    search([&] {
        QSignalSpy refreshes(lookup->FDQuery2, &DataSet::opened);
        for (const auto& c : cases) {
            lookup->Edit1->clear();
            type(c.phrase);
            if (!*c.phrase)
                QTest::keyClick(lookup->Edit1, Qt::Key_Backspace);
            refreshes.clear();
            QTest::qWait(300);
            EXPECT_EQ(refreshes.count(), 0) << "nothing is read while the user may type on";
            if (refreshes.isEmpty())
                refreshes.wait(5000);
            QTest::qWait(0);
            EXPECT_EQ(refreshes.count(), 1) << c.phrase;
            EXPECT_EQ(listed(), c.values) << c.phrase;
        }
        type("žichlínek");
        ASSERT_TRUE(readAgain());
        savePicture(*lookup, "lookup-narrowed");
    });
}

// The user types what the list shows: dates as dd.mm.yyyy, decimals with a comma.
TEST_F(Lookup, NarrowsOnTheTextTheListShows) {
    database.execute("update pp_vu set DAT_VU='2025-09-03', MNOZVU=12.5 where PORADI=1");
    database.execute("update pp_vu set DAT_VU='2025-10-09', MNOZVU=1250 where PORADI=2");
    form->udelejSQL();
    const struct {
        const char* field;
        const char* phrase;
        QStringList values;
    } cases[] = {
        {"DAT_VU", "09.2025", {"03.09.2025"}},
        {"DAT_VU", "2025-10", {}},
        {"DAT_VU", "10.2025", {"09.10.2025"}},
        {"MNOZVU", "12,5", {"12,5"}},
        {"MNOZVU", "12.5", {}},
        {"MNOZVU", "125", {"1250"}},
    };
    for (const auto& c : cases) {
        select(0, c.field);
        search([&] {
            type(c.phrase);
            ASSERT_TRUE(readAgain());
            EXPECT_EQ(listed(), c.values) << c.field << " " << c.phrase;
        });
    }
}

TEST_F(Lookup, TextChangedWithoutKeysNarrowsToo) {
    search([&] {
        QApplication::clipboard()->setText("Čejč");
        lookup->Edit1->paste(); // as the field's own menu or a middle click pastes
        ASSERT_TRUE(readAgain());
        EXPECT_EQ(listed(), QStringList{"Statek Čejč"});
        lookup->Edit1->selectAll();
        lookup->Edit1->del(); // "Delete" of the field's menu
        ASSERT_TRUE(readAgain());
        EXPECT_EQ(listed().size(), 6);
    });
}

TEST_F(Lookup, AFailedListIsToldOnceAndNotReadAgainWhileTyping) {
    lookup->Tag = 12; // the PP list's table has no such column
    lookup->sloup = "PORADI";
    lookup->vyhl = " where den>='2025-01-01'";
    QTimer::singleShot(0, [&] {
        type("a");
        QTest::qWait(650); // past the pause: nothing may be read
        type("b");
        QTest::qWait(650);
        lookup->Button2->click();
    });
    lookup->exec();
    EXPECT_EQ(boxes.errors.size(), 1) << boxes.errors.join(" | ").toStdString();
}

TEST_F(Lookup, IsAFixedFrameAboveTheMainWindow) {
    EXPECT_EQ(lookup->parentWidget(), form.get());
    EXPECT_EQ(lookup->minimumSize(), lookup->maximumSize());
    search([&] {
        // Centred on its caller, up to the frame the window system adds.
        EXPECT_LT((lookup->geometry().center() - form->geometry().center()).manhattanLength(), 40);
    });
}

TEST_F(Lookup, PrevzitAndDoubleClickMoveToExactlyThatRow) {
    search([&] {
        type("žichl");
        ASSERT_TRUE(readAgain());
        lookup->FDQuery2->setCurrentRow(1); // the second of two equal values
        lookup->Button1->click();
    });
    EXPECT_EQ(currentId(), ids[3]);

    search([&] {
        type("hulín");
        ASSERT_TRUE(readAgain());
        const QModelIndex row = lookup->DBGrid1->model()->index(0, 0);
        const QPoint at = lookup->DBGrid1->visualRect(row).center();
        QTest::mousePress(lookup->DBGrid1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(lookup->DBGrid1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(lookup->DBGrid1->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(currentId(), ids[1]);
    EXPECT_EQ(cratePanel(*form)->FDQuery1b->isOpen() || cratePanel(*form)->reloadPending(), true);

    search([&] { lookup->Button2->click(); });
    EXPECT_EQ(currentId(), ids[1]) << "zpět leaves the row";
    EXPECT_EQ(lookup->vyhl, "");
}

TEST_F(Lookup, AFilteredWindowOffersOnlyItsRows) {
    select(0, "NAZEVPODNI"); // ZD Žichlínek
    trigger(*form, "Nf1");
    select(0, "PARTIECELA");
    search([&] {
        EXPECT_EQ(listed(), (QStringList{"25-100-00001", "25-100-00004"}));
        lookup->FDQuery2->setCurrentRow(1);
        lookup->Button1->click();
    });
    EXPECT_EQ(currentId(), ids[3]);
    EXPECT_EQ(boxes.informations.last(), " where ROKS = 2025 and NAZEVPODNI = 'ZD Žichlínek'");
}

TEST_F(Lookup, ARefusedColumnHandsBackNothing) {
    lookup->Tag = 12; // the PP list's table has no such column
    lookup->sloup = "PORADI";
    lookup->vyhl = " where den>='2025-01-01'";
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(lookup->FDQuery2->rowCount(), 0);
        lookup->Button1->click();
    });
    lookup->exec();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("PORADI")) << boxes.errors[0].toStdString();
    EXPECT_EQ(lookup->vyhl, "");
}

} // namespace
