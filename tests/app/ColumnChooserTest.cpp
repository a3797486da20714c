#include "support/FileSizeLimit.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"
#include "support/QtPrinters.h"

#include <intake/TFpp.h>
#include <widgets/ColumnChooser.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace velmora;

namespace {

// What the user does with the register's column titles, and the layout file that
// "Uložit nastavení sloupců" then writes, compared with files written by hand.
class ColumnChooserTest : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        database.addLot(2025, 1, "25-100-00001");
    }
    void writeLayout(const QByteArray& rows) {
        QFile file(work.filePath("velmora.slo"));
        file.open(QIODevice::WriteOnly);
        file.write(rows);
    }

public: // what the table of user actions below calls
    QHeaderView* titles() const { return registerGrid(*form)->horizontalHeader(); }
    // The menu as a right-click on the first title opens it.
    QMenu* openMenu() const {
        const QPoint at(titles()->sectionViewportPosition(titles()->logicalIndex(0)) + 5, 5);
        emit titles()->customContextMenuRequested(at);
        auto* menu = registerGrid(*form)->findChild<QMenu*>("Sloupce");
        EXPECT_TRUE(menu && menu->isVisible());
        return menu;
    }
    QAction* item(const char* name) const {
        QAction* found = openMenu()->findChild<QAction*>(name);
        if (!found)
            throw std::logic_error(std::string("no menu item ") + name);
        return found;
    }
    int logical(const char* field) const {
        const GridColumns arranged = registerGrid(*form)->columns();
        for (int visual = 0; visual < int(arranged.size()); ++visual)
            if (arranged[size_t(visual)].field == field)
                return titles()->logicalIndex(visual);
        return -1;
    }
    QByteArray saved() {
        trigger(*form, "Ulozitnastavenisloupcu1");
        return work.readFile("velmora.slo");
    }
    void restart() {
        form->close();
        form.reset();
        start();
    }
};

const QByteArray head = "# Velmora column layout\n"
                        "# field;width;alignment;title alignment;visible;title\n";
const QByteArray four = "PORADI;40;center;left;1;pořadí\n"
                        "PARTIECELA;90;auto;left;1;\n"
                        "NAZ_DRU;150;auto;left;1;\n"
                        "MNOZCI;60;auto;right;1;čistého kg\n";

TEST_F(ColumnChooserTest, WhatTheUserArrangesIsWhatIsSavedAndLoadedBack) {
    const struct {
        const char* what;
        std::function<void(ColumnChooserTest&)> act;
        QByteArray file;
    } cases[] = {
        {"a title dragged to the front",
         [](ColumnChooserTest& t) { t.titles()->moveSection(3, 0); },
         "MNOZCI;60;auto;right;1;čistého kg\nPORADI;40;center;left;1;pořadí\n"
         "PARTIECELA;90;auto;left;1;\nNAZ_DRU;150;auto;left;1;\n"},
        {"an edge dragged wider",
         [](ColumnChooserTest& t) { t.titles()->resizeSection(t.logical("PARTIECELA"), 130); },
         "PORADI;40;center;left;1;pořadí\nPARTIECELA;130;auto;left;1;\n"
         "NAZ_DRU;150;auto;left;1;\nMNOZCI;60;auto;right;1;čistého kg\n"},
        {"a column hidden from the menu",
         [](ColumnChooserTest& t) { t.item("Sloupec_NAZ_DRU")->trigger(); },
         "PORADI;40;center;left;1;pořadí\nPARTIECELA;90;auto;left;1;\n"
         "NAZ_DRU;150;auto;left;0;\nMNOZCI;60;auto;right;1;čistého kg\n"},
        {"a widened column hidden keeps its width",
         [](ColumnChooserTest& t) {
             t.titles()->resizeSection(t.logical("NAZ_DRU"), 210);
             t.item("Sloupec_NAZ_DRU")->trigger();
         },
         "PORADI;40;center;left;1;pořadí\nPARTIECELA;90;auto;left;1;\n"
         "NAZ_DRU;210;auto;left;0;\nMNOZCI;60;auto;right;1;čistého kg\n"},
        {"a field of the list without a column shown",
         [](ColumnChooserTest& t) { t.item("Sloupec_LINKA1")->trigger(); },
         four + "LINKA1;64;auto;left;1;\n"},
        {"hidden, then shown again where it was",
         [](ColumnChooserTest& t) {
             t.titles()->moveSection(2, 0);
             t.item("Sloupec_NAZ_DRU")->trigger();
             t.item("Sloupec_NAZ_DRU")->trigger();
         },
         "NAZ_DRU;150;auto;left;1;\nPORADI;40;center;left;1;pořadí\n"
         "PARTIECELA;90;auto;left;1;\nMNOZCI;60;auto;right;1;čistého kg\n"},
        {"moved, widened, a field added, then the moved one hidden",
         [](ColumnChooserTest& t) {
             t.titles()->moveSection(0, 3);
             t.titles()->resizeSection(t.logical("MNOZCI"), 75);
             t.item("Sloupec_UKONCENO")->trigger();
             t.item("Sloupec_PORADI")->trigger();
         },
         "PARTIECELA;90;auto;left;1;\nNAZ_DRU;150;auto;left;1;\n"
         "MNOZCI;75;auto;right;1;čistého kg\nPORADI;40;center;left;0;pořadí\n"
         "UKONCENO;64;auto;left;1;\n"},
    };
    for (const auto& c : cases) {
        writeLayout(head + four);
        start();
        c.act(*this);
        const QString expected = QString::fromUtf8(head + c.file);
        EXPECT_EQ(QString::fromUtf8(saved()), expected) << c.what;
        restart(); // the start-up restores exactly that
        EXPECT_EQ(QString::fromUtf8(saved()), expected) << c.what << ", loaded back";
        form.reset();
    }
}

