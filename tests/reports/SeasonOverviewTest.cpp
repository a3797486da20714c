#include "BarPicture.h"
#include "support/FormFixture.h"
#include "support/FormParts.h"
#include "support/WaitFor.h"

#include <app/CellEditorStrip.h>
#include <app/TForm1.h>
#include <reports/SeasonOverview.h>
#include <reports/SeasonTotals.h>
#include <reports/YieldChart.h>
#include <widgets/DataGrid.h>
#include <widgets/Formats.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace velmora;

namespace {

class SeasonOverviewTest : public FormFixture {
protected:
    const CzechLocale czech;

    // Two species of 2025 with figures worked out by hand, and a lot of 2026.
    void addSeason() {
        const QString wheat = "NAZ_DRU='pšenice ozimá', UKONCENO='2025-08-01', ";
        database.addLot(2025, 1, "25-A", wheat + "SUMAPP=1000, PR=80, MNOZVU=1000.5, MNOZCI=800");
        database.addLot(2025, 2, "25-B", wheat + "SUMAPP=500, PR=70, MNOZVU=500, MNOZCI=350");
        // In progress: counts in the weights, not in the yield.
        database.addLot(2025, 3, "25-C",
                        "NAZ_DRU='pšenice ozimá', UKONCENO=NULL, SUMAPP=300, PR=55, "
                        "MNOZVU=300, MNOZCI=0");
        // Finished, but nothing delivered: no yield at all.
        database.addLot(2025, 4, "25-D",
                        "NAZ_DRU='ječmen jarní', UKONCENO='2025-08-02', SUMAPP=0, PR=0, "
                        "MNOZVU=10.25, MNOZCI=9.75");
        database.addLot(2026, 1, "26-A", "NAZ_DRU='oves', UKONCENO='2026-08-01', PR=90");
    }

    SeasonOverview& openOverview() {
        trigger(*form, "PrehledSezony1");
        EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
        return *seasonOverview(*form);
    }

    // The grid's rows, each as its cells joined by " | ".
    static QStringList shownRows(SeasonOverview& overview) {
        QStringList rows;
        const QAbstractItemModel* model = overview.DBGridPrehled->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column)
                cells << model->index(row, column).data().toString().replace(QChar(0xA0), ' ');
            rows << cells.join(" | ");
        }
        return rows;
    }

    // The yield chart, found as a screen reader's tool finds it.
    static YieldChart& chart(SeasonOverview& overview) {
        return *partOf<YieldChart>(overview, "GrafVynosu");
    }

    // The chart's bars from the top down, as "species value".
    static QStringList bars(SeasonOverview& overview) {
        QStringList shown;
        for (const YieldBar& bar : chart(overview).bars())
            shown << bar.name + " " + QString::number(bar.value);
        return shown;
    }
};

TEST_F(SeasonOverviewTest, TotalsPerSpeciesOfTheSeasonInOneStatement) {
    addSeason();
    start();
    SeasonOverview& overview = openOverview();
    EXPECT_TRUE(overview.isVisible());
    EXPECT_EQ(overview.windowTitle(), "Přehled sezóny");
    EXPECT_EQ(shownRows(overview), (QStringList{"ječmen jarní | 1 | 1 | 10,25 | 9,75 | ",
                                                // (80 * 1000 + 70 * 500) / 1500 = 76.666…
                                                "pšenice ozimá | 3 | 2 | 1 800,5 | 1 150 | 76,67",
                                                "celkem | 4 | 3 | 1 810,75 | 1 159,75 | 76,67"}));
    EXPECT_EQ(bars(overview), (QStringList{"pšenice ozimá 76.67"})) << "no bar without a yield";
    EXPECT_EQ(chart(overview).axis().top, 100);
    EXPECT_EQ(chart(overview).axis().tickCount, 11);
    EXPECT_EQ(accessibleName(&chart(overview)), "graf výnosu podle druhů");
    EXPECT_EQ(chart(overview).accessibleDescription(),
              "Výnos podle druhů (ukončené partie): pšenice ozimá 76,67 %");
    EXPECT_EQ(overview.LabelNadpis->text(), "Sezóna 2025, bez filtru");
    savePicture(overview, "season-overview-fixture");
}

