/*
 * Starts the main window against a test database and checks what the start leaves behind: one
 * history row naming the workstation and module, the season's lots in their stored order, the
 * change timer at ten seconds, and the menus in order. Tests prepare the settings or the database,
 * call start(), and then read the window and boxes.errors, which holds the texts of the error
 * boxes so they can be counted. Outage tests check that a missing server or a refused login is
 * told once, that later commands stay quiet and that the window still closes. The last tests check
 * that the crate sheet and the lookup dialog are made only when first asked for, and that the
 * application sets no display name.
 */
#include "support/ChangeDetection.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <app/CratePanel.h>
#include <crates/TfrmBedny.h>
#include <functional>
#include <intake/TFpp.h>
#include <lookup/TFhledat.h>

using namespace velmora;

namespace {

using Startup = FormFixture;

TEST_F(Startup, WritesOneHistoryRowAndShowsTheStoredOrderOfTheSeason) {
    // The workstation number written here is the value the history row must carry in its pc
    // column.
    work.writeSettings(database.params(), "PC12");
    // The 2025 lots are added in reverse, and the 2026 lot belongs to another season, so the list
    // proves both the season filter and the sort by the stored order.
    database.addLot(2025, 2, "25-100-00002");
    database.addLot(2025, 1, "25-100-00001");
    database.addLot(2026, 1, "26-100-00001");
    start();
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    // One concat over the whole table checks the row count and both columns at once, so "1 PC12
    // Velmora" means exactly one row with that workstation and module.
    EXPECT_EQ(database.value("select concat(count(*), ' ', min(pc), ' ', min(modul)) from "
                             "historiem"),
              "1 PC12 Velmora");
    EXPECT_EQ(shownLots(), (QStringList{"25-100-00001", "25-100-00002"}));
    EXPECT_EQ(form->windowTitle(), "  Velmora");
    EXPECT_EQ(form->listState().setridSQL1, "order by PORADI");
    EXPECT_EQ(form->listState().JakySLO, "velmora");
    // The change timer runs from the start and polls every 10000 ms.
    EXPECT_TRUE(changeTimer(*form)->isActive());
    EXPECT_EQ(changeTimer(*form)->interval(), 10000);
}

TEST_F(Startup, EmptyWorkstationNumberIsStoredEmpty) {
    // An empty workstation number is written to the settings.
    work.writeSettings(database.params(), "");
    start();
    // In MySQL, concat with a NULL argument yields NULL, so "[]" proves the column holds an empty
    // string rather than NULL.
    EXPECT_EQ(database.value("select concat('[', pc, ']') from historiem"), "[]");
}

// Nothing answers at the address (yet): one outage from the start to the register, which
// the window waits out as any other.
TEST_F(Startup, NoServerAtTheAddressIsOneOutageFromTheStartOn) {
    db::ConnectionParams params = database.params();
    params.port = "1"; // nothing listens there
    work.writeSettings(params);
    start();
    // The error must name the unreachable address, port 1 included.
    ASSERT_EQ(boxes.errors.size(), 1) << boxes.errors.join("\n").toStdString();
    EXPECT_TRUE(boxes.errors[0].contains("Can't connect")) << boxes.errors[0].toStdString();
    EXPECT_TRUE(boxes.errors[0].contains("127.0.0.1:1")) << boxes.errors[0].toStdString();
    // No rows are loaded during the outage.
    EXPECT_EQ(registerGrid(*form)->model()->rowCount(), 0);
    EXPECT_TRUE(connectionNotice(*form)->isVisible());
    EXPECT_TRUE(changeTimer(*form)->isActive()) << "it keeps trying";
    // No history row is written because the start never finished.
    EXPECT_EQ(database.count("historiem"), 0);
    // Later commands of the same outage end quietly, and the window still closes.
    seasonSelector(*form)->setValue(2026);
    EXPECT_EQ(boxes.errors.size(), 1);
    // Opravdu1 is the item of the Konec menu, and it must close the window even while offline.
    trigger(*form, "Opravdu1");
    EXPECT_FALSE(form->isVisible());
}

// A login the server refuses at the start is told once; nothing retries it by itself (a
// server may lock the login out), and the user's next command tries again.
TEST_F(Startup, ALoginRefusedAtTheStartIsToldOnceAndTriedAgainByTheUsersNextCommand) {
    database.addLot(2025, 1, "25-100-00001");
    // The test database's own login has its password changed, so the server refuses the start's
    // login.
    const QString login = QStringLiteral("'%1'@'%'").arg(database.name());
    database.execute("alter user " + login + " identified by 'zmeneno'");
    start();
    ASSERT_EQ(boxes.errors.size(), 1) << boxes.errors.join("\n").toStdString();
    EXPECT_TRUE(boxes.errors[0].startsWith("Databázový server odmítl přihlášení"))
        << boxes.errors[0].toStdString();
    EXPECT_EQ(connectionNotice(*form)->text(), "server odmítl přihlášení – obraťte se na správce");
    EXPECT_TRUE(connectionNotice(*form)->isVisible());
    // The timer is stopped so nothing repeats the refused login by itself.
    EXPECT_FALSE(changeTimer(*form)->isActive());

    database.execute("alter user " + login + " identified by '" + database.params().password +
                     "'"); // the administrator mends it
    // Switching the season away and back is a user command, so it logs in again and reloads the
    // 2025 lots.
    seasonSelector(*form)->setValue(2026);
    seasonSelector(*form)->setValue(2025);
    EXPECT_EQ(boxes.errors.size(), 1) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(shownLots(), QStringList{"25-100-00001"});
    EXPECT_FALSE(connectionNotice(*form)->isVisible());
    // The history row skipped at the refused start is written by the next timer tick, which
    // detectChanges runs here.
    detectChanges(*form); // the next tick finishes the start
    EXPECT_EQ(database.count("historiem"), 1);
}

TEST_F(Startup, DefaultPortOutsideTheTcpRangeIsReportedNotDialledElsewhere) {
    // The settings are written by hand because 88742 is above 65535, the highest TCP port, and no
    // port field could hold it.
    work.writeSettings(QByteArray("[LogON]\r\nIP=127.0.0.1\r\nSQLport=88742\r\nUser=root\r\n"
                                  "Password=\r\nDatabase=") +
                       database.name().toUtf8() + "\r\n");
    start();
    // Only the first of the two boxes is checked; it must name the bad port and the allowed range.
    ASSERT_EQ(boxes.errors.size(), 2);
    EXPECT_TRUE(boxes.errors[0].contains("88742"));
    EXPECT_TRUE(boxes.errors[0].contains("od 0 do 65535"));
    EXPECT_EQ(database.count("historiem"), 0);
}

TEST_F(Startup, FailingHistoryInsertIsReportedAndTheRegisterStillWorks) {
    // With the table gone, the history insert fails, but the register must load anyway.
    database.execute("drop table historiem");
    database.addLot(2025, 1, "25-100-00001");
    start();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("historiem")) << boxes.errors[0].toStdString();
    EXPECT_EQ(shownLots(), QStringList{"25-100-00001"});
}

