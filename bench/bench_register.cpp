// Times the register rebuild (statement, fetch, grid model ready) on a season of 20,000
// lots, and the PP list on a year of a million PP documents (about 50,000 lots), each
// against a bare fetch of the same statement with the client library in the same run.
// Also the crate panel's reload at a row move over 200,000 crates, the CSV and Excel exports and
// the season report of the season, and the season totals window. Usage: velmora_bench PORT [LOTS
// [DOCUMENTS [CRATES]]]
//        (a MariaDB server with root without password on PORT)
// Compared sides run in turns, the one going first changing from round to round, so that a
// load that comes and goes on the machine meets both alike; each line gives the median with
// the quartiles and the extremes of its rounds, and the ratio's of the rounds' own ratios.
#include "../tests/support/FormParts.h"
#include "BenchSupport.h"
#include <app/CratePanel.h>
#include <app/TForm1.h>
#include <changelog/TFhistorie.h>
#include <filter/ListStatements.h>
#include <intake/TFpp.h>
#include <lookup/TFhledat.h>
#include <reports/CsvExport.h>
#include <reports/ExcelExport.h>
#include <reports/ReportModule.h>
#include <reports/SeasonOverview.h>
#include <reports/SeasonReport.h>
#include <services/MemoryReuse.h>
#include <services/Messages.h>
#include <widgets/DateEdit.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mysql.h>
#include <sys/resource.h>
#include <vector>
#include <xlsxwriter.h>

namespace {

const char* databaseName = "velmora_bench";

using namespace velmora::bench;

void seed(unsigned port, int lots) {
    MYSQL* mysql = connect(port, nullptr);
    run(mysql, QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 DEFAULT CHARACTER "
                              "SET cp1250; USE %1")
                   .arg(QLatin1String(databaseName)));
    QFile schema(QStringLiteral(VELMORA_SOURCE_DIR "/sql/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "sql/schema.sql cannot be read\n");
        std::exit(1);
    }
    run(mysql, QString::fromUtf8(schema.readAll()));
    QFile audit(QStringLiteral(VELMORA_SOURCE_DIR "/sql/audit.sql"));
    audit.open(QIODevice::ReadOnly);
    run(mysql, QString::fromUtf8(audit.readAll()));
    // The data is loaded as the program would write it: not logged as made outside it.
    run(mysql, QStringLiteral("SET @velmora_loguje = 1"));
    run(mysql,
        QStringLiteral(
            "SET NAMES utf8mb4; INSERT INTO pp_vu (ROKS, PORADI, PODNIK, PARTIE, DRUH, ODRUDA, "
            "NAZ_DRU, NAZ_ODRU, STUPEN, NAZEVOSIVA, ICO, NAZEVPODNI, KODPAR, CISLO_PRIH, "
            "PARTIECELA, SUMAPP, UZN_PLOCH, ODHAD_VYN, DAT_VU, MNOZVU, LINKA1, LINKA2, ODHADPR, "
            "ODHADVU, MNOZCI, UKONCENO, PR, VYNOS, POZNAMKA) "
            "SELECT 2025, seq, 100 + seq % 300, concat('25', 10000 + seq), 'PSO', 'JUL', "
            "'pšenice ozimá', 'Julie', 'C1', 'pšenice ozimá Julie C1', 12345678 + seq, "
            "concat('Zemědělská společnost Kroměříž a.s. ', seq % 300), "
            "concat('CZ 25-', 100 + seq % 300, '-', 10000 + seq), 10000 + seq, "
            "concat('25-', 100 + seq % 300, '-', 10000 + seq), 20000 + seq % 977, "
            "10 + seq % 50, 60 + seq % 400, '2025-07-01' + interval seq % 90 day, "
            "19000 + seq % 977, 'L1', 'Petkus', 82.5, 15675, 16000 + seq % 500, "
            "if(seq % 3 = 0, NULL, '2025-09-15'), 80.25, 1600.5, "
            "if(seq % 4 = 0, 'vlhkost 14,5 %', '') FROM seq_1_to_%1")
            .arg(lots));
    mysql_close(mysql);
}

// A bare fetch of a statement with the client library, on a connection that is already
// open as the program's own is: every cell is touched, nothing is kept.
double warmFetch(MYSQL* mysql, const QByteArray& sql) {
    QElapsedTimer timer;
    timer.start();
    check(mysql, mysql_real_query(mysql, sql.constData(), sql.size()));
    MYSQL_RES* result = mysql_store_result(mysql);
    if (!result) {
        std::fprintf(stderr, "bare fetch: %s\n", mysql_error(mysql));
        std::exit(1);
    }
    const unsigned columns = mysql_num_fields(result);
    size_t bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        for (unsigned c = 0; c < columns; ++c)
            if (row[c])
                bytes += lengths[c] + static_cast<unsigned char>(row[c][0]);
    }
    mysql_free_result(result);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (bytes == 0)
        std::fprintf(stderr, "no data fetched\n");
    return ms;
}