TEST_F(ColumnChooserTest, TheMenuOffersEveryFieldAndKeepsTheLotCodeShown) {
    writeLayout(head + four);
    start();
    QMenu* menu = openMenu();
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions << (action->isSeparator() ? QString("-") : action->text());
    const int fields = int(registerRows(*form)->records().columnCount());
    ASSERT_EQ(captions.size(), fields + 3) << captions.join('|').toStdString();
    EXPECT_EQ(captions.mid(0, 4),
              QStringList({"pořadí (PORADI)", "PARTIECELA", "NAZ_DRU", "čistého kg (MNOZCI)"}))
        << "the columns in display order, each with its title";
    EXPECT_EQ(captions.mid(fields), QStringList({"-", "Zobrazit všechny", "Výchozí rozvržení"}));
    EXPECT_TRUE(captions.contains("LINKA1") && captions.contains("id"));
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const bool fieldItem = action->objectName().startsWith("Sloupec_");
        EXPECT_EQ(action->isChecked(),
                  fieldItem && registerGrid(*form)->isFieldShown(action->objectName().mid(8)))
            << action->text().toStdString();
    }
    QAction* lotCode = menu->findChild<QAction*>("Sloupec_PARTIECELA");
    EXPECT_TRUE(lotCode->isChecked());
    EXPECT_FALSE(lotCode->isEnabled()) << "the lot code cannot be hidden";

    // Hidden by a layout file, the lot code is shown all the same, and cannot be hidden.
    form.reset();
    writeLayout(head + "PORADI;40;center;left;1;pořadí\nPARTIECELA;90;auto;left;0;\n");
    start();
    EXPECT_TRUE(registerGrid(*form)->isFieldShown("PARTIECELA"));
    EXPECT_FALSE(item("Sloupec_PARTIECELA")->isEnabled());
}

TEST_F(ColumnChooserTest, ShowAllAndTheDesignedLayout) {
    writeLayout(head + four);
    start();
    item("Sloupec_NAZ_DRU")->trigger();
    item("ZobrazitVsechny")->trigger();
    const GridColumns all = registerGrid(*form)->columns();
    EXPECT_EQ(int(all.size()), registerRows(*form)->records().columnCount());
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const GridColumn& c) { return c.visible; }));
    EXPECT_EQ(all[2].field, "NAZ_DRU") << "the columns the user had keep their places";

    item("VychoziRozvrzeni")->trigger();
    EXPECT_EQ(saved(), head + "PORADI;40;center;left;1;pořadí\n"
                              "PARTIECELA;90;auto;left;1;\n"
                              "NAZ_DRU;150;auto;left;1;\n"
                              "NAZ_ODRU;130;auto;left;1;\n"
                              "STUPEN;25;auto;left;1;gen\n"
                              "UZN_PLOCH;40;auto;center;1;uzn.plo\n"
                              "ODHAD_VYN;60;auto;right;1;odh.vynos\n"
                              "ICO;60;auto;left;1;\n"
                              "NAZEVPODNI;200;auto;left;1;\n"
                              "KODPAR;130;auto;left;1;\n"
                              "SUMAPP;60;auto;right;1;suma PP\n"
                              "DAT_VU;70;right;center;1;datum VU\n"
                              "MNOZVU;60;auto;left;1;do velmrora\n"
                              "LINKA1;80;auto;left;1;\n"
                              "LINKA2;80;auto;left;1;\n"
                              "LINKA3;80;auto;left;1;\n"
                              "ODHADPR;49;center;left;1;odhad %\n"
                              "ODHADVU;70;auto;right;1;odhad kg\n"
                              "MNOZCI;60;auto;right;1;čistého kg\n"
                              "UKONCENO;70;right;center;1;ukončeno\n"
                              "PR;48;auto;left;1;výnos %\n"
                              "VYNOS;80;auto;right;1;výnos kg\n");
}

