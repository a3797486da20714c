#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/CellEditorStrip.h>
#include <app/TForm1.h>
#include <reports/SeasonOverview.h>
#include <reports/SeasonTotals.h>
#include <widgets/DataGrid.h>
#include <widgets/Formats.h>

#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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
        form->findChild<QAction*>("PrehledSezony1")->trigger();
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

    // The chart's bars from the top down, as "species value".
    static QStringList bars(SeasonOverview& overview) {
        QChart* chart = overview.GrafVynosu->chart();
        auto* series = qobject_cast<QHorizontalBarSeries*>(chart->series().value(0));
        auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
        if (!series || !axis)
            return {"no chart"};
        QStringList shown;
        const QStringList names = axis->categories();
        for (int index = int(names.size()) - 1; index >= 0; --index)
            shown << names[index] + " " + QString::number(series->barSets()[0]->at(index));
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
    select(shownLots().indexOf("25-B"), "MNOZCI");
    form->findChild<QAction*>("Zmnit1")->trigger();
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    typeText(edit, "400");
    editorStrip(*form)->vstButton3->click();
    ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(shownRows(overview).value(1), "pšenice ozimá | 3 | 2 | 1 800,5 | 1 200 | 80");

    select(shownLots().indexOf("25-D"), "NAZ_DRU");
    form->findChild<QAction*>("Nf2")->trigger(); // all species but the barley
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
    form->findChild<QAction*>("PrehledSezony1")->trigger();
    EXPECT_EQ(shownRows(overview), QStringList());
    EXPECT_EQ(bars(overview), QStringList());
    EXPECT_EQ(overview.GrafVynosu->chart()->title(), "Výnos podle druhů: žádné partie");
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