// A connection of the client library's own for bare fetches, opened once and kept, as the
// program keeps its own; `sessionSetup` is what the program sets in its session.
class BareClient {
public:
    explicit BareClient(unsigned port, const QString& sessionSetup = {})
        : m_mysql(connect(port, databaseName)) {
        if (!sessionSetup.isEmpty())
            run(m_mysql, sessionSetup);
    }
    ~BareClient() { mysql_close(m_mysql); }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;
    double fetch(const QString& sql) { return warmFetch(m_mysql, sql.toUtf8()); }

private:
    MYSQL* m_mysql;
};

void seedDocuments(unsigned port, int documents) {
    MYSQL* mysql = connect(port, databaseName);
    run(mysql,
        QStringLiteral(
            "SET NAMES utf8mb4; INSERT INTO pp (CISLOPP, den, PODNIK, PARTIE, ICO, NAZEVPODNI, "
            "SIDLO, KODPAR, DRUH, ODRUDA, STUPEN, NAZ_DRU, NAZ_ODRU, NAZEVOSIVA, HMOTNOSTPP, "
            "sloupartie) SELECT concat('PP', seq), '2025-01-01' + interval seq % 365 day, "
            "100 + seq % 50000 % 400, concat('25', 10000 + seq % 50000), 12345678, "
            "concat('Zemědělská společnost ', seq % 50000 % 400), 'Kroměříž', "
            "concat('CZ 25-', seq % 50000), 'PSO', 'JUL', 'C1', 'pšenice ozimá', 'Julie', "
            "'pšenice ozimá Julie C1', 1000 + seq % 9000, '' FROM seq_1_to_%1; ANALYZE TABLE pp")
            .arg(documents));
    mysql_close(mysql);
}

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

double timed(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return elapsedMs(timer);
}

// A side's rounds: the median, the quartiles and the extremes.
struct Spread {
    double median, lower, upper, least, most;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&values](double share) {
        const double place = share * double(values.size() - 1);
        const size_t below = size_t(place);
        const size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (place - double(below));
    };
    return {at(0.5), at(0.25), at(0.75), values.front(), values.back()};
}

double median(const std::vector<double>& values) { return spreadOf(values).median; }

// "49.7 ms (quartiles 48.1-51.0, all 47.0-60.2)"; `unit` empty for a ratio.
std::string describe(const Spread& spread, const char* unit, int decimals) {
    char text[160];
    std::snprintf(text, sizeof text, "%.*f%s (quartiles %.*f-%.*f, all %.*f-%.*f)", decimals,
                  spread.median, unit, decimals, spread.lower, decimals, spread.upper, decimals,
                  spread.least, decimals, spread.most);
    return text;
}

// Two sides timed in the same rounds, with each round's ratio of the first to the second.
struct InTurns {
    std::vector<double> ours, other, ratios;
};

