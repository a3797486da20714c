/*
 * Tests the TFpp list of seed documents from table pp. It groups documents by PODNIK and PARTIE
 * within the range of its two date fields, and Button2 takes the current lot over as a new pp_vu
 * row placed after the season's highest PORADI, with sums taken from the prihpre applications. The
 * fixture opens its own connection, inserts documents and applications with plain SQL, opens the
 * list through openList and reads the new row back through takeOver. The tests check the grouping
 * query, the statements traced to a.txt, refused take-overs, the only-new check box, dates kept in
 * velmora.ini and the main window's register after the list closes.
 */
#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <intake/TFpp.h>
#include <widgets/DateEdit.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmora;

namespace {

class PpList : public FormFixture {
protected:
    const CzechLocale czech;
    void SetUp() override {
        FormFixture::SetUp();
        // The connection is opened in SetUp because every list the fixture builds runs on it.
        connection.setParams(database.params());
        connection.open();
    }

    // Each document gets the same fixed texts, and KODPAR is "CZ " followed by the partie. A
    // non-empty extra is raw SQL applied to the row just inserted, found through last_insert_id(),
    // so a test can override columns such as sloupartie.
    void addDocument(const char* day, const QString& podnik, const QString& partie, double weight,
                     const QString& extra = {}) {
        database.execute(QStringLiteral("insert into pp set den='%1', PODNIK='%2', PARTIE='%3', "
                                        "HMOTNOSTPP=%4, NAZEVPODNI='ZD Hulín', SIDLO='Hulín', "
                                        "KODPAR='CZ %3', DRUH='PSO', ODRUDA='JUL', STUPEN='C1', "
                                        "NAZ_DRU='pšenice ozimá', NAZ_ODRU='Julie', "
                                        "NAZEVOSIVA='pšenice ozimá Julie C1', ICO='12345678'")
                             .arg(QLatin1String(day), podnik, partie)
                             .arg(weight));
        if (!extra.isEmpty())
            database.execute("update pp set " + extra + " where id=last_insert_id()");
    }
    // Adds one application row; the tests add several with the same number to check which ones are
    // summed.
    void addApplication(const char* number, const char* year, const char* podnik, double area,
                        double estimate) {
        database.execute(QStringLiteral("insert into prihpre set CISLO_PRIH='%1', rok='%2', "
                                        "PODNIK='%3', UZN_PLOCH=%4, ODHAD_VYN=%5")
                             .arg(QLatin1String(number), QLatin1String(year), QLatin1String(podnik))
                             .arg(area)
                             .arg(estimate));
    }
    // Setting both dates runs the list. The season is read through the lambda each time it is
    // needed, so changing the season member affects later runs of an open list.
    std::unique_ptr<TFpp> openList(QDate from = QDate(2025, 3, 1), QDate to = QDate(2025, 3, 31)) {
        auto list = std::make_unique<TFpp>(connection, [this] { return season; });
        list->show();
        list->DateEdit1->setDate(from);
        list->DateEdit2->setDate(to);
        return list;
    }
    // Leaves the matching row current and returns true. Without a match it returns false, with the
    // last row current, or with no row changed on an empty list.
    bool selectLot(TFpp& list, const QString& podnik, const QString& partie) {
        for (int row = 0; row < list.FDQuery1->rowCount(); ++row) {
            list.FDQuery1->setCurrentRow(row);
            if (list.FDQuery1->current("PODNIK").text() == podnik &&
                list.FDQuery1->current("PARTIE").text() == partie)
                return true;
        }
        return false;
    }
    // Takes the lot over and returns the new register row's columns.
    QString takeOver(const QString& podnik, const QString& partie, const QString& columns) {
        // The lot must be accepted by the dialog. The new row is then the pp_vu row with the
        // highest id, its columns (raw SQL) joined with '|'.
        auto list = openList();
        EXPECT_TRUE(selectLot(*list, podnik, partie)) << partie.toStdString();
        list->Button2->click();
        EXPECT_EQ(list->result(), QDialog::Accepted) << boxes.errors.join("\n").toStdString();
        return database.value("select concat_ws('|', " + columns +
                              ") from pp_vu order by id desc limit 1");
    }

