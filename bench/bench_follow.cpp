// How the register follows other workstations, timed side by side in one run on a season of
// 20,000 lots and a change log of 1,000,000 rows:
// - the look at the log's newest row (server time from the server's own profile, and the
//   program's round trip against a bare fetch of the same statement with the client
//   library), and the table status look that serves where there is no log;
// - one lot changed elsewhere brought into the register (the log read after the last row,
//   the lot's row, put in place) against today's full refresh (the refresh button).
// Usage: velmora_bench_follow PORT [LOTS [LOG_ROWS]] (a MariaDB server with root without
// password on PORT). Run it with VELMORA_BENCH_PROGRAM=velmora_bench_follow scripts/bench.sh.
#include "../tests/support/FormParts.h"
#include "BenchSupport.h"
#include <app/TForm1.h>
#include <changelog/ChangeFollow.h>
#include <db/ChangeWatch.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mysql.h>
#include <vector>

namespace {

const char* databaseName = "velmora_bench_follow";

using namespace velmora::bench;

void seed(unsigned port, int lots, int logRows) {
    MYSQL* mysql = connect(port, nullptr);
    run(mysql, QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 DEFAULT CHARACTER "
                              "SET cp1250; USE %1")
                   .arg(QLatin1String(databaseName)));
    run(mysql, fileText(VELMORA_SOURCE_DIR "/sql/schema.sql"));
    run(mysql, fileText(VELMORA_SOURCE_DIR "/sql/audit.sql"));
    // The data is loaded as the program would write it: not logged as made outside it.
    run(mysql, QStringLiteral("SET @velmora_loguje = 1"));
    run(mysql,
        QStringLiteral(
            "INSERT INTO pp_vu (ROKS, PORADI, PODNIK, PARTIE, NAZ_DRU, NAZ_ODRU, STUPEN, "
            "NAZEVPODNI, PARTIECELA, SUMAPP, UZN_PLOCH, ODHAD_VYN, DAT_VU, MNOZVU, LINKA1, "
            "MNOZCI, POZNAMKA) "
            "SELECT 2025, seq, 100 + seq % 300, concat('25', 10000 + seq), 'psenice ozima', "
            "'Julie', 'C1', concat('ZD Kromeriz ', seq % 300), "
            "concat('25-', 100 + seq % 300, '-', 10000 + seq), 20000 + seq % 977, 10 + seq % 50, "
            "60 + seq % 400, '2025-07-01' + interval seq % 90 day, 19000 + seq % 977, 'L1', "
            "16000 + seq % 500, if(seq % 4 = 0, 'vlhkost 14,5 %', '') FROM seq_1_to_%1")
            .arg(lots));
    run(mysql, QStringLiteral("INSERT INTO pp_vu_zmeny (lot_id, partiecela, roks, sloupec, "
                              "titulek, stara, nova, cislopc, uzivatel, pocitac, verze, cas) "
                              "SELECT 1 + seq % %1, concat('25-', seq % 1000), '2025', "
                              "'LINKA1', 'LINKA1', concat('L', seq), concat('L', seq + 1), 'K3', "
                              "'velin', 'PC-VELIN', '1.0.0.0', now() - interval seq second "
                              "FROM seq_1_to_%2; ANALYZE TABLE pp_vu_zmeny")
                   .arg(lots)
                   .arg(logRows));
    mysql_close(mysql);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Round trip of a statement with the client library alone, every cell touched.
double bareRoundTrip(MYSQL* mysql, const QByteArray& sql) {
    QElapsedTimer timer;
    timer.start();
    check(mysql, mysql_real_query(mysql, sql.constData(), sql.size()));
    MYSQL_RES* result = mysql_store_result(mysql);
    if (!result)
        check(mysql, 1);
    while (mysql_fetch_row(result)) {
    }
    mysql_free_result(result);
    return msSince(timer);
}

// The server's own time for a statement, from its profile (SHOW PROFILES), median of `runs`.
double serverTime(MYSQL* mysql, const QString& sql, int runs) {
    run(mysql,
        QStringLiteral("SET SESSION profiling_history_size = 100; SET SESSION profiling = 1"));
    for (int i = 0; i < runs; ++i)
        run(mysql, sql);
    check(mysql, mysql_real_query(mysql, "SHOW PROFILES", 13));
    MYSQL_RES* result = mysql_store_result(mysql);
    std::vector<double> seconds;
    const QByteArray text = sql.toUtf8();
    while (MYSQL_ROW row = mysql_fetch_row(result))
        if (row[2] && QByteArray(row[2]) == text)
            seconds.push_back(std::atof(row[1]));
    mysql_free_result(result);
    run(mysql, QStringLiteral("SET SESSION profiling = 0"));
    return seconds.empty() ? -1 : median(seconds) * 1000;
}

void benchPoll(unsigned port, int logRows) {
    MYSQL* mysql = connect(port, databaseName);
    const QString newest = velmora::newestChangeStatement();
    const QString status = velmora::db::tableStatusStatement(
        QStringLiteral("pp_vu"), [](const QString& text) { return u'\'' + text + u'\''; });

    velmora::db::Connection program;
    program.setParams({QStringLiteral("127.0.0.1"), QString::number(port),
                       QString::fromLatin1(databaseName), QStringLiteral("root"), QString()});
    program.open();
    velmora::LogCursor cursor;
    cursor.startAfter(program.query(newest).integer(0, 0));

    std::vector<double> bare, ours, statusBare;
    for (int i = 0; i < 1000; ++i) {
        bare.push_back(bareRoundTrip(mysql, newest.toUtf8()));
        QElapsedTimer timer;
        timer.start();
        const velmora::LogReading reading = cursor.read(program, QStringLiteral("2025"), QString(),
                                                        {QStringLiteral("DU"), {}, {}, {}});
        ours.push_back(msSince(timer));
        if (!reading.changes.empty())
            std::fprintf(stderr, "the log grew during the benchmark\n");
        statusBare.push_back(bareRoundTrip(mysql, status.toUtf8()));
    }
    std::printf("look at the log's newest row among %d rows: server %.3f ms (target at most 1 "
                "ms), program's look %.3f ms, bare fetch %.3f ms, ratio %.2f\n",
                logRows, serverTime(mysql, newest, 50), median(ours), median(bare),
                median(ours) / median(bare));
    std::printf("table status look (without the log): server %.3f ms, bare fetch %.3f ms\n",
                serverTime(mysql, status, 50), median(statusBare));
    std::fflush(stdout);
    mysql_close(mysql);
}

// One lot changed by another workstation, brought in by the window's follow (the log's rows
// after the last one seen, the lot's row, put in place), against the refresh button's full
// reading of the season.
void benchRefresh(unsigned port, int lots) {
    velmora::TForm1 form;
    form.show();
    QApplication::processEvents();
    QTimer* follow = form.findChild<QTimer*>(QStringLiteral("TimerSledovani"));
    QTimer* status = changeTimer(form);
    MYSQL* colleague = connect(port, databaseName);
    run(colleague, QStringLiteral("SET @velmora_loguje = 1")); // logs its change, as the program
    QSignalSpy followed(&form, &velmora::TForm1::changesFollowed);

    velmora::db::Connection watcher; // as the watcher's session reads
    watcher.setParams(form.connection().params());
    watcher.open();
    velmora::LogCursor cursor;
    cursor.startAfter(watcher.query(velmora::newestChangeStatement()).integer(0, 0));

    std::vector<double> one, read, full;
    for (int turn = 0; turn < 15; ++turn) {
        follow->stop();
        status->stop();
        const int lot = 1 + (turn * 997) % lots;
        run(colleague,
            QStringLiteral("UPDATE pp_vu SET LINKA1 = 'T%1' WHERE id = %2; "
                           "INSERT INTO pp_vu_zmeny (lot_id, roks, sloupec, stara, nova, "
                           "cislopc, cas) VALUES (%2, '2025', 'LINKA1', 'L1', 'T%1', "
                           "'K3', now())")
                .arg(turn)
                .arg(lot));
        QApplication::processEvents();
        // The watcher's part: the log after the last row seen, the lot's row.
        QElapsedTimer timer;
        timer.start();
        const velmora::LogReading reading = cursor.read(watcher, QStringLiteral("2025"), QString(),
                                                        {QStringLiteral("DU"), {}, {}, {}});
        read.push_back(msSince(timer));
        cursor.take(reading, turn);

        // The window's whole path, from the follow's tick to the row painted.
        const int before = int(followed.count());
        timer.restart();
        follow->start(0); // the follow's next tick now
        while (followed.count() == before)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        follow->stop();
        QApplication::processEvents(); // the repaint
        one.push_back(msSince(timer));
    }
    // The refresh button's full reading, after the follow's turns: each reading starts the
    // register anew, and with it the index of its lots by id, which the follow makes once
    // per reading of the season.
    for (int turn = 0; turn < 15; ++turn) {
        QElapsedTimer timer;
        timer.start();
        form.Button1Click();
        registerGrid(form)->model()->rowCount();
        QApplication::processEvents(); // the repaint
        full.push_back(msSince(timer));
    }
    follow->stop();
    status->stop();
    std::printf("one lot changed elsewhere: the watcher's reading %.2f ms\n", median(read));
    std::printf("one lot changed elsewhere in a register of %d lots, from the follow's tick to "
                "the row painted: %.2f ms; full refresh, painted: %.2f ms; ratio %.3f (target "
                "at most 0.05)\n",
                registerRows(form)->rowCount(), median(one), median(full),
                median(one) / median(full));
    std::fflush(stdout);
    mysql_close(colleague);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [LOTS [LOG_ROWS]]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const unsigned port = unsigned(std::atoi(argv[1]));
    const int lots = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int logRows = argc > 3 ? std::atoi(argv[3]) : 1000000;
    seed(port, lots, logRows);

    QTemporaryDir root;
    workWithSettings(root, port, databaseName, QStringLiteral("CisloPC=DU\n"));

    benchPoll(port, logRows);
    benchRefresh(port, lots);
    return 0;
}