// Runs `ours` and `other` (each returning its milliseconds) `rounds` times in turns, the
// one going first changing every round, after `warmUp` rounds that are not counted.
InTurns inTurns(int rounds, int warmUp, const std::function<double()>& ours,
                const std::function<double()>& other) {
    InTurns result;
    for (int round = -warmUp; round < rounds; ++round) {
        double a = 0, b = 0;
        if (round % 2 == 0) {
            a = ours();
            b = other();
        } else {
            b = other();
            a = ours();
        }
        if (round < 0)
            continue;
        result.ours.push_back(a);
        result.other.push_back(b);
        result.ratios.push_back(a / b);
    }
    return result;
}

void printSide(const char* name, const char* includes, const std::vector<double>& ms,
               int decimals = 1) {
    std::printf("  %-14s %-36s %s\n", name, includes,
                describe(spreadOf(ms), " ms", decimals).c_str());
}

void printRatio(const InTurns& turns, const char* target) {
    std::printf("  ratio of each round: %s (target %s)\n",
                describe(spreadOf(turns.ratios), "", 2).c_str(), target);
}

// Ten crates for each lot of the season (crate numbers 1, 2, ...): the first 430 lots
// hold the crates below 4301 that the register's panel lists.
void seedCrates(unsigned port, int crates) {
    MYSQL* mysql = connect(port, databaseName);
    run(mysql, QStringLiteral("SET NAMES utf8mb4; INSERT INTO sklpalety (cislo, PARTIECELA, MISTO, "
                              "ZUSTATEK, PUVZUSTA, ZBYTEK, MJ, STREDISKO, NAZ_DRU, NAZ_ODRU, "
                              "STUPEN, NAZEVOSIVA, DATUMBAL, PPOHYB, CPC) SELECT seq, "
                              "concat('25-', 100 + ((seq - 1) div 10 + 1) % 300, '-', 10000 + "
                              "(seq - 1) div 10 + 1, '-', lpad((seq - 1) % 10 + 1, 2, '0')), "
                              "'SKLAD1', 500 + seq % 300, 800, 500 + seq % 300, 'kg', '11', "
                              "'pšenice ozimá', 'Julie', 'C1', 'pšenice ozimá Julie C1', "
                              "'2025-09-01', '2025-09-01', 'DU' FROM seq_1_to_%1; "
                              "ANALYZE TABLE sklpalety")
                   .arg(crates));
    mysql_close(mysql);
}