    db::Connection connection;
    QString season = "2025";
};

// The range includes both ends: the documents of 03-10 and 03-31 count (1000 + 500.5 = 1500,5),
// while those of 02-28 and 04-01 do not. Moving the end to 04-30 brings in the 04-01 document and
// lot 124 of 04-02.
TEST_F(PpList, ShowsOneLinePerLotWithTheWeightOfTheDocumentsInTheRange) {
    addDocument("2025-03-10", "123", "2512345", 1000);
    addDocument("2025-03-31", "123", "2512345", 500.5);
    addDocument("2025-04-01", "123", "2512345", 7000);
    addDocument("2025-02-28", "123", "2512345", 9000);
    addDocument("2025-04-02", "124", "2522222", 300);
    auto list = openList();
    EXPECT_EQ(list->state.filtrTXT, " where den>='2025-03-01' and den<='2025-03-31'");
    EXPECT_EQ(list->FDQuery1->text(),
              "SELECT PODNIK,PARTIE,ICO,NAZEVPODNI,SIDLO,KODPAR,\r\n"
              " DRUH,ODRUDA,STUPEN,NAZ_DRU,NAZ_ODRU,NAZEVOSIVA,\r\n"
              " sum(HMOTNOSTPP) AS HMOTNOSTPP, MAX(sloupartie) AS SLOUPARTIE, "
              "concat(PODNIK,PARTIE) as id  FROM pp\r\n"
              " where den>='2025-03-01' and den<='2025-03-31'\r\n"
              "GROUP BY PODNIK,PARTIE\r\n"
              "ORDER BY PODNIK,PARTIE");
    ASSERT_EQ(list->FDQuery1->rowCount(), 1);
    // The lot's id is PODNIK followed by PARTIE.
    EXPECT_EQ(list->FDQuery1->current("id").text(), "1232512345");
    EXPECT_EQ(list->DBGrid1->model()->index(0, 8).data().toString(), "1500,5");
    // The header is compared with its leading spaces.
    EXPECT_EQ(list->DBGrid1->model()->headerData(2, Qt::Horizontal).toString(), "  množitel");

    list->DateEdit2->setDate(QDate(2025, 4, 30));
    EXPECT_EQ(list->FDQuery1->rowCount(), 2) << "each date change re-runs the list";
    list->DateEdit1->setDate(QDate(2025, 5, 1));
    EXPECT_EQ(list->FDQuery1->rowCount(), 0) << "from after to lists nothing";
}

// A year of documents is grouped in memory, not on disk, and the plant's optional index
// (sql/indexes.sql, run twice as an administrator may) changes nothing the list shows.
TEST_F(PpList, TheGroupingStaysInMemoryAndTheIndexChangesNoRow) {
    addDocument("2025-03-10", "123", "2512345", 1000);
    addDocument("2025-03-31", "123", "2512345", 500.5);
    addDocument("2025-03-12", "124", "2522222", 300);
    auto list = openList();
    // A grouping's temporary table stays in memory only up to the smaller of these two session
    // limits, so both are checked.
    EXPECT_EQ(connection
                  .query("select concat(@@session.tmp_table_size, ' ', "
                         "@@session.max_heap_table_size)")
                  .text(0, 0),
              "67108864 67108864");
    // Every cell of every row as displayed, joined with '|', so any change of value, format or
    // order shows.
    const auto shown = [&list] {
        QStringList rows;
        for (int row = 0; row < list->FDQuery1->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < list->DBGrid1->model()->columnCount(); ++column)
                cells << list->DBGrid1->model()->index(row, column).data().toString();
            rows << cells.join('|');
        }
        return rows;
    };
    const QStringList before = shown();
    ASSERT_EQ(before.size(), 2);