TEST_F(SeasonOverviewTest, FollowsTheRegistersSeasonFilterAndSavedFigures) {
    addSeason();
    start();
    SeasonOverview& overview = openOverview();

    seasonSelector(*form)->setValue(2026);
    EXPECT_EQ(overview.LabelNadpis->text(), "Sezóna 2026, bez filtru");
    EXPECT_EQ(shownRows(overview),
              (QStringList{"oves | 1 | 1 | 0 | 0 | 90", "celkem | 1 | 1 | 0 | 0 | 90"}));

    seasonSelector(*form)->setValue(2025);
    // A clean quantity saved in the register: 400 of the 500 kg delivered is 80 %.
    change(shownLots().indexOf("25-B"), "MNOZCI");
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    typeText(edit, "400");
    editorStrip(*form)->vstButton3->click();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(shownRows(overview).value(1), "pšenice ozimá | 3 | 2 | 1 800,5 | 1 200 | 80");

    select(shownLots().indexOf("25-D"), "NAZ_DRU");
    trigger(*form, "Nf2"); // all species but the barley
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_TRUE(overview.LabelNadpis->text().startsWith("Sezóna 2025, filtr: "))
        << overview.LabelNadpis->text().toStdString();
    EXPECT_TRUE(overview.LabelNadpis->text().contains("ječmen jarní"));
    EXPECT_EQ(shownRows(overview).value(0), "pšenice ozimá | 3 | 2 | 1 800,5 | 1 200 | 80");
    EXPECT_EQ(shownRows(overview).size(), 2);

    // Hidden, it does not read; shown again, it reads what the register lists now.
    overview.hide();
    seasonSelector(*form)->setValue(2027);
    EXPECT_EQ(shownRows(overview).size(), 2);
    trigger(*form, "PrehledSezony1");
    EXPECT_EQ(shownRows(overview), QStringList());
    EXPECT_EQ(bars(overview), QStringList());
    EXPECT_EQ(chart(overview).title(), "Výnos podle druhů: žádné partie");
}

// A colleague's change that the following puts into the register while a command of the
// user's waits leaves the totals shown as they are, and they are read once the wait is over.
TEST_F(SeasonOverviewTest, ARegisterChangeWhileACommandWaitsIsTotalledAfterTheWait) {
    addSeason();
    start();
    seasonSelector(*form)->setValue(2025);
    SeasonOverview& overview = openOverview();
    const QStringList before = shownRows(overview);
    ASSERT_EQ(before.size(), 3);
    database.execute("UPDATE pp_vu SET MNOZCI=400 WHERE PARTIECELA='25-B'");

    database.execute("LOCK TABLES pp_vu WRITE"); // the user's command waits for it
    QStringList whileWaiting;
    QTimer::singleShot(150, [&] {
        emit registerRows(*form)->rowRefreshed(0); // as the following's refresh of a lot
        whileWaiting = shownRows(overview);
    });
    QTimer::singleShot(400, [&] { database.execute("UNLOCK TABLES"); });
    form->connection().query("select count(*) from pp_vu");

    EXPECT_EQ(whileWaiting, before) << "the totals stay while the command waits";
    EXPECT_TRUE(waitFor([&] { return shownRows(overview).value(1).contains("| 1 200 |"); }, 3000))
        << shownRows(overview).join("\n").toStdString();
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
}