// Moves through `moves` lots that hold crates, reloading the crate panel at each, and
// times the reloads against bare fetches of the same statements; then holds Down over
// 500 lots with the presses queued up, as key repeat queues them.
void benchCratePanel(velmora::TForm1& form, unsigned port, int crates, int moves) {
    velmora::CratePanel& panel = *cratePanel(form);
    MYSQL* mysql = connect(port, databaseName);
    std::vector<double> moving, reloading, bare;
    QElapsedTimer timer;
    for (int move = 1; move <= moves; ++move) {
        timer.start();
        registerRows(form)->setCurrentRow(move % 400);
        moving.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        panel.FDQuery1AfterScroll(); // what the panel runs once the register is at rest
        panel.DBGrid2->model()->rowCount();
        reloading.push_back(double(timer.nsecsElapsed()) / 1e6);
        bare.push_back(warmFetch(mysql, panel.FDQuery1b->text().toUtf8()));
    }
    mysql_close(mysql);
    std::printf("crate panel over %d crates: %d row moves, %d crates listed at the last\n", crates,
                moves, panel.FDQuery1b->rowCount());
    InTurns turns{reloading, bare, {}};
    for (size_t move = 0; move < reloading.size(); ++move)
        turns.ratios.push_back(reloading[move] / bare[move]);
    printSide("panel reload", "(statement, fetch, sums, grid):", reloading, 3);
    printSide("bare fetch", "(mysql_store_result + fields):", bare, 3);
    printRatio(turns, "at most 1.3");
    std::printf("  the move itself (register grid, note box): %.3f ms\n", median(moving));

    registerRows(form)->setCurrentRow(0);
    QApplication::processEvents();
    registerGrid(form)->setFocus();
    int reloads = 0;
    const auto counter =
        QObject::connect(panel.FDQuery1b, &velmora::DataSet::opened, [&reloads] { ++reloads; });
    timer.start();
    for (int press = 0; press < 500; ++press)
        QApplication::postEvent(registerGrid(form),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    while (registerRows(form)->currentRow() < 500 || panel.reloadPending())
        QApplication::processEvents();
    QObject::disconnect(counter);
    const bool onCursor = panel.FDQuery1b->text().contains(
        registerRows(form)->current(QStringLiteral("PARTIECELA")).text() + QStringLiteral("-%"));
    std::printf("Down held over 500 lots: %d panel reload(s) in %.1f ms; the panel shows the lot "
                "where the cursor stopped: %s\n",
                reloads, double(timer.nsecsElapsed()) / 1e6, onCursor ? "yes" : "no");
    std::fflush(stdout);
}

// Times `ours` (after `prepare`, untimed) against a bare fetch of the statement `bare`
// gives, in turns, and prints both, their ratio and the peak memory so far.
void compare(const QString& what, const char* name, int rounds,
             const std::function<void()>& prepare, const std::function<void()>& ours,
             const std::function<double()>& bare, const std::function<int()>& rowsShown,
             const char* target = "at most 1.3") {
    const InTurns turns = inTurns(
        rounds, 2,
        [&] {
            prepare();
            return timed(ours);
        },
        bare);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s: %d rows shown, %d rounds in turns\n", what.toUtf8().constData(), rowsShown(),
                rounds);
    printSide(name, "(statement, fetch, grid model):", turns.ours);
    printSide("bare fetch", "(mysql_store_result + fields):", turns.other);
    printRatio(turns, target);
    std::printf("  peak memory so far: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    std::fflush(stdout);
}

// The least any program spends on the same cells with libxlsxwriter: every non-NULL value
// of the shown columns as a number or as its bytes, one format, no titles, no totals.
void bareXlsx(const velmora::DataGrid& grid, const QString& path) {
    const velmora::db::ResultSet& rows = grid.dataSet().records();
    const std::vector<velmora::ShownColumn> columns = grid.shownColumns();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.toUtf8().constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* number = workbook_add_format(workbook);
    format_set_num_format(number, "#,##0.00");
    std::string text;
    for (int row = 0; row < rows.rowCount(); ++row)
        for (size_t index = 0; index < columns.size(); ++index) {
            const int column = columns[index].record;
            if (column < 0 || rows.isNull(row, column))
                continue;
            const std::string_view raw = rows.raw(row, column);
            text.assign(raw);
            if (rows.field(column).numeric)
                worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(index),
                                       std::strtod(text.c_str(), nullptr), number);
            else
                worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(index), text.c_str(),
                                       nullptr);
        }
    workbook_close(workbook);
}

