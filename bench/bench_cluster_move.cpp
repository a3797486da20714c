// What a cluster costs per save: a move of a lot in a season of 500 lots, made as the
// program makes it (transaction, the season's row, the position read anew, the shifting
// batch, commit), on a single server and on one node of a cluster, one workstation each.
// The two are timed in turns (twenty moves here, twenty there, and again), so that the
// machine's load falls on both alike; each line gives the median and the spread of the
// moves. Not a test; run with scripts/bench-cluster.sh.
// Usage: velmora_bench_move SINGLE_PORT CLUSTER_NODE_PORT [MOVES]
#include <db/DeadlockRetry.h>
#include <db/SequenceTurn.h>
#include <db/Transaction.h>
#include <register/SaveBatch.h>

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <mysql.h>
#include <random>
#include <vector>

using namespace velmora;

namespace {

const QString season = QStringLiteral("2025");
constexpr int lots = 500, turn = 20;

std::unique_ptr<db::Connection> prepared(unsigned port) {
    auto connection = std::make_unique<db::Connection>();
    connection->setParams({QStringLiteral("127.0.0.1"), QString::number(port), QString(),
                           QStringLiteral("root"), QString()});
    connection->open();
    connection->execute(QStringLiteral(
        "DROP DATABASE IF EXISTS velmora_bench_move; CREATE DATABASE velmora_bench_move "
        "DEFAULT CHARACTER SET cp1250; USE velmora_bench_move"));
    for (const char* script : {"/sql/schema.sql", "/sql/season_lock.sql"}) {
        QFile file(QStringLiteral(VELMORA_SOURCE_DIR) + QLatin1String(script));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s cannot be read\n", script);
            std::exit(1);
        }
        connection->execute(QString::fromUtf8(file.readAll()));
    }
    connection->execute(QStringLiteral("INSERT INTO pp_vu (ROKS, PORADI, PARTIECELA) SELECT %1, "
                                       "seq, concat('25-100-', seq) FROM seq_1_to_%2")
                            .arg(season)
                            .arg(lots));
    return connection;
}

// The lots' row numbers: a cluster's nodes number rows apart (auto_increment_increment).
QStringList lotIds(db::Connection& connection) {
    const db::ResultSet rows = connection.query(QStringLiteral("select id from pp_vu"));
    QStringList ids;
    for (int row = 0; row < rows.rowCount(); ++row)
        ids << rows.text(row, 0);
    return ids;
}

// One move as the register's save makes it; returns its time in milliseconds.
double move(db::Connection& connection, const QStringList& ids, std::mt19937& random) {
    CellSave save{
        QStringLiteral("PORADI"), ids.at(qsizetype(random() % ids.size())), season, 0, {}};
    save.value.number = double(1 + random() % lots);
    const Quote quote = connection.quoter();
    QElapsedTimer clock;
    clock.start();
    db::retryDeadlocks(
        [&] {
            db::Transaction whole(connection);
            const db::SequenceTurn seasonTurn(connection, season);
            save.oldPoradi = currentPoradi(connection, save.id);
            connection.execute(saveBatch(save, quote).join("\r\n"));
            whole.commit();
        },
        db::sequenceAttempts);
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Figures {
    double median, low, high;
};

Figures figures(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) { return times[size_t(share * double(times.size() - 1))]; };
    return {at(0.5), at(0.1), at(0.9)};
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SINGLE_PORT CLUSTER_NODE_PORT [MOVES]\n", argv[0]);
        return 2;
    }
    mysql_library_init(0, nullptr, nullptr);
    const int moves = argc > 3 ? std::max(turn, std::atoi(argv[3])) : 400;
    auto single = prepared(unsigned(std::atoi(argv[1])));
    auto node = prepared(unsigned(std::atoi(argv[2])));
    if (!db::onCluster(*node)) {
        std::fprintf(stderr, "port %s is not a node of a cluster\n", argv[2]);
        return 1;
    }
    const QStringList singleIds = lotIds(*single), nodeIds = lotIds(*node);
    std::mt19937 random(1);
    std::vector<double> onSingle, onNode;
    for (int done = 0; done < moves; done += turn) {
        for (int i = 0; i < turn; ++i)
            onSingle.push_back(move(*single, singleIds, random));
        for (int i = 0; i < turn; ++i)
            onNode.push_back(move(*node, nodeIds, random));
    }
    const Figures a = figures(onSingle), b = figures(onNode);
    std::printf("a move in a season of %d lots, %d moves each, median (10th-90th percentile):\n"
                "  single server:          %6.2f ms (%.2f-%.2f)\n"
                "  one node of a cluster:  %6.2f ms (%.2f-%.2f), %.1fx the single server\n",
                lots, int(onSingle.size()), a.median, a.low, a.high, b.median, b.low, b.high,
                b.median / a.median);
    for (db::Connection* connection : {single.get(), node.get()})
        connection->execute(QStringLiteral("DROP DATABASE velmora_bench_move"));
    return 0;
}
