#include "support/FormFixture.h"
#include "support/FormParts.h"

#include <app/TForm1.h>
#include <reports/ReportModule.h>
#include <reports/SeasonReport.h>
#include <widgets/ErrorReport.h>
#include <widgets/Formats.h>
#include <widgets/QtDesktop.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

using namespace velmora;

namespace {

class SeasonReportTest : public FormFixture {
protected:
    const CzechLocale czech;
    void SetUp() override {
        FormFixture::SetUp();
        pdfPath = work.filePath("report.pdf");
        desktop.printTo = pdfPath; // the preview's "Print to File (PDF)"
    }

    void printReport() {
        trigger(*form, "TiskSezony1");
        ASSERT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
        ASSERT_EQ(desktop.previewTitles.last(), "Tisk sezóny " + seasonSelector(*form)->editText());
        // Without a printer the print dialog can only save a PDF; it proposes one.
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            EXPECT_TRUE(desktop.proposedPdfs.last().endsWith(
                "/velmora-" + seasonSelector(*form)->editText() + ".pdf"))
                << desktop.proposedPdfs.last().toStdString();
        }
    }

    static QString run(const QString& program, const QStringList& arguments) {
        QProcess tool;
        tool.start(program, arguments);
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            ADD_FAILURE() << program.toStdString()
                          << " failed: " << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    // The PDF's pages as text, read back with Debian's poppler-utils; runs of spaces
    // (digit groups and the layout's own) become one space.
    QStringList pages() const {
        QStringList texts = run("pdftotext", {"-layout", pdfPath, "-"}).split(u'\f');
        if (!texts.isEmpty() && texts.last().trimmed().isEmpty())
            texts.removeLast();
        for (QString& text : texts)
            text.replace(QChar(0xA0), u' ').replace(QRegularExpression(" {2,}"), " ");
        return texts;
    }
    int pdfPageCount() const {
        const QRegularExpressionMatch pages =
            QRegularExpression(R"(Pages:\s+(\d+))").match(run("pdfinfo", {pdfPath}));
        return pages.hasMatch() ? pages.captured(1).toInt() : -1;
    }

    // The page's number and the count on every page, and the totals on the last only.
    static void expectNumberedPages(const QStringList& texts, const QString& heading) {
        for (int page = 1; page <= texts.size(); ++page) {
            const QString& text = texts[page - 1];
            EXPECT_TRUE(text.contains(QString("strana %1 z %2").arg(page).arg(texts.size())))
                << page;
            EXPECT_TRUE(text.contains(heading)) << page;
            EXPECT_TRUE(text.contains("čistého kg")) << "column titles on page " << page;
            EXPECT_EQ(text.contains("Celkem partií"), page == texts.size()) << page;
        }
    }
    // The lot of each printed row, in print order: the code after the row's position.
    static QStringList printedLots(const QString& page) {
        QStringList lots;
        static const QRegularExpression row(R"(^ ?\d+ (\d\d-\S+))",
                                            QRegularExpression::MultilineOption);
        for (auto match = row.globalMatch(page); match.hasNext();)
            lots << match.next().captured(1);
        return lots;
    }
    void savePdfPicture(const QString& name) const {
        QDir().mkpath(VELMORA_PICTURE_DIR);
        run("pdftoppm", {"-png", "-r", "90", "-f", "1", "-l", "1", "-singlefile", pdfPath,
                         VELMORA_PICTURE_DIR "/" + name});
        EXPECT_TRUE(QFile::exists(VELMORA_PICTURE_DIR "/" + name + ".png"));
    }

    QString pdfPath;
};

QString lotCode(int lot) { return QString("25-100-%1").arg(lot, 5, 10, QChar('0')); }

TEST_F(SeasonReportTest, ASeasonOf200LotsOnNumberedPagesWithItsTotals) {
    // Odd lots are finished: every fourth from the first yields 40 % of 1000 kg delivered,
    // every fourth from the third 60 % of 3000 kg, so the season yields 55 %.
    QStringList values;
    for (int lot = 1; lot <= 200; ++lot) {
        const bool finished = lot % 2 == 1;
        values << QString("(2025, %1, '%2', 'pšenice ozimá', %3, %4, %5, %6, %7)")
                      .arg(lot)
                      .arg(lotCode(lot))
                      .arg(lot % 4 == 3 ? 3000 : 1000)
                      .arg(1000 + lot)
                      .arg(900 + lot * 0.25)
                      .arg(finished ? "'2025-09-01'" : "NULL")
                      .arg(!finished      ? 0
                           : lot % 4 == 1 ? 40
                                          : 60);
    }
    database.execute("insert into pp_vu (ROKS, PORADI, PARTIECELA, NAZ_DRU, SUMAPP, MNOZVU, "
                     "MNOZCI, UKONCENO, PR) values " +
                     values.join(", "));
    database.addLot(2026, 1, "26-100-00001");
    start();
    printReport();

    const QStringList texts = pages();
    const int count = pdfPageCount();
    ASSERT_GE(count, 4) << "200 lots do not fit a few pages";
    ASSERT_EQ(texts.size(), count);
    expectNumberedPages(texts, "Evidence čištění – sezóna 2025");
    EXPECT_TRUE(texts[0].contains("Filtr: žádný"));
    QStringList lots, printed;
    for (int lot = 1; lot <= 200; ++lot)
        lots << lotCode(lot);
    QList<int> lotsPerPage;
    for (const QString& text : texts) {
        printed += printedLots(text);
        lotsPerPage << int(printedLots(text).size());
    }
    EXPECT_EQ(printed, lots) << "every lot once, in the register's order";
    EXPECT_FALSE(texts.join("").contains("26-100-00001"));
    // Full pages but the last.
    for (int page = 1; page < count - 1; ++page)
        EXPECT_EQ(lotsPerPage[page], lotsPerPage[0]) << page + 1;
    EXPECT_GE(lotsPerPage[0], 30) << "a page holds a readable number of rows";
    EXPECT_LE(lotsPerPage.last(), lotsPerPage[0]);
    EXPECT_TRUE(texts.last().contains(
        "Celkem partií: 200, ukončených: 100 do velmrora: 220 100 kg čistého: 185 025 kg "
        "výnos: 55 %"))
        << texts.last().toStdString();
    savePdfPicture("season-report");
}

// Where the words of the last page lie (points from the top), as poppler reads them.
struct Word {
    QString text;
    double top;
};

TEST_F(SeasonReportTest, TheTotalsLieBelowTheColumnTitlesWhereverThePagesBreak) {
    const auto season = [this](int count) {
        database.execute("delete from pp_vu");
        QStringList values;
        for (int lot = 1; lot <= count; ++lot)
            values << QString("(2025, %1, '%2', 100, 1000, 900)").arg(lot).arg(lotCode(lot));
        database.execute("insert into pp_vu (ROKS, PORADI, PARTIECELA, SUMAPP, MNOZVU, MNOZCI) "
                         "values " +
                         values.join(", "));
        form->udelejSQL();
        printReport();
    };
    const auto lastPageWords = [this] {
        const QString html = run("pdftotext", {"-bbox", pdfPath, "-"});
        const QString last = html.mid(html.lastIndexOf("<page"));
        static const QRegularExpression word(
            R"re(<word xMin="[\d.]+" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re");
        QList<Word> words;
        for (auto match = word.globalMatch(last); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            words.push_back({found.captured(2), found.captured(1).toDouble()});
        }
        return words;
    };
    start();
    season(150);
    const int perPage = int(printedLots(pages()[0]).size());
    ASSERT_GE(perPage, 30);
    for (int count : {perPage - 4, perPage - 3, perPage - 2, perPage - 1, perPage, perPage + 1,
                      2 * perPage - 2, 2 * perPage}) {
        season(count);
        const QStringList texts = pages();
        const int expectedPages = (count + 3 + perPage - 1) / perPage; // the totals take 3 rows
        ASSERT_EQ(texts.size(), expectedPages) << count << " lots";
        expectNumberedPages(texts, "Evidence čištění – sezóna 2025");
        double titles = -1, totals = -1, lastLot = -1;
        for (const Word& word : lastPageWords()) {
            if (word.text == "čistého" && titles < 0)
                titles = word.top;
            if (word.text == "Celkem")
                totals = word.top;
            if (word.text.startsWith("25-100-"))
                lastLot = word.top;
        }
        EXPECT_GT(titles, 0) << count;
        EXPECT_GT(totals, titles + 5) << count << " lots: the totals below the column titles";
        EXPECT_GT(totals, lastLot) << count << " lots: and below the last lot";
    }
}

TEST_F(SeasonReportTest, TheDemoSeasonPrintsEveryLotOnce) {
    database.loadDemoData(300, 2025);
    start();
    printReport();
    const QStringList texts = pages();
    ASSERT_EQ(texts.size(), pdfPageCount());
    expectNumberedPages(texts, "Evidence čištění – sezóna 2025");
    EXPECT_EQ(printedLots(texts.join("\n")), shownLots());
    EXPECT_TRUE(texts.last().contains("Celkem partií: 300,")) << texts.last().toStdString();
    savePdfPicture("season-report-demo");
}

TEST_F(SeasonReportTest, PrintsTheRegisterAsShownNumbersWholeLongTextsCut) {
    const QString longName = "Zemědělské obchodní družstvo Bystřice pod Hostýnem a okolí, "
                             "středisko Chropyně";
    database.addLot(2025, 1, "25-A",
                    "MNOZVU=100534.61, MNOZCI=99999.99, NAZEVPODNI='" + longName +
                        "', UKONCENO='2025-09-15'");
    database.addLot(2025, 2, "25-B", "NAZ_DRU='ječmen jarní'");
    database.addLot(2025, 3, "25-C");
    start();
    select(0, "PORADI");
    trigger(*form, "Setditsestupn1"); // the last lot first
    select(shownLots().indexOf("25-B"), "NAZ_DRU");
    trigger(*form, "Nf2"); // not the barley
    ASSERT_EQ(shownLots(), (QStringList{"25-C", "25-A"}));
    printReport();

    const QStringList texts = pages();
    ASSERT_EQ(texts.size(), 1);
    const QString& text = texts[0];
    EXPECT_TRUE(text.contains("Filtr: " + form->listState().textFiltr.simplified()))
        << text.toStdString();
    EXPECT_TRUE(text.contains("vytištěno " + displayDate(QDate::currentDate())));
    EXPECT_EQ(printedLots(text), (QStringList{"25-C", "25-A"}));
    for (const char* whole : {"100534,61", "99999,99", "15.09.2025", "pořadí", "čistého kg"})
        EXPECT_TRUE(text.contains(whole)) << whole;
    EXPECT_FALSE(text.contains(longName)) << "the name is cut to its column";
    EXPECT_TRUE(text.contains("Zemědělské")) << text.toStdString();
    EXPECT_TRUE(text.contains("…"));
    EXPECT_TRUE(text.contains("strana 1 z 1"));
}

TEST_F(SeasonReportTest, AnEmptySeasonPrintsItsZeroTotals) {
    start();
    printReport();
    const QStringList texts = pages();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("strana 1 z 1"));
    EXPECT_TRUE(texts[0].contains(
        "Celkem partií: 0, ukončených: 0 do velmrora: 0 kg čistého: 0 kg výnos: –"))
        << texts[0].toStdString();
}