// Exporting the season as shown against rebuilding it, in the same rounds: the CSV export
// must take at most 1.2 times the rebuild, the Excel workbook less than three times.
void benchExport(velmora::TForm1& form, const QString& folder) {
    std::vector<double> csv, xlsx, bare, rebuilds;
    InTurns csvTurns;
    const velmora::ExportNames names = form.exportNames();
    for (int round = -1; round < 15; ++round) {
        const double rebuild = timed([&form] {
            form.udelejSQL();
            registerGrid(form)->model()->rowCount();
        });
        const double written =
            timed([&] { velmora::exportCsv(*registerGrid(form), folder + "/export.csv", &form); });
        const double workbook = timed([&] {
            velmora::exportXlsx(*registerGrid(form), names, {}, folder + "/export.xlsx", &form);
        });
        const double least = timed([&] { bareXlsx(*registerGrid(form), folder + "/bare.xlsx"); });
        if (round < 0)
            continue; // warm-up
        rebuilds.push_back(rebuild);
        csvTurns.ours.push_back(written);
        csvTurns.ratios.push_back(written / rebuild);
        xlsx.push_back(workbook);
        bare.push_back(least);
    }
    const int lots = registerRows(form)->rowCount();
    std::printf("CSV export of %d lots against the register's rebuild, %zu rounds:\n", lots,
                rebuilds.size());
    printSide("CSV export", "(rows as shown, file written):", csvTurns.ours);
    printSide("udelejSQL", "(statement, fetch, grid model):", rebuilds);
    printRatio(csvTurns, "at most 1.2");
    InTurns xlsxTurns{xlsx, bare, {}};
    for (size_t round = 0; round < xlsx.size(); ++round)
        xlsxTurns.ratios.push_back(xlsx[round] / bare[round]);
    std::vector<double> ofRebuild;
    for (size_t round = 0; round < xlsx.size(); ++round)
        ofRebuild.push_back(xlsx[round] / rebuilds[round]);
    std::printf("Excel export of %d lots, the same rounds:\n", lots);
    printSide("Excel export", "(rows as shown, workbook written):", xlsx);
    printSide("libxlsxwriter", "(the same cells, bare):", bare);
    std::printf("  against the rebuild: %s (target below 3)\n",
                describe(spreadOf(ofRebuild), "", 2).c_str());
    printRatio(xlsxTurns, "what the program adds to the library, at most 1.15");
    std::fflush(stdout);
}