    // The script is read from the source tree and run twice. The second run must succeed and add
    // nothing.
    QFile script(VELMORA_SOURCE_DIR "/sql/indexes.sql");
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString indexes = QString::fromUtf8(script.readAll());
    database.execute(indexes);
    database.execute(indexes); // creates nothing the second time
    // information_schema.statistics has one row per column of an index, so the count also shows
    // the second run did not double the index.
    EXPECT_EQ(database.value("select count(*) from information_schema.statistics where "
                             "table_schema = database() and table_name = 'pp' and "
                             "index_name = 'pp_den_seznam'"),
              "15");
    // Runs the list again with the index present; each displayed cell must match.
    list->udelejSQL();
    EXPECT_EQ(shown(), before);
}

// "1.3.25" and "31.3.25" are read as 2025, and the field shows the full four-digit year once Tab
// commits the text.
TEST_F(PpList, DatesTypedWithShortYearsMeanThisCentury) {
    addDocument("2025-03-10", "123", "2512345", 1000);
    auto list = openList();
    list->activateWindow(); // Tab moves the focus only in the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    const struct {
        DateEdit* field;
        const char* typed;
    } typing[] = {{list->DateEdit1, "1.3.25"}, {list->DateEdit2, "31.3.25"}};
    for (const auto& t : typing) {
        t.field->setFocus();
        // Selecting everything first makes the typed text replace the date already set by
        // openList.
        t.field->lineEdit()->selectAll();
        QTest::keyClicks(t.field->lineEdit(), t.typed);
        QTest::keyClick(t.field->lineEdit(), Qt::Key_Tab);
    }
    EXPECT_EQ(list->state.filtrTXT, " where den>='2025-03-01' and den<='2025-03-31'");
    EXPECT_EQ(list->DateEdit1->text(), "01.03.2025");
    EXPECT_EQ(list->DateEdit2->text(), "31.03.2025");
    EXPECT_EQ(list->FDQuery1->rowCount(), 1);
}

// Only applications of year 2025 and grower 123 are summed: 10.5 + 2 = 12.50 and 60 + 8.25 =
// 68.25. The weight is 1000 + 500.5 = 1500.50, and the lot is first in its season.
TEST_F(PpList, TakeOverAppendsTheLotWithItsSums) {
    addDocument("2025-03-10", "123", "2512345", 1000, "sloupartie=''");
    addDocument("2025-03-12", "123", "2512345", 500.5);
    addApplication("12345", "2025", "123", 10.5, 60);
    addApplication("12345", "2025", "123", 2, 8.25);
    addApplication("12345", "2024", "123", 99, 99);
    addApplication("12345", "2025", "999", 99, 99);
    EXPECT_EQ(takeOver("123", "2512345",
                       "ROKS, PORADI, PARTIECELA, CISLO_PRIH, SUMAPP, UZN_PLOCH, ODHAD_VYN"),
              "2025|1|25-123-12345|12345|1500.50|12.50|68.25");
    // The trace holds only the last statement run, here the update that fills in the application
    // sums.
    EXPECT_EQ(QString::fromLocal8Bit(work.readFile("a.txt")),
              "UPDATE pp_vu SET \r\n"
              " UZN_PLOCH= (SELECT IFNULL(sum(UZN_PLOCH),0) FROM prihpre\tWHERE "
              "CISLO_PRIH='12345' AND rok='2025' AND PODNIK='123')\r\n"
              " ,ODHAD_VYN= (SELECT IFNULL(sum(ODHAD_VYN),0) FROM prihpre\tWHERE "
              "CISLO_PRIH='12345' AND rok='2025' AND PODNIK='123')\r\n"
              " WHERE PARTIECELA='25-123-12345'\r\n");
    // A lot at place 7 makes the next take-over place 8. Season 2026 has no lots, so its first lot
    // gets place 1.
    database.addLot(2025, 7, "25-100-00007");
    EXPECT_EQ(takeOver("123", "2512345", "PORADI"), "8") << "after the season's highest place";
    season = "2026";
    EXPECT_EQ(takeOver("123", "2512345", "PORADI"), "1") << "first lot of a season";
}

