#include "support/ChangeDetection.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/CellEditorStrip.h>
#include <widgets/DateEdit.h>
#include <widgets/NumberEdit.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace velmora;

namespace {

class CellEditing : public FormFixture {
protected:
    const CzechLocale czech;
    void SetUp() override {
        FormFixture::SetUp();
        for (int place = 1; place <= 5; ++place)
            ids << database.addLot(2025, place, QStringLiteral("25-100-0000%1").arg(place),
                                   "MNOZVU=18000, ODHADVU=100, VYNOS=7, PR=3");
        otherSeason = database.addLot(2026, 1, "26-100-00001");
        start();
    }

    void save() { editor().vstButton3->click(); }
    CellEditorStrip& editor() { return *editorStrip(*form); }
    bool stripOpen() { return editor().vstButton3->isVisible(); }
    QString stored(const QString& expression, int id) {
        return database.value(
            QStringLiteral("select %1 from pp_vu where id=%2").arg(expression).arg(id));
    }
    QString season2025Order() {
        return database.value("select group_concat(PORADI order by id) from pp_vu where ROKS=2025");
    }

    QList<int> ids;
    int otherSeason = 0;
};

struct SaveCase {
    const char* field;
    const char* typed;
    const char* batch; // %1 stands for the lot's id
    const char* expression;
    const char* stored;
};

TEST_F(CellEditing, EachEditableColumnSendsItsBatchAndShowsTheServersFigures) {
    const SaveCase cases[] = {
        {"UZN_PLOCH", "12", "UPDATE pp_vu SET UZN_PLOCH=12\r\n where id = %1;\r\n",
         "concat(UZN_PLOCH, ' ', VYNOS)", "12.00 7.00"},
        {"ODHAD_VYN", "12,5", "UPDATE pp_vu SET ODHAD_VYN=12.5\r\n where id = %1;\r\n", "ODHAD_VYN",
         "12.50"},
        {"DAT_VU", "01.04.2025", "UPDATE pp_vu SET DAT_VU='2025-04-01'\r\n where id = %1;\r\n",
         "DAT_VU", "2025-04-01"},
        {"MNOZVU", "17500", "UPDATE pp_vu SET MNOZVU=17500\r\n where id = %1;\r\n",
         "concat(MNOZVU, ' ', ODHADVU)", "17500.00 100.00"},
        {"ODHADPR", "82,5",
         "UPDATE pp_vu SET ODHADPR=082.5\r\n ,ODHADVU=MNOZVU*ODHADPR/100\r\n where id = %1;\r\n",
         "concat(ODHADPR, ' ', ODHADVU)", "82.5000 14437.50"},
        {"ODHADPR", "",
         "UPDATE pp_vu SET ODHADPR=0\r\n ,ODHADVU=MNOZVU*ODHADPR/100\r\n where id = %1;\r\n",
         "concat(ODHADPR, ' ', ODHADVU)", "0.0000 0.00"},
        {"LINKA1", "O'Brien", "UPDATE pp_vu SET LINKA1='O''Brien'\r\n where id = %1;\r\n", "LINKA1",
         "O'Brien"},
        {"LINKA2", "C:\\L2\\", "UPDATE pp_vu SET LINKA2='C:\\\\L2\\\\'\r\n where id = %1;\r\n",
         "LINKA2", "C:\\L2\\"},
        {"LINKA3", "Petkus 1234", "UPDATE pp_vu SET LINKA3='Petkus 123'\r\n where id = %1;\r\n",
         "LINKA3", "Petkus 123"},
        {"MNOZCI", "15000",
         "UPDATE pp_vu SET MNOZCI=15000\r\n where id = %1;\r\n"
         "UPDATE pp_vu SET PR=100*MNOZCI/SUMAPP\r\n where id = %1 and not ISNULL(UKONCENO) and "
         "SUMAPP>0;\r\nUPDATE pp_vu SET VYNOS=MNOZCI/UZN_PLOCH\r\n where id = %1 and not "
         "ISNULL(UKONCENO) and UZN_PLOCH>0;\r\n",
         "concat(MNOZCI, ' ', PR, ' ', VYNOS)", "15000.00 3.00 7.00"},
        {"UKONCENO", "15.09.2025",
         "UPDATE pp_vu SET UKONCENO='2025-09-15'\r\n where id = %1;\r\n"
         "UPDATE pp_vu SET PR=100*MNOZCI/SUMAPP\r\n where id = %1 and not ISNULL(UKONCENO) and "
         "SUMAPP>0;\r\nUPDATE pp_vu SET VYNOS=MNOZCI/UZN_PLOCH\r\n where id = %1 and not "
         "ISNULL(UKONCENO) and UZN_PLOCH>0;\r\n",
         "concat(UKONCENO, ' ', PR, ' ', VYNOS)", "2025-09-15 75.00 1250.00"},
        {"POZNAMKA", "první\nřádek",
         "UPDATE pp_vu SET POZNAMKA='první\r\nřádek\r\n'\r\n where id = %1;\r\n", "POZNAMKA",
         "první\r\nřádek\r\n"},
        {"PORADI", "2", "UPDATE pp_vu SET PORADI=2\r\n where id = %1;\r\n", "PORADI", "2"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.field);
        change(1, c.field);
        ASSERT_TRUE(stripOpen());
        EXPECT_FALSE(changeTimer(*form)->isActive()) << "change detection pauses";
        type(QString::fromUtf8(c.typed));
        save();
        ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(work.readFile("a.txt")),
                  QString::fromUtf8(c.batch).arg(ids[1]));
        EXPECT_EQ(stored(c.expression, ids[1]), QString::fromUtf8(c.stored));
        EXPECT_FALSE(stripOpen());
        EXPECT_TRUE(changeTimer(*form)->isActive());
        EXPECT_EQ(registerRows(*form)->current("id").integer(), ids[1]);
    }
    // The register shows what the server computed, without a full rebuild.
    EXPECT_EQ(cell(1, "PR"), "75");
    EXPECT_EQ(cell(1, "VYNOS"), "1250");
    EXPECT_EQ(noteBox(*form)->toPlainText(), QString::fromUtf8("první\nřádek\n"));
    EXPECT_EQ(season2025Order(), "1,2,3,4,5") << "the other lots kept their places";
}