// The season report of every lot as a PDF file, and the totals window's grouped
// statement against a bare fetch of the same statement.
void benchSeasonReports(velmora::TForm1& form, unsigned port, const QString& path) {
    const velmora::SeasonReport report(*registerGrid(form),
                                       {form.seasonText(), {}, QDateTime::currentDateTime()});
    QElapsedTimer timer;
    timer.start();
    report.writePdf(path, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QFile pdf(path);
    QPdfWriter pages(QStringLiteral("/dev/null"));
    pages.setPageLayout(velmora::SeasonReport::pageLayout());
    const int count = report.pageCount(pages);
    std::printf("season report of %d lots: %d pages, %.0f ms (%.1f ms a page), %.1f MiB\n",
                registerRows(form)->rowCount(), count, ms, ms / count,
                double(pdf.size()) / (1024.0 * 1024.0));

    velmora::SeasonOverview overview(
        form, [&form] { return form.seasonText(); }, &form);
    BareClient bare(port);
    compare(
        QStringLiteral("season totals per species"), "refresh", 15, [] {},
        [&overview] { overview.refresh(); },
        [&] { return bare.fetch(overview.FDQueryPrehled->text()); },
        [&overview] { return overview.FDQueryPrehled->rowCount(); });
}

// The lookup dialog over the season's grower names: opening (statement, fetch, grid
// ready) and one narrowing refresh, each against a bare fetch of the same statement.
void benchLookup(velmora::TForm1& form, unsigned port) {
    velmora::TFhledat lookup(form.connection());
    lookup.Tag = 11;
    lookup.sloup = QStringLiteral("NAZEVPODNI");
    const QString where = form.listState().filtrTXT;
    BareClient bare(port);
    compare(
        QStringLiteral("lookup dialog over a season, opening"), "FormShow", 21,
        [&] {
            lookup.done(0);
            lookup.vyhl = where;
        },
        [&] {
            lookup.show();
            lookup.DBGrid1->model()->rowCount();
        },
        [&] { return bare.fetch(lookup.FDQuery2->text()); },
        [&] { return lookup.FDQuery2->rowCount(); });
    compare(
        QStringLiteral("lookup dialog, one narrowing step (\u201Ekroměříž a.s. 12\u201C)"),
        "Timer1Timer", 21, [&] { lookup.Edit1->setText(QStringLiteral("KROMĚŘÍŽ a.s. 12")); },
        [&] {
            lookup.Timer1Timer();
            lookup.DBGrid1->model()->rowCount();
        },
        [&] { return bare.fetch(lookup.FDQuery2->text()); },
        [&] { return lookup.FDQuery2->rowCount(); });
    lookup.done(0);
}

// A cell save with the change log against the same save in a second main window started
// while the table was renamed away (so it logs nothing), in turns, and the history of one
// lot with 1,000 changes among 1,000,000 log rows against a bare fetch of the statement.
void benchChangeLog(velmora::TForm1& form, unsigned port) {
    MYSQL* mysql = connect(port, databaseName);
    run(mysql, QStringLiteral("RENAME TABLE pp_vu_zmeny TO pp_vu_zmeny_jinde"));
    velmora::TForm1 unlogged;
    unlogged.show();
    QApplication::processEvents();
    run(mysql, QStringLiteral("RENAME TABLE pp_vu_zmeny_jinde TO pp_vu_zmeny"));
    velmora::TForm1 withLog; // made alike, so that only the log differs
    withLog.show();
    QApplication::processEvents();

    int typed = 0;
    const auto saveOne = [&typed](velmora::TForm1& window, int row) {
        int lineColumn = -1; // the designed layout: display order is the model's
        const velmora::GridColumns columns = registerGrid(window)->columns();
        for (size_t index = 0; index < columns.size(); ++index)
            if (columns[index].field == QLatin1String("LINKA1"))
                lineColumn = int(index);
        registerGrid(window)->setCurrentIndex(
            registerGrid(window)->model()->index(row, lineColumn));
        window.Zmnit1Click();
        editorStrip(window)->Edit1->setText(QStringLiteral("L%1").arg(++typed % 1000));
        QElapsedTimer timer;
        timer.start();
        window.vstButton3Click();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    std::vector<double> logged, plain;
    for (int save = 0; save < 300; ++save) {
        if (save % 2 == 0) {
            logged.push_back(saveOne(withLog, 0));
            plain.push_back(saveOne(unlogged, 1));
        } else { // the other one first: neither gains from going second
            plain.push_back(saveOne(unlogged, 1));
            logged.push_back(saveOne(withLog, 0));
        }
    }
    std::printf("cell save with the change log: %.2f ms, without it %.2f ms, ratio %.2f (target "
                "at most 1.2)\n",
                median(logged), median(plain), median(logged) / median(plain));
    std::fflush(stdout);

    run(mysql, QStringLiteral("INSERT INTO pp_vu_zmeny (lot_id, partiecela, roks, sloupec, "
                              "titulek, stara, nova, cislopc, uzivatel, pocitac, verze, cas) "
                              "SELECT 1 + seq % 1000, concat('25-', seq % 1000), '2025', "
                              "'LINKA1', 'LINKA1', concat('L', seq), concat('L', seq + 1), 'DU', "
                              "'velin', 'PC-VELIN', '1.0.0.0', now() - interval seq second "
                              "FROM seq_1_to_1000000; ANALYZE TABLE pp_vu_zmeny"));
    mysql_close(mysql);
    velmora::TFhistorie history(form.connection(), nullptr, &form);
    BareClient bare(port);
    history.showLot(500, QStringLiteral("25-500"));
    compare(
        QStringLiteral("history of a lot with 1,000 changes among 1,000,000"), "udelejSQL", 21,
        [] {},
        [&history] {
            history.udelejSQL();
            history.listGrid().model()->rowCount();
        },
        [&] { return bare.fetch(history.listGrid().dataSet().text()); },
        [&history] { return history.listGrid().dataSet().rowCount(); });
    history.close();
}

// The PP list over a year and over a month, without the plant's optional index and with
// it (sql/indexes.sql, created in between), side by side in one run.
void benchPpList(velmora::TForm1& form, unsigned port, int documents) {
    velmora::TFpp list(form.connection(), [&form] { return form.seasonText(); });
    list.show();
    const auto openRange = [&](const QDate& from, const QDate& to) {
        return [&list, from, to] {
            list.DateEdit1->setDate(from);
            list.DateEdit2->setDate(to); // each change re-runs the list
            list.DBGrid1->model()->rowCount();
        };
    };
    const auto empty = [&list] {
        list.DateEdit1->setDate(QDate(2024, 1, 1));
        list.DateEdit2->setDate(QDate(2024, 1, 1));
    };
    const auto time = [&](const std::function<void()>& open) {
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run) {
            empty();
            QElapsedTimer timer;
            timer.start();
            open();
            runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        return median(runs);
    };
    const QDate yearFrom(2025, 1, 1), yearTo(2025, 12, 31);
    const QDate monthFrom(2025, 3, 1), monthTo(2025, 3, 31);
    BareClient bare(port, velmora::ppSessionSetup());
    compare(
        QStringLiteral("PP list of a year over %1 documents").arg(documents), "TFpp udelejSQL", 5,
        empty, openRange(yearFrom, yearTo), [&] { return bare.fetch(list.FDQuery1->text()); },
        [&list] { return list.FDQuery1->rowCount(); });
    const double yearWithout = time(openRange(yearFrom, yearTo));
    const double monthWithout = time(openRange(monthFrom, monthTo));
    // As the list was before: the server's default room for temporary tables, no index.
    list.DateEdit1->setDate(yearFrom);
    list.DateEdit2->setDate(yearTo);
    const QString yearStatement = list.FDQuery1->text();
    BareClient asBefore(port);
    std::vector<double> before;
    for (int run = 0; run < 3; ++run)
        before.push_back(asBefore.fetch(yearStatement));
    const double yearBefore = median(before);

    QFile script(QStringLiteral(VELMORA_SOURCE_DIR "/sql/indexes.sql"));
    script.open(QIODevice::ReadOnly);
    MYSQL* mysql = connect(port, databaseName);
    QElapsedTimer building;
    building.start();
    run(mysql, QString::fromUtf8(script.readAll()) + QStringLiteral("\nANALYZE TABLE pp"));
    const double buildMs = double(building.nsecsElapsed()) / 1e6;
    mysql_close(mysql);
    const double yearWith = time(openRange(yearFrom, yearTo));
    const double monthWith = time(openRange(monthFrom, monthTo));
    std::printf("PP list over a year as before (the server's default room for the grouping, no "
                "index; bare fetch): %.1f ms\n",
                yearBefore);
    std::printf("PP list with the grouping in memory, without and with the index of "
                "sql/indexes.sql (built in %.1f s):\n",
                buildMs / 1000);
    std::printf("  year  without %8.1f ms, with %8.1f ms; with both against before %.2f "
                "(target at most 0.20)\n",
                yearWithout, yearWith, yearWith / yearBefore);
    std::printf("  month without %8.1f ms, with %8.1f ms; with both against the year before "
                "%.3f (target at most 0.05), against the year with both %.2f\n",
                monthWithout, monthWith, monthWith / yearBefore, monthWith / yearWith);
    std::fflush(stdout);
}

// Runs `program` until it prints "ready <ms>"; the wall time from the start to that line.
double timeToReady(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    QByteArray said;
    while (!said.contains("ready") && process.waitForReadyRead(30000))
        said += process.readAllStandardOutput();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    process.waitForFinished(30000);
    if (!said.contains("ready")) {
        std::fprintf(stderr, "%s never got ready: %s\n", program.toUtf8().constData(),
                     process.readAllStandardError().constData());
        std::exit(1);
    }
    return ms;
}

// From starting the program to the register of 2,000 lots painted, against a bare Qt
// window that opens one connection, fetches the same rows and paints them.
void benchColdStart(unsigned port, const QString& workFolder) {
    MYSQL* mysql = connect(port, databaseName);
    run(mysql, QStringLiteral(
                   "SET @columns = (SELECT group_concat(column_name) FROM "
                   "information_schema.columns WHERE table_schema = database() AND table_name = "
                   "'pp_vu' AND column_name NOT IN ('id', 'ROKS')); SET @copy = concat('INSERT "
                   "INTO pp_vu (ROKS, ', @columns, ') SELECT 2027, ', @columns, ' FROM pp_vu "
                   "WHERE ROKS = 2025 ORDER BY PORADI LIMIT 2000'); PREPARE copy FROM @copy; "
                   "EXECUTE copy; DEALLOCATE PREPARE copy"));
    mysql_close(mysql);
    // A program folder of its own, whose velmora.ini names the season of 2,000 lots.
    QTemporaryDir programFolder;
    const QString program = programFolder.filePath(QStringLiteral("velmora"));
    QFile::copy(QStringLiteral(VELMORA_PROGRAM), program);
    QFile::copy(
        QStringLiteral(VELMORA_REPORT_MODULE),
        programFolder.filePath(QFileInfo(QStringLiteral(VELMORA_REPORT_MODULE)).fileName()));
    QFile ini(programFolder.filePath(QStringLiteral("velmora.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[TForm1]\r\nFormVersion=0\r\nRxSpinEditROKS_Value=2027\r\n");
    ini.close();

    // Enough rounds for a median that a second run reproduces within a few hundredths.
    const InTurns turns = inTurns(
        31, 1,
        [&] { return timeToReady(program, {QStringLiteral("--measure-start")}, workFolder); },
        [&] {
            return timeToReady(
                QStringLiteral(VELMORA_BARE_START),
                {QString::number(port), QLatin1String(databaseName), QStringLiteral("2027")},
                workFolder);
        });
    std::printf("cold start to the register of 2,000 lots painted, %zu rounds in turns:\n",
                turns.ours.size());
    printSide("velmora", "(process start to rows painted):", turns.ours);
    printSide("bare Qt window", "(one connection, same fetch, paint):", turns.other);
    printRatio(turns, "at most 1.2");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [LOTS]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    velmora::keepFreedMemoryForReuse(); // as the program's start does
    QApplication application(argc, argv);
    velmora::useReportModule(*velmora_report_module()); // linked in, not loaded
    const unsigned port = unsigned(std::atoi(argv[1]));
    const int lots = argc > 2 ? std::atoi(argv[2]) : 20000;
    seed(port, lots);

    QTemporaryDir root;
    workWithSettings(root, port, databaseName);

    const int crates = argc > 4 ? std::atoi(argv[4]) : 200000;
    seedCrates(port, crates);

    benchColdStart(port, root.filePath(QStringLiteral("work")));

    velmora::TForm1 form;
    form.show();
    QApplication::processEvents();

    {
        BareClient bare(port);
        compare(
            QStringLiteral("register of %1 lots").arg(lots), "udelejSQL", 61, [] {},
            [&form] {
                form.udelejSQL();
                registerGrid(form)->model()->rowCount(); // the grid's model is ready
            },
            [&] { return bare.fetch(registerRows(form)->text()); },
            [&form] { return registerRows(form)->rowCount(); }, "at most 1.1");
    }

    benchExport(form, root.path());
    benchSeasonReports(form, port, root.filePath(QStringLiteral("season.pdf")));
    benchCratePanel(form, port, crates, 1000);
    benchLookup(form, port);
    benchChangeLog(form, port);

    const int documents = argc > 3 ? std::atoi(argv[3]) : 1000000;
    seedDocuments(port, documents);
    benchPpList(form, port, documents);
    return 0;
}