// The stored texts hold a quote and a backslash. The insert writes them with the quote doubled and
// the backslash doubled, and they come back unchanged. With no grower, CISLO_PRIH is empty,
// PARTIECELA is the PARTIE itself and no update follows the insert.
TEST_F(PpList, InsertCarriesTheLotsTextsUnchanged) {
    addDocument("2025-03-10", "", "25/77", 75.5,
                "NAZEVPODNI='Statek U Nováků''s', ICO='back\\\\slash'");
    EXPECT_EQ(takeOver("", "25/77", "PARTIECELA, CISLO_PRIH, NAZEVPODNI, ICO, SUMAPP"),
              QString::fromUtf8("25/77||Statek U Nováků's|back\\slash|75.50"));
    const QString trace = QString::fromLocal8Bit(work.readFile("a.txt"));
    EXPECT_EQ(trace,
              QString::fromUtf8(
                  "SELECT IFNULL(max(poradi),0) INTO @pora from pp_vu where roks='2025';\r\n"
                  "INSERT into pp_vu SET ROKS='2025'\r\n ,PORADI=@pora+1\r\n ,PODNIK=''\r\n"
                  " ,PARTIE='25/77'\r\n ,DRUH='PSO'\r\n ,ODRUDA='JUL'\r\n ,NAZ_DRU='pšenice "
                  "ozimá'\r\n ,NAZ_ODRU='Julie'\r\n ,STUPEN='C1'\r\n ,NAZEVOSIVA='pšenice ozimá "
                  "Julie C1'\r\n ,ICO='back\\\\slash'\r\n ,NAZEVPODNI='Statek U Nováků''s'\r\n"
                  " ,KODPAR='CZ 25/77'\r\n ,PARTIECELA='25/77'\r\n ,SUMAPP = 075.5\r\n"))
        << "a lot without a grower gets no update; the weight has a point";
}

// Lot 123 with PARTIE 2411111 lists two applications in sloupartie. Only those of 2024 are summed
// (3 + 4 = 7.00, 10 + 20 = 30.00), and the 2025 application with the same number is left out.
TEST_F(PpList, ApplicationListsAndYears) {
    addDocument("2025-03-10", "123", "2411111", 1000, "sloupartie='11111, 22222'");
    addDocument("2025-03-10", "124", "2533333", 1000, "sloupartie='33333;44444'");
    addDocument("2025-03-10", "125", "2555555", 1000, "sloupartie='55555) or (1=1'");
    addApplication("11111", "2024", "123", 3, 10);
    addApplication("22222", "2024", "123", 4, 20);
    addApplication("11111", "2025", "123", 50, 50);
    EXPECT_EQ(takeOver("123", "2411111", "SUMAPP, UZN_PLOCH, ODHAD_VYN, CISLO_PRIH"),
              "1000.00|7.00|30.00|11111")
        << "the list's applications of the year in PARTIE";

    const int rows = database.count("pp_vu");
    // One list is separated by a semicolon and the other holds parentheses and "or". Each is
    // refused with one error, no row is added and the dialog is not accepted.
    for (const char* partie : {"2533333", "2555555"}) {
        auto list = openList();
        ASSERT_TRUE(selectLot(*list, partie == QLatin1String("2533333") ? "124" : "125", partie));
        boxes.errors.clear();
        list->Button2->click();
        ASSERT_EQ(boxes.errors.size(), 1) << partie;
        EXPECT_TRUE(boxes.errors[0].contains("není platný")) << boxes.errors[0].toStdString();
        EXPECT_EQ(database.count("pp_vu"), rows) << "nothing is taken over";
        EXPECT_NE(list->result(), QDialog::Accepted);
    }
}

// Lot 123/2512345 is already in the 2025 register, so the check box hides it. In season 2026 it
// shows again, and clearing the check box takes the condition out of the query text.
TEST_F(PpList, OnlyNewHidesLotsAlreadyInTheSeason) {
    addDocument("2025-03-10", "123", "2512345", 1000);
    addDocument("2025-03-10", "124", "2522222", 300);
    database.execute("insert into pp_vu set ROKS=2025, PORADI=1, PODNIK='123', PARTIE='2512345'");
    auto list = openList();
    EXPECT_EQ(list->FDQuery1->rowCount(), 2);
    list->CheckBox1->setChecked(true);
    ASSERT_EQ(list->FDQuery1->rowCount(), 1);
    EXPECT_EQ(list->FDQuery1->current("PARTIE").text(), "2522222");
    season = "2026";
    list->udelejSQL();
    EXPECT_EQ(list->FDQuery1->rowCount(), 2) << "taken over in another season only";
    list->CheckBox1->setChecked(false);
    EXPECT_FALSE(list->FDQuery1->text().contains("exists"));
}