TEST_F(CellEditing, MovingALotReSequencesTheWholeSeason) {
    struct {
        int from;
        const char* to;
        const char* order; // PORADI of lots 1..5 afterwards
    } cases[] = {
        {2, "4", "1,4,2,3,5"}, {4, "2", "1,3,4,2,5"}, {3, "3", "1,2,3,4,5"}, {2, "9", "1,9,2,3,4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        database.execute(
            QStringLiteral("update pp_vu set PORADI=id-%1 where ROKS=2025").arg(ids[0] - 1));
        form->udelejSQL();
        change(c.from - 1, "PORADI");
        EXPECT_EQ(editor().vstCurrencyEdit2->value(), c.from);
        type(c.to);
        save();
        EXPECT_EQ(season2025Order(), c.order);
        EXPECT_EQ(stored("PORADI", otherSeason), "1");
        EXPECT_EQ(registerRows(*form)->current("id").integer(), ids[c.from - 1])
            << "back on the moved lot";
        EXPECT_EQ(registerRows(*form)->current("PORADI").integer(), QString(c.to).toInt());
    }
    EXPECT_EQ(QString::fromLocal8Bit(work.readFile("a.txt")),
              QStringLiteral("UPDATE pp_vu SET PORADI=PORADI-1\r\n where ROKS = 2025\r\n and "
                             "PORADI<=9 and PORADI>2;\r\nUPDATE pp_vu SET PORADI=9\r\n where id = "
                             "%1;\r\n")
                  .arg(ids[1]));
}

TEST_F(CellEditing, AMoveStartsFromWhereTheLotIsNowAfterAnotherWorkstationMovedIt) {
    change(1, "PORADI"); // loaded at place 2
    type("4");
    // Meanwhile another workstation moves the last lot to the front: ours is now at 3.
    database.execute(QStringLiteral("update pp_vu set PORADI=PORADI+1 where ROKS=2025 and "
                                    "PORADI<5; update pp_vu set PORADI=1 where id=%1")
                         .arg(ids[4]));
    save();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(database.value("select group_concat(PORADI order by PORADI) from pp_vu where "
                             "ROKS=2025"),
              "1,2,3,4,5")
        << "no duplicate, no gap";
    EXPECT_EQ(stored("PORADI", ids[1]), "4");
    EXPECT_TRUE(work.readFile("a.txt").startsWith(
        "UPDATE pp_vu SET PORADI=PORADI-1\r\n where ROKS = 2025\r\n and PORADI<=4 and "
        "PORADI>3;"))
        << "the shift starts from the position at save time";
}

