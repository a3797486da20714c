// Soak of the season's cleaning sequence: four workstations (connections) at once, each
// moving lots and taking lots over with the program's own statements, then a check that
// the season's positions are exactly 1..n. Not a test; run with scripts/soak.sh.
// Usage: velmora_soak PORT [OPERATIONS_PER_WORKSTATION] [--unsafe]
//   --unsafe: without the season's lock, moving from the position read a moment before
//   (as a register loaded earlier would), to show what the lock prevents.
// VELMORA_SOAK_SERVERS=host:port,host:port,... spreads the workstations over a cluster's
// nodes (workstation i starts on node i of the list and goes on on the next node when its
// node goes away); the check then reads on the last node, after it has applied everything.
// VELMORA_SOAK_STOP_NODE=COMMAND runs the command (which stops a node) once a third of all
// operations are done; the workstations on that node go on on the next one.
// Exit status: 3 when positions are out of place, 4 when more than a quarter of the
// operations had to run again after a conflict, or an operation was refused for another
// reason than conflicts (beyond one for each workstation on the stopped node). An operation
// that still met others at its last run is counted apart: at this pace, with no pause
// between changes of one season, about one in a thousand does on a cluster.
#include <db/DatabaseError.h>
#include <db/DeadlockRetry.h>
#include <db/SequenceTurn.h>
#include <db/Transaction.h>
#include <intake/TakeOver.h>
#include <register/SaveBatch.h>
#include <services/Error.h>

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mysql.h>
#include <random>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

const QString season = QStringLiteral("2025");

// The servers: the port's alone, or the cluster's nodes of VELMORA_SOAK_SERVERS.
QStringList servers(unsigned port) {
    const QString list = qEnvironmentVariable("VELMORA_SOAK_SERVERS");
    if (list.isEmpty())
        return {QStringLiteral("127.0.0.1:%1").arg(port)};
    return list.split(u',', Qt::SkipEmptyParts);
}

// A connection to `first` of the servers, going on on the next ones in order.
db::Connection* connect(const QStringList& nodes, int first, const QString& database) {
    QStringList order;
    for (int i = 0; i < nodes.size(); ++i)
        order << nodes[(first + i) % nodes.size()];
    auto* connection = new db::Connection;
    connection->setParams(
        {order.join(u','), QString(), database, QStringLiteral("root"), QString()});
    connection->open();
    return connection;
}

struct Counts {
    std::atomic<int> moves{0}, takeOvers{0}, refused{0}, conflicted{0}, done{0};
};

// Stops a node part-way through the run, from whichever workstation gets there first.
class NodeStop {
public:
    NodeStop(QByteArray command, int after) : m_command(std::move(command)), m_after(after) {}
    void operationDone(Counts& counts) {
        if (m_command.isEmpty() || ++counts.done != m_after)
            return;
        std::printf("stopping a node after %d operations: %s\n", m_after, m_command.constData());
        std::fflush(stdout);
        if (std::system(m_command.constData()) != 0)
            std::fprintf(stderr, "the node's stop failed\n");
    }
    bool used() const { return !m_command.isEmpty(); }

private:
    QByteArray m_command;
    int m_after;
};