TEST_F(Startup, MenusHoldTheirItemsInOrder) {
    start();
    // Turns a menu into its captions, with "-" for each separator, so a whole menu compares as one
    // list.
    const auto captions = [](const QMenu* menu) {
        QStringList list;
        for (const QAction* action : menu->actions())
            list << (action->isSeparator() ? "-" : action->text());
        return list;
    };
    QStringList top;
    for (const QAction* action : form->menuBar()->actions())
        top << action->text();
    EXPECT_EQ(top, (QStringList{"Hlavní nabídka", "Servis", "Konec"}));
    EXPECT_EQ(captions(form->menuBar()->actions()[0]->menu()), QStringList{"Přidat"});
    EXPECT_EQ(captions(form->menuBar()->actions()[1]->menu()),
              (QStringList{"Smazat nastavení sloupců", "Uložit nastavení sloupců", "-",
                           "Export do CSV…", "Export do Excelu…", "Tisk sezóny…", "Přehled sezóny",
                           "-", "Kontrola nové verze"}));
    EXPECT_EQ(captions(form->menuBar()->actions()[2]->menu()), QStringList{"Opravdu"});
    EXPECT_EQ(
        captions(gridMenu(*form)),
        (QStringList{"Změnit", "-", "Setřídit podle sloupce", "Setřídit sestupně", "-",
                     "Vyhledat ve sloupci", "-", "Filtr", "zobrazit filtr", "smazat celý filtr",
                     "smazat poslední", "-", "Export do CSV…", "Export do Excelu…", "-", "Sloupce",
                     "-", "Historie změn…", "Historie dne…"}));
    // Item 7 of the grid menu is "Filtr", whose submenu holds the comparison operators.
    EXPECT_EQ(captions(gridMenu(*form)->actions()[7]->menu()),
              (QStringList{"=", "<>", ">", ">=", "<", "<="}));
    // Tests trigger actions by these object names, so each one must exist on the form.
    for (const char* name :
         {"Zmnit1", "Setditpodlesloupce1", "Setditsestupn1", "Vyhledatvesloupci1", "Nf1", "Nf6",
          "zobrazitfiltr1", "smazatcelfiltr1", "smazatposledn1", "ExportdoExcelu1",
          "ExportdoExcelu2", "Kontrolanovverze1", "Opravdu1"})
        EXPECT_NE(form->findChild<QAction*>(name), nullptr) << name;
}