TEST_F(PpList, DocumentsCannotBeDeletedFromTheList) {
    addDocument("2025-03-10", "123", "2512345", 1000);
    auto list = openList();
    boxes.answers = {true};
    // Ctrl+Delete on the grid asks nothing and deletes nothing.
    QTest::keyClick(list->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(boxes.questions.isEmpty());
    EXPECT_EQ(database.count("pp"), 1);
    EXPECT_EQ(list->FDQuery1->rowCount(), 1);
}

// An empty list refuses the take-over with one error, adds nothing and stays open.
TEST_F(PpList, TakeOverOfAnEmptyListIsRefused) {
    auto list = openList();
    list->Button2->click();
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("prázdný"));
    EXPECT_EQ(database.count("pp_vu"), 0);
    EXPECT_TRUE(list->isVisible());
}

TEST_F(PpList, DatesAreKeptBetweenOpeningsAndOldOnesBecomeToday) {
    {
        // The block makes the list close and be destroyed before velmora.ini is read.
        auto list = openList(QDate(2025, 3, 1), QDate(2025, 3, 31));
        list->Button1->click();
    }
    const QByteArray stored = work.readProgramFile("velmora.ini");
    EXPECT_TRUE(stored.contains("[TFpp]")) << stored.toStdString();
    // The dates are stored as the fields' text in dd.MM.yyyy form, under the form's own section.
    EXPECT_TRUE(stored.contains("DateEdit1_Text=01.03.2025")) << stored.toStdString();
    TFpp again(connection, [this] { return season; });
    again.show();
    EXPECT_EQ(again.DateEdit1->date(), QDate(2025, 3, 1));
    EXPECT_EQ(again.DateEdit2->date(), QDate(2025, 3, 31));
    again.close();

    // A stored date from 2019 and an empty one both open as today.
    work.writeProgramFile("velmora.ini", "[TFpp]\nDateEdit1_Text=01.01.2019\nDateEdit2_Text=\n");
    TFpp old(connection, [this] { return season; });
    old.show();
    EXPECT_EQ(old.DateEdit1->date(), QDate::currentDate());
    EXPECT_EQ(old.DateEdit2->date(), QDate::currentDate());
}

TEST_F(PpList, MainWindowRebuildsItsRegisterHoweverTheListCloses) {
    // The document is dated today so that the first opening's range includes it.
    addDocument(QDate::currentDate().toString("yyyy-MM-dd").toLatin1().constData(), "123",
                "2512345", 1000);
    database.addLot(2025, 1, "25-100-00001");
    start();
    // The action is queued with a zero timer before the command opens the list modally, so it runs
    // inside the list's own event loop, when the list is the active modal widget.
    const auto inTheList = [this](const std::function<void(TFpp&)>& action) {
        QTimer::singleShot(0, form.get(), [action] {
            auto* list = qobject_cast<TFpp*>(QApplication::activeModalWidget());
            ASSERT_NE(list, nullptr);
            action(*list);
        });
        trigger(*form, "Pidat1");
    };
    // With the trace removed, a trace that starts with the register's select can only come from
    // the rebuild after the list closes.
    QFile::remove(work.filePath("a.txt"));
    inTheList([](TFpp& list) { list.Button1->click(); });
    EXPECT_TRUE(work.readFile("a.txt").startsWith("select * from pp_vu")) << "Zpět rebuilds";

    inTheList([this](TFpp& list) {
        EXPECT_EQ(list.FDQuery1->rowCount(), 1) << "the first opening shows today's documents";
        savePicture(list, "pp-list");
        list.Button2->click();
    });
    // The lot taken over from grower 123 is added after the existing lot 00001.
    EXPECT_EQ(shownLots(), (QStringList{"25-100-00001", "25-123-12345"}));
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    // No modal window is left open once both openings are over.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