// The filter and the search act on the selected cell: hiding its column moves it to a
// column still shown, and the exports follow the columns as shown.
TEST_F(ColumnChooserTest, TheListToolsFollowTheColumnsAsShown) {
    writeLayout(head + four);
    start();
    select(0, "NAZ_DRU");
    item("Sloupec_NAZ_DRU")->trigger();
    EXPECT_EQ(registerGrid(*form)->selectedField(), "PORADI");
    titles()->moveSection(3, 0);
    QStringList shown;
    for (const ShownColumn& column : registerGrid(*form)->shownColumns())
        shown << column.column.field;
    EXPECT_EQ(shown, QStringList({"MNOZCI", "PORADI", "PARTIECELA"}));
}

TEST_F(ColumnChooserTest, TheKeyboardReachesTheMenuAndEveryItemHasAName) {
    start();
    EXPECT_EQ(accessibleName(titles()), "záhlaví sloupců");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    select(0, "PORADI");
    for (const QKeyCombination key : {QKeyCombination(Qt::ShiftModifier, Qt::Key_F10),
                                      QKeyCombination(Qt::NoModifier, Qt::Key_Menu)}) {
        gridMenu(*form)->hide();
        // The key goes to the focused control, the grid's cells.
        QTest::keyClick(registerGrid(*form), key.key(), key.keyboardModifiers());
        ASSERT_TRUE(gridMenu(*form)->isVisible()) << int(key.key());
        QAction* columns = nullptr;
        for (QAction* action : gridMenu(*form)->actions())
            if (action->menu())
                columns = action; // the last submenu: "Filtr" comes before it
        ASSERT_NE(columns, nullptr);
        EXPECT_EQ(columns->text(), "Sloupce");
        gridMenu(*form)->setActiveAction(columns);
        QTest::keyClick(gridMenu(*form), Qt::Key_Right); // opens the submenu
        QMenu* menu = columns->menu();
        ASSERT_TRUE(menu->isVisible());
        QAccessibleInterface* items = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(items, nullptr);
        QStringList names;
        for (int index = 0; index < items->childCount(); ++index)
            if (items->child(index)->role() != QAccessible::Separator)
                names << items->child(index)->text(QAccessible::Name);
        EXPECT_EQ(names.size(), registerRows(*form)->records().columnCount() + 2);
        EXPECT_FALSE(names.contains(QString())) << names.join('|').toStdString();
        EXPECT_TRUE(names.contains("pořadí (PORADI)") && names.contains("Výchozí rozvržení"));
        menu->hide();
    }
    EXPECT_EQ(unnamedControls(*form), QStringList{});
}

// The PP list has the same menu for the session; nothing of it is stored.
TEST_F(ColumnChooserTest, ThePpListArrangesItsColumnsForTheSession) {
    start();
    TFpp list(form->connection(), [] { return QStringLiteral("2025"); });
    list.show();
    QHeaderView* header = list.findChild<DataGrid*>("DBGrid1")->horizontalHeader();
    emit header->customContextMenuRequested(QPoint(5, 5));
    auto* menu = list.findChild<QMenu*>("Sloupce");
    ASSERT_TRUE(menu && menu->isVisible());
    EXPECT_FALSE(partOf<QAction>(*menu, "Sloupec_PARTIE")->isEnabled());
    trigger(*menu, "Sloupec_SIDLO");
    EXPECT_FALSE(list.findChild<DataGrid*>("DBGrid1")->isFieldShown("SIDLO"));
    list.close();
    EXPECT_FALSE(QFile::exists(work.filePath("velmora.slo")));
}