TEST_F(CellEditing, YieldsFollowOnlyForFinishedLotsWithPositiveDivisors) {
    database.execute(QStringLiteral("update pp_vu set SUMAPP=0 where id=%1").arg(ids[2]));
    database.execute(QStringLiteral("update pp_vu set UZN_PLOCH=0 where id=%1").arg(ids[3]));
    form->udelejSQL();
    for (int row : {0, 2, 3}) {
        change(row, "MNOZCI");
        type("16000");
        save();
        EXPECT_EQ(stored("concat(PR, ' ', VYNOS)", ids[row]), "3.00 7.00") << "unfinished";
        change(row, "UKONCENO");
        EXPECT_EQ(editor().vstDateEdit->date(), QDate::currentDate()) << "NULL opens on today";
        save();
    }
    EXPECT_EQ(stored("concat(PR, ' ', VYNOS)", ids[0]), "80.00 1600.00");
    EXPECT_EQ(stored("concat(PR, ' ', VYNOS)", ids[2]), "3.00 1600.00") << "SUMAPP 0 keeps PR";
    EXPECT_EQ(stored("concat(PR, ' ', VYNOS)", ids[3]), "80.00 7.00") << "UZN_PLOCH 0 keeps VYNOS";
}

TEST_F(CellEditing, EmptiedDateClearsItAndABadDateIsRefused) {
    change(0, "UKONCENO");
    type("10.09.2025");
    save();
    ASSERT_EQ(stored("UKONCENO", ids[0]), "2025-09-10");

    change(0, "UKONCENO");
    EXPECT_EQ(editor().vstDateEdit->text(), "10.09.2025");
    type("31.13.2025");
    save();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("31.13.2025"));
    EXPECT_TRUE(stripOpen()) << "nothing lost: the user can mend the date";
    EXPECT_EQ(stored("UKONCENO", ids[0]), "2025-09-10");

    type("");
    save();
    EXPECT_EQ(stored("concat('[', ifnull(UKONCENO, 'NULL'), ']')", ids[0]), "[NULL]");
    EXPECT_TRUE(work.readFile("a.txt").startsWith("UPDATE pp_vu SET UKONCENO=NULL\r\n"));
}

TEST_F(CellEditing, ClearingTheFinishDateTakesBackTheYieldsOfTheFinishedLot) {
    change(0, "MNOZCI");
    type("16000");
    save();
    change(0, "UKONCENO");
    type("10.09.2025");
    save();
    ASSERT_EQ(stored("concat(PR, ' ', VYNOS)", ids[0]), "80.00 1600.00");

    change(0, "UKONCENO");
    type("");
    save();
    EXPECT_EQ(stored("concat(ifnull(UKONCENO, 'NULL'), ' ', PR, ' ', VYNOS, ' ', MNOZCI)", ids[0]),
              "NULL 0.00 0.00 16000.00")
        << "a lot in progress again shows no yields; its clean quantity stays";
    EXPECT_TRUE(work.readFile("a.txt").endsWith(
        QStringLiteral("UPDATE pp_vu SET PR=0, VYNOS=0\r\n where id = %1 and ISNULL(UKONCENO);\r\n")
            .arg(ids[0])
            .toLatin1()));
    EXPECT_EQ(cell(0, "PR"), "0");

    change(1, "UKONCENO");
    type("11.09.2025");
    save();
    EXPECT_FALSE(work.readFile("a.txt").contains("PR=0, VYNOS=0")) << "only a cleared date";
}

TEST_F(CellEditing, OtherColumnsOpenNothing) {
    for (const char* field : {"PARTIECELA", "NAZ_DRU", "NAZ_ODRU", "STUPEN", "ICO", "NAZEVPODNI",
                              "KODPAR", "SUMAPP", "ODHADVU", "PR", "VYNOS"}) {
        change(0, field);
        EXPECT_FALSE(stripOpen()) << field;
        EXPECT_TRUE(changeTimer(*form)->isActive()) << field;
    }
}