void workstation(const QStringList& nodes, int operations, bool unsafe, int seed, Counts& counts,
                 NodeStop& stop) {
    std::unique_ptr<db::Connection> connection(
        connect(nodes, seed - 1, QStringLiteral("velmora_soak")));
    const Quote quote = [&](const QString& text) { return connection->quote(text); };
    std::mt19937 random(seed);
    for (int operation = 0; operation < operations; ++operation) {
        try {
            if (random() % 3 == 0) {
                PpLot lot;
                lot.podnik = QString::number(100 + seed);
                lot.partie = QStringLiteral("25%1").arg(operation, 5, 10, QChar('0'));
                if (unsafe) {
                    connection->execute(takeOverInsert(lot, season, quote).join("\r\n"));
                } else {
                    db::retryDeadlocks(
                        [&] {
                            db::Transaction whole(*connection);
                            const db::SequenceTurn turn(*connection, season);
                            connection->execute(takeOverInsert(lot, season, quote).join("\r\n"));
                            whole.commit();
                        },
                        db::sequenceAttempts);
                }
                ++counts.takeOvers;
                stop.operationDone(counts);
                continue;
            }
            const db::ResultSet lots = connection->query(
                QStringLiteral("select id, count(*) over () from pp_vu where ROKS=%1 order by "
                               "rand() limit 1")
                    .arg(season));
            const QString id = lots.text(0, 0);
            const qint64 count = lots.integer(0, 1);
            CellSave save{QStringLiteral("PORADI"), id, season, 0, {}};
            save.value.number = double(1 + qint64(random() % quint64(count)));
            if (unsafe) {
                save.oldPoradi = currentPoradi(*connection, id);
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
                connection->execute(saveBatch(save, quote).join("\r\n"));
            } else {
                db::retryDeadlocks(
                    [&] {
                        db::Transaction whole(*connection);
                        const db::SequenceTurn turn(*connection, season);
                        save.oldPoradi = currentPoradi(*connection, id);
                        connection->execute(saveBatch(save, quote).join("\r\n"));
                        whole.commit();
                    },
                    db::sequenceAttempts);
            }
            ++counts.moves;
        } catch (const Error& error) {
            const auto* refusal = dynamic_cast<const db::DatabaseError*>(&error);
            ++(refusal && refusal->code() == 1213 ? counts.conflicted : counts.refused);
            std::fprintf(stderr, "refused: %s\n", error.what());
        }
        stop.operationDone(counts);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [OPERATIONS] [--unsafe]\n", argv[0]);
        return 2;
    }
    mysql_library_init(0, nullptr, nullptr);
    const unsigned port = unsigned(std::atoi(argv[1]));
    const int operations = argc > 2 && argv[2][0] != '-' ? std::atoi(argv[2]) : 300;
    const bool unsafe = QByteArray(argv[argc - 1]) == "--unsafe";

    const QStringList nodes = servers(port);
    std::unique_ptr<db::Connection> admin(connect(nodes, 0, QString()));
    admin->execute(QStringLiteral("DROP DATABASE IF EXISTS velmora_soak; CREATE DATABASE "
                                  "velmora_soak DEFAULT CHARACTER SET cp1250; USE velmora_soak"));
    QFile schema(QStringLiteral(VELMORA_SOURCE_DIR "/sql/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "sql/schema.sql cannot be read\n");
        return 1;
    }
    admin->execute(QString::fromUtf8(schema.readAll()));
    QFile seasonLock(QStringLiteral(VELMORA_SOURCE_DIR "/sql/season_lock.sql"));
    if (!seasonLock.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "sql/season_lock.sql cannot be read\n");
        return 1;
    }
    admin->execute(QString::fromUtf8(seasonLock.readAll()));
    admin->execute(QStringLiteral("INSERT INTO pp_vu (ROKS, PORADI, PARTIECELA) SELECT %1, seq, "
                                  "concat('25-100-', seq) FROM seq_1_to_20")
                       .arg(season));

    // Every node has what the workstations start from before they start: a node applies
    // another's commits a moment later.
    for (int node = 0; node < nodes.size(); ++node) {
        std::unique_ptr<db::Connection> ready(connect(nodes, node, QStringLiteral("velmora_soak")));
        if (db::onCluster(*ready))
            ready->query(
                QStringLiteral("SET SESSION wsrep_sync_wait = 15; select count(*) from pp_vu"));
    }
    constexpr int stations = 4;
    Counts counts;
    NodeStop stop(qgetenv("VELMORA_SOAK_STOP_NODE"), stations * operations / 3);
    std::vector<std::thread> workstations;
    for (int seed = 1; seed <= stations; ++seed)
        workstations.emplace_back(workstation, std::cref(nodes), operations, unsafe, seed,
                                  std::ref(counts), std::ref(stop));
    for (std::thread& station : workstations)
        station.join();

    // Positions must be exactly 1..n: each duplicate or gap is a violation. Read on the last
    // node, once it has applied what every node committed.
    std::unique_ptr<db::Connection> checker(
        connect(nodes, int(nodes.size()) - 1, QStringLiteral("velmora_soak")));
    const bool cluster = db::onCluster(*checker);
    const db::ResultSet positions = checker->query(
        (cluster ? QStringLiteral("SET SESSION wsrep_sync_wait = 1; ") : QString()) +
        QStringLiteral("select PORADI from pp_vu where ROKS=%1 order by PORADI").arg(season));
    int violations = 0;
    for (int row = 0; row < positions.rowCount(); ++row)
        if (positions.integer(row, 0) != row + 1)
            ++violations;
    std::printf("%s: %d workstations on %d server(s), %d moves and %d take-overs (%llu runs "
                "again after a conflict, %d still in conflict at the last run, %d refused "
                "otherwise), %d lots; positions out of 1..n: %d\n",
                unsafe ? "without the season lock" : "with the season lock", stations,
                int(nodes.size()), counts.moves.load(), counts.takeOvers.load(),
                static_cast<unsigned long long>(db::conflictRetries()), counts.conflicted.load(),
                counts.refused.load(), positions.rowCount(), violations);
    admin->execute(QStringLiteral("DROP DATABASE velmora_soak"));
    if (violations != 0)
        return 3;
    // A stopped node costs each of its workstations one operation at most (the one it was in).
    const int stationsOnStoppedNode =
        stop.used() ? (stations + int(nodes.size()) - 1) / int(nodes.size()) : 0;
    const bool manyRetries = db::conflictRetries() * 4 > quint64(stations * operations);
    return manyRetries || counts.refused > stationsOnStoppedNode ? 4 : 0;
}