// The title says why a season has no bar.
TEST_F(SeasonOverviewTest, TheChartsTitleSaysWhatItShows) {
    addSeason();
    database.addLot(2028, 1, "28-A", "NAZ_DRU='oves', UKONCENO=NULL, PR=90");
    database.addLot(2028, 2, "28-B", "NAZ_DRU='žito', UKONCENO='2028-08-01', SUMAPP=0, PR=90");
    start();
    SeasonOverview& overview = openOverview();
    const struct {
        int season;
        const char* title;
        int bars;
    } cases[] = {
        {2025, "Výnos podle druhů (ukončené partie)", 1},
        {2028, "Výnos podle druhů: žádná ukončená partie s výnosem", 0},
        {2027, "Výnos podle druhů: žádné partie", 0},
    };
    for (const auto& each : cases) {
        seasonSelector(*form)->setValue(each.season);
        EXPECT_EQ(chart(overview).title(), each.title) << each.season;
        EXPECT_EQ(chart(overview).bars().size(), each.bars) << each.season;
        EXPECT_EQ(chart(overview).axis().top, 100) << each.season;
    }
}

// The chart as the window shows it, measured in pixels: a bar's length is its yield's share
// of the percent axis, worked out by hand, and the bars come top down in the grid's order.
TEST_F(SeasonOverviewTest, TheChartsBarsMeasureTheYieldsWorkedOutByHand) {
    // Mustard is still being cleaned: no yield, no bar. Barley (92·300 + 80·100) / 400 = 89,
    // oats 60.5, wheat 87.35, triticale (45.5·200 + 50·200) / 400 = 47.75.
    database.addLot(2025, 1, "25-A", "NAZ_DRU='hořčice bílá', UKONCENO=NULL, PR=70");
    const QString finished = "UKONCENO='2025-08-01', ";
    database.addLot(2025, 2, "25-B", finished + "NAZ_DRU='ječmen jarní', SUMAPP=300, PR=92");
    database.addLot(2025, 3, "25-C", finished + "NAZ_DRU='ječmen jarní', SUMAPP=100, PR=80");
    database.addLot(2025, 4, "25-D", finished + "NAZ_DRU='oves', PR=60.5");
    database.addLot(2025, 5, "25-E", finished + "NAZ_DRU='pšenice ozimá', PR=87.35");
    database.addLot(2025, 6, "25-F", finished + "NAZ_DRU='tritikale', SUMAPP=200, PR=45.5");
    database.addLot(2025, 7, "25-G", finished + "NAZ_DRU='tritikale', SUMAPP=200, PR=50");
    start();
    SeasonOverview& overview = openOverview();
    ASSERT_EQ(shownRows(overview).size(), 6);
    EXPECT_TRUE(shownRows(overview)[0].startsWith("hořčice bílá | 1 | 0 |"));
    ASSERT_EQ(bars(overview), (QStringList{"ječmen jarní 89", "oves 60.5", "pšenice ozimá 87.35",
                                           "tritikale 47.75"}));
    EXPECT_EQ(chart(overview).accessibleDescription(),
              "Výnos podle druhů (ukončené partie): ječmen jarní 89 %; oves 60,5 %; "
              "pšenice ozimá 87,35 %; tritikale 47,75 %");

    // The window at its designed size gives the chart its three fifths of the height.
    EXPECT_EQ(overview.size(), QSize(760, 620));
    EXPECT_GT(chart(overview).height(), 330);
    savePicture(chart(overview), "season-overview-chart");
    const QImage picture = chart(overview).grab().toImage();
    const BarPicture measured(picture);
    ASSERT_GT(measured.axisLength, 400) << "a readable axis";
    const double yields[] = {89, 60.5, 87.35, 47.75};
    ASSERT_EQ(measured.bars.size(), std::size(yields)) << "one bar per species with a yield";
    for (size_t index = 0; index < measured.bars.size(); ++index) {
        const MeasuredBar& bar = measured.bars[index];
        EXPECT_EQ(bar.left, measured.zeroX) << index;
        EXPECT_NEAR(bar.length, measured.axisLength * yields[index] / 100, 1) << index;
        if (index > 0) { // evenly spaced: no gap where the mustard would be
            EXPECT_NEAR(bar.top - measured.bars[index - 1].top,
                        measured.bars[1].top - measured.bars[0].top, 1)
                << index;
        }
    }
}