TEST_F(CellEditing, EditorsOpenOnTheStoredValue) {
    database.execute(QStringLiteral("update pp_vu set ODHAD_VYN=12.6, UZN_PLOCH=0, DAT_VU=NULL, "
                                    "POZNAMKA='jedna\r\ndvě\r\n' where id=%1")
                         .arg(ids[0]));
    form->udelejSQL();
    change(0, "ODHAD_VYN");
    EXPECT_EQ(editor().vstCurrencyEdit->value(), 13.0) << "loaded as a whole number";
    EXPECT_EQ(editor().vstLabel->text(), "odh.vynos");
    EXPECT_EQ(QApplication::focusWidget(), editor().vstCurrencyEdit);
    change(0, "UZN_PLOCH");
    EXPECT_EQ(editor().vstCurrencyEdit2->text(), "") << "zero shows empty";
    EXPECT_FALSE(editor().vstCurrencyEdit->isVisible()) << "one editor at a time";
    change(0, "DAT_VU");
    EXPECT_EQ(editor().vstDateEdit->date(), QDate::currentDate());
    change(0, "LINKA1");
    EXPECT_EQ(editor().vstLabel->text(), "LINKA1");
    change(0, "POZNAMKA");
    EXPECT_EQ(editor().vstLabel->text(), "poznámka");
    EXPECT_EQ(editor().Memo1->toPlainText(), QString::fromUtf8("jedna\ndvě"));
    EXPECT_EQ(editor().Memo1->geometry(), QRect(755, 8, 470, 400));
    save();
    EXPECT_EQ(stored("POZNAMKA", ids[0]), QString::fromUtf8("jedna\r\ndvě\r\n"))
        << "an unchanged note is stored unchanged";
}

TEST_F(CellEditing, NoteIsStoredExactlyAsTyped) {
    const QString typed = QString::fromUtf8("10\u00A0000 kg\tsuché\nřádek 2");
    change(0, "POZNAMKA");
    type(typed);
    save();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    QStringEncoder cp1250("windows-1250");
    const QByteArray expected = cp1250(QString::fromUtf8("10\u00A0000 kg\tsuché\r\nřádek 2\r\n"));
    EXPECT_EQ(stored("hex(POZNAMKA)", ids[0]), QString::fromLatin1(expected.toHex().toUpper()))
        << "the non-breaking space and the tab stay what they were";
}

TEST_F(CellEditing, CancelWritesNothingAndResumesDetection) {
    const QByteArray trace = work.readFile("a.txt");
    change(2, "MNOZVU");
    type("1");
    editor().vstButton4->click();
    EXPECT_FALSE(stripOpen());
    EXPECT_TRUE(changeTimer(*form)->isActive());
    EXPECT_EQ(stored("MNOZVU", ids[2]), "18000.00");
    EXPECT_EQ(work.readFile("a.txt"), trace);
}

TEST_F(CellEditing, RefusedSaveShowsTheServersTextAndKeepsTheStripOpen) {
    database.execute("create trigger locked before update on pp_vu for each row "
                     "signal sqlstate '45000' set message_text = 'Registr je uzamčen.'");
    change(0, "LINKA1");
    type("L2");
    save();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains(QString::fromUtf8("Registr je uzamčen.")));
    EXPECT_TRUE(stripOpen());
    EXPECT_FALSE(changeTimer(*form)->isActive());
}

TEST_F(CellEditing, SaveGoesToTheCellTheEditorWasOpenedFor) {
    change(0, "MNOZVU");
    type("12000");
    select(3, "LINKA1"); // the user wanders off before saving
    save();
    EXPECT_EQ(stored("concat(MNOZVU, ' ', LINKA1)", ids[0]), "12000.00 ");
    EXPECT_EQ(stored("concat(MNOZVU, ' ', LINKA1)", ids[3]), "18000.00 ");
    EXPECT_EQ(registerRows(*form)->current("id").integer(), ids[0]);
    EXPECT_EQ(cell(0, "MNOZVU"), "12000");
}

TEST_F(CellEditing, OwnSaveDoesNotRaiseTheChangeNotice) {
    QThread::msleep(1100);
    change(0, "LINKA3");
    type("L3");
    save();
    detectChanges(*form);
    EXPECT_FALSE(changeNotice(*form)->isVisible());
}

TEST_F(CellEditing, PicturesOfTheOpenStrip) {
    change(0, "MNOZVU");
    EXPECT_TRUE(editorStrip(*form)->isOpen());
    savePicture(*form, "editor-number");
    change(0, "DAT_VU");
    EXPECT_TRUE(editorStrip(*form)->vstDateEdit->isVisible());
    savePicture(*form, "editor-date");
    change(0, "POZNAMKA");
    type("vlhkost 14,5 %\nnutno přečistit");
    EXPECT_EQ(editorStrip(*form)->Memo1->toPlainText(), "vlhkost 14,5 %\nnutno přečistit");
    savePicture(*form, "editor-note");
}

} // namespace