TEST_F(SeasonReportTest, AFileThatCannotBeWrittenIsNamedAndNothingIsLeft) {
    database.addLot(2025, 1, "25-A");
    start();
    QDir(work.path()).mkdir("report.pdf");
    const QStringList before = QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const SeasonReport report(*registerGrid(*form), {"2025", "", QDateTime::currentDateTime()});
    EXPECT_FALSE(reportErrors([&] { report.writePdf(pdfPath, form.get()); }));
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains("report.pdf")) << boxes.errors[0].toStdString();
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before)
        << "no temporary file is left beside it";
    EXPECT_TRUE(QDir(work.filePath("report.pdf")).isEmpty()) << "nothing inside the folder";
}

// The menu's own preview paints the same pages through the printer.
TEST_F(SeasonReportTest, ThePrintPreviewShowsTheReportsPages) {
    for (int lot = 1; lot <= 70; ++lot)
        database.addLot(2025, lot, lotCode(lot));
    start();
    printReport();
    const int pdfPages = pdfPageCount();
    ASSERT_GE(pdfPages, 2);

    // The preview dialog itself, closed as soon as it shows its pages.
    QtDesktop qtDesktop(reportModule().printPreview);
    setDesktop(&qtDesktop);
    int previewPages = -1;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        if (auto* preview = dialog->findChild<QPrintPreviewWidget*>())
            previewPages = preview->pageCount();
        dialog->reject();
    });
    trigger(*form, "TiskSezony1");
    setDesktop(&desktop);
    EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join("\n").toStdString();
    EXPECT_EQ(title, "Tisk sezóny 2025");
    EXPECT_EQ(previewPages, pdfPages);
}

// Pages the print dialog asks for, such as a reprint of the last page.
TEST_F(SeasonReportTest, APageRangePrintsJustThosePages) {
    for (int lot = 1; lot <= 70; ++lot)
        database.addLot(2025, lot, lotCode(lot));
    start();
    const SeasonReport report(*registerGrid(*form), {"2025", "", QDateTime::currentDateTime()});
    {
        QPdfWriter writer(pdfPath);
        writer.setPageLayout(SeasonReport::pageLayout());
        ASSERT_EQ(report.pageCount(writer), 2);
        ASSERT_TRUE(report.paint(writer, nullptr, 2, 9));
    }
    const QStringList texts = pages();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].contains("strana 2 z 2"));
    EXPECT_TRUE(texts[0].contains("Celkem partií: 70,"));
    EXPECT_FALSE(printedLots(texts[0]).contains(lotCode(1)));
    EXPECT_TRUE(printedLots(texts[0]).contains(lotCode(70)));
}

} // namespace