// A save that fails on the way (a full disk: here a limit on the size of files this
// process may write) leaves the old file whole and says so.
TEST_F(ColumnChooserTest, ASaveThatCannotBeWrittenKeepsTheOldFile) {
    writeLayout(head + four);
    start();
    {
        const FileSizeLimit fullDisk(64);
        trigger(*form, "Ulozitnastavenisloupcu1");
    }
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("velmora.slo")) << boxes.errors[0].toStdString();
    EXPECT_TRUE(boxes.informations.isEmpty()) << "no word of success";
    EXPECT_EQ(work.readFile("velmora.slo"), head + four);
}

// A file edited by hand, or written for a register that had other fields: the lot code
// is shown whatever it says, and a field the register does not have is left out and
// named once in the status line.
TEST_F(ColumnChooserTest, ALayoutFileIsCheckedWhenRead) {
    const struct {
        const char* name;
        QByteArray layout;
        QStringList shown;  // the register's visible columns, in order
        QString statusLine; // empty: no word
    } cases[] = {
        {"the code hidden",
         "PORADI;40;center;left;1;pořadí\nPARTIECELA;90;auto;left;0;\nMNOZCI;60;auto;right;1;\n",
         {"PORADI", "PARTIECELA", "MNOZCI"},
         {}},
        {"the code left out",
         "PORADI;40;center;left;1;pořadí\nMNOZCI;60;auto;right;1;\n",
         {"PORADI", "PARTIECELA", "MNOZCI"},
         {}},
        {"fields the register does not have",
         "PORADI;40;center;left;1;\nSTARE_POLE;60;auto;left;1;staré\nPARTIECELA;90;auto;left;1;"
         "\nzruseno;60;auto;left;0;\nMNOZCI;60;auto;right;1;\n",
         {"PORADI", "PARTIECELA", "MNOZCI"},
         "velmora.slo: registr nemá pole STARE_POLE, zruseno, sloupce vynechány"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeLayout(c.layout);
        if (form)
            restart();
        else
            start();
        QStringList shown;
        for (const GridColumn& column : registerGrid(*form)->visibleColumns())
            shown << column.field;
        EXPECT_EQ(shown, c.shown);
        auto* status = form->findChild<QLabel*>("lblSloupce");
        EXPECT_EQ(status->isVisibleTo(form.get()), !c.statusLine.isEmpty());
        if (!c.statusLine.isEmpty()) {
            EXPECT_EQ(status->text(), c.statusLine);
        }
        EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
        for (const auto& column : registerGrid(*form)->shownColumns())
            EXPECT_GE(column.record, 0) << column.column.field.toStdString();
    }
    // The register's tools work on every column left: the filter on the last one.
    select(0, "MNOZCI");
    trigger(*form, "Nf1");
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(shownLots(), QStringList{"25-100-00001"});
    EXPECT_EQ(saved(), head + "PORADI;40;center;left;1;\nPARTIECELA;90;auto;left;1;\n"
                              "MNOZCI;60;auto;right;1;\n")
        << "saved again, the file holds what the register shows";
}

// "Přidat" opens a new list each time; what the user arranged in it lasts for the run.
TEST_F(ColumnChooserTest, ThePpListKeepsItsArrangementBetweenOpenings) {
    start();
    const auto inTheList = [this](const std::function<void(TFpp&)>& action) {
        QTimer::singleShot(0, form.get(), [action] {
            auto* list = qobject_cast<TFpp*>(QApplication::activeModalWidget());
            ASSERT_NE(list, nullptr);
            action(*list);
            list->Button1->click();
        });
        trigger(*form, "Pidat1");
    };
    inTheList([](TFpp& list) {
        DataGrid* grid = list.findChild<DataGrid*>("DBGrid1");
        grid->setFieldShown("SIDLO", false);
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(8), 0);
    });
    QStringList shown;
    inTheList([&shown](TFpp& list) {
        for (const GridColumn& column : list.findChild<DataGrid*>("DBGrid1")->visibleColumns())
            shown << column.field;
    });
    EXPECT_EQ(shown, QStringList({"HMOTNOSTPP", "PODNIK", "PARTIE", "NAZEVPODNI", "KODPAR",
                                  "NAZ_DRU", "NAZ_ODRU", "STUPEN"}));
    EXPECT_FALSE(QFile::exists(work.filePath("velmora.slo"))) << "nothing of it is stored";
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

} // namespace