// The report adds up the rows it prints itself; the overview asks the server. Both must
// give the totals worked out by hand for a season of 120 lots.
TEST_F(SeasonOverviewTest, TheServersTotalsAndTheRegistersRowsGiveTheFiguresByHand) {
    // Lot i: MNOZVU = 10.25 i, MNOZCI = 8 i; every third lot finished with 100 kg
    // delivered, yielding 50 % (i divisible by 6) or 70 % (the others), 20 lots each.
    QStringList values;
    for (int lot = 1; lot <= 120; ++lot)
        values << QString("(2025, %1, '25-%1', 'pšenice ozimá', %2, %3, %4, 100, %5)")
                      .arg(lot)
                      .arg(10.25 * lot)
                      .arg(8 * lot)
                      .arg(lot % 3 == 0 ? "'2025-09-01'" : "NULL")
                      .arg(lot % 6 == 0 ? 50 : 70);
    database.execute("insert into pp_vu (ROKS, PORADI, PARTIECELA, NAZ_DRU, MNOZVU, MNOZCI, "
                     "UKONCENO, SUMAPP, PR) values " +
                     values.join(", "));
    start();
    SeasonOverview& overview = openOverview();
    // 1 + … + 120 = 7260: 74 415 kg in, 58 080 kg clean; (20·50 + 20·70) / 40 = 60 %.
    EXPECT_EQ(shownRows(overview), (QStringList{"pšenice ozimá | 120 | 40 | 74 415 | 58 080 | 60",
                                                "celkem | 120 | 40 | 74 415 | 58 080 | 60"}));
    LotTotaller totaller(registerRows(*form)->records());
    for (int row = 0; row < registerRows(*form)->rowCount(); ++row)
        totaller.add(registerRows(*form)->record(row));
    const LotTotals& totals = totaller.totals();
    EXPECT_EQ(totals.lots, 120);
    EXPECT_EQ(totals.finished, 40);
    EXPECT_EQ(totals.intake, 744150000);
    EXPECT_EQ(totals.clean, 580800000);
    EXPECT_EQ(totals.yieldHundredths(), 6000);
}

// The demo season, as the plant's users see it.
TEST_F(SeasonOverviewTest, TheDemoSeasonHasItsPicture) {
    database.loadDemoData(120, 2025);
    start();
    SeasonOverview& overview = openOverview();
    EXPECT_GE(shownRows(overview).size(), 4) << "the demo has several species";
    overview.resize(900, 640);
    savePicture(overview, "season-overview");
}

// Lots without a species are one group of their own, never read as the season's total.
TEST_F(SeasonOverviewTest, LotsWithoutASpeciesAreNotTheTotal) {
    database.execute("alter table pp_vu modify NAZ_DRU varchar(40) null");
    database.addLot(2025, 1, "25-A", "NAZ_DRU=NULL, UKONCENO='2025-08-01', SUMAPP=100, PR=50");
    database.addLot(2025, 2, "25-B", "NAZ_DRU='', UKONCENO='2025-08-01', SUMAPP=300, PR=70");
    database.addLot(2025, 3, "25-C", "NAZ_DRU='oves', UKONCENO=NULL, MNOZVU=2500");
    start();
    SeasonOverview& overview = openOverview();
    const QStringList rows = shownRows(overview);
    ASSERT_EQ(rows.size(), 3) << rows.join("\n").toStdString();
    // (50 * 100 + 70 * 300) / 400 = 65
    EXPECT_TRUE(rows[0].startsWith("(bez druhu) | 2 | 2 |")) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith("| 65")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("oves | 1 | 0 | 2 500 |")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith("celkem | 3 | 2 |")) << rows[2].toStdString();
    EXPECT_EQ(bars(overview), QStringList{"(bez druhu) 65"});
}

TEST_F(SeasonOverviewTest, EveryControlHasAName) {
    addSeason();
    start();
    EXPECT_EQ(unnamedControls(openOverview()), QStringList());
}

} // namespace