TEST_F(Startup, CloseBoxEndsTheProgram) {
    start();
    // close() returns true only when the window accepted the close.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

// What the modal dialog of the given type shows when `action` opens it; the dialog (or
// whatever else is modal) is closed, so that a missing dialog fails instead of hanging.
template <typename Dialog> QString titleOfModal(const std::function<void()>& action) {
    QString title;
    // A zero-delay timer runs once the modal dialog's own event loop spins, so it finds the dialog
    // while action() is still blocked inside it; closing the dialog lets action() return.
    QTimer::singleShot(0, [&title] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<Dialog*>(modal))
            title = dialog->windowTitle();
        if (modal)
            modal->close();
    });
    action();
    return title;
}

TEST_F(Startup, TheMainWindowAloneMakesTheCrateSheetAndTheLookupWhenFirstAskedFor) {
    database.addLot(2025, 1, "25-100-00001");
    // Counts the top-level crate sheets, so the test sees whether one is made and when.
    const auto sheets = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += qobject_cast<TfrmBedny*>(window) != nullptr;
        return count;
    };
    const int sheetsBefore = sheets();
    // Builds the windows the way the program does at launch, not through the fixture.
    const ProgramWindows windows = createMainWindow(); // as the program starts
    TForm1& main = *windows.form1;
    main.show();
    EXPECT_EQ(main.findChild<TFhledat*>(), nullptr) << "no lookup dialog at the start";
    EXPECT_EQ(sheets(), sheetsBefore) << "no crate sheet at the start";

    // Button2 of the crate panel opens the crate sheet modally, which makes the first sheet.
    EXPECT_EQ(titleOfModal<TfrmBedny>([&] { cratePanel(main)->Button2->click(); }),
              "Evidence beden (Dadure)");
    // The PP list, opened first, makes the dialog; the register searches with it too.
    database.execute("insert into pp set den=curdate(), PODNIK='123', PARTIE='2512345', "
                     "HMOTNOSTPP=1000, NAZEVPODNI='ZD Hulín'");
    // The outer timer finds the modal PP list opened by Pidat1 and opens a search from inside it,
    // so the lookup dialog is first made by the PP list.
    QString ppSearch;
    QTimer::singleShot(0, [&ppSearch] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* list = qobject_cast<TFpp*>(modal))
            ppSearch = titleOfModal<TFhledat>([list] { trigger(*list, "Vyhledatvesloupci1"); });
        if (modal)
            modal->close();
    });
    trigger(main, "Pidat1");
    EXPECT_TRUE(ppSearch.startsWith("    vyhledat v ")) << ppSearch.toStdString();
    // Two searches from the main window must reuse the dialog the PP list made.
    for (int search = 0; search < 2; ++search)
        EXPECT_TRUE(titleOfModal<TFhledat>([&] {
                        trigger(main, "Vyhledatvesloupci1");
                    }).startsWith("    vyhledat v "));
    EXPECT_EQ(main.findChildren<TFhledat*>().size(), 1) << "one dialog, kept for the next search";
    // Opening the crate sheet made exactly one sheet.
    EXPECT_EQ(sheets(), sheetsBefore + 1);
}

// Qt appends an application display name to every window title on X11 and Windows
// ("Evidence beden (Dadure) — Velmora"); the program sets none, so the display name
// follows the application name and the titles stay as designed.
TEST(Application, SetsNoDisplayNameThatWouldEndEveryWindowTitle) {
    // The name is saved so it can be restored for the tests that run after this one.
    const QString name = QCoreApplication::applicationName();
    velmora::setUpApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), "Velmora");
    // With no display name set, Qt derives the display name from the application name, so changing
    // the name changes the display name as well.
    QCoreApplication::setApplicationName("jiný název");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "jiný název");
    QCoreApplication::setApplicationName(name);
}

} // namespace
