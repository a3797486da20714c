// Soak of the season's cleaning sequence: four workstations (connections) at once, each
// moving lots and taking lots over with the program's own statements, then a check that
// the season's positions are exactly 1..n. Not a test; run with scripts/soak.sh.
// Usage: velmora_soak PORT [OPERATIONS_PER_WORKSTATION] [--unsafe]
//   --unsafe: without the season's lock, moving from the position read a moment before
//   (as a register loaded earlier would), to show what the lock prevents.
#include <app/SaveBatch.h>
#include <db/NamedLock.h>
#include <intake/TakeOver.h>
#include <services/Error.h>

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mysql.h>
#include <random>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

const QString season = QStringLiteral("2025");

db::Connection* connect(unsigned port, const QString& database) {
    auto* connection = new db::Connection;
    connection->setParams({QStringLiteral("127.0.0.1"), QString::number(port), database,
                           QStringLiteral("root"), QString()});
    connection->open();
    return connection;
}

struct Counts {
    std::atomic<int> moves{0}, takeOvers{0}, refused{0};
};

void workstation(unsigned port, int operations, bool unsafe, int seed, Counts& counts) {
    std::unique_ptr<db::Connection> connection(connect(port, QStringLiteral("velmora_soak")));
    const Quote quote = [&](const QString& text) { return connection->quote(text); };
    std::mt19937 random(seed);
    for (int operation = 0; operation < operations; ++operation) {
        try {
            if (random() % 3 == 0) {
                PpLot lot;
                lot.podnik = QString::number(100 + seed);
                lot.partie = QStringLiteral("25%1").arg(operation, 5, 10, QChar('0'));
                std::optional<db::NamedLock> turn;
                if (!unsafe)
                    turn.emplace(*connection,
                                 db::sequenceLockName(connection->params().database, season));
                connection->execute(takeOverInsert(lot, season, quote).join("\r\n"));
                ++counts.takeOvers;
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
            std::optional<db::NamedLock> turn;
            if (unsafe) {
                save.oldPoradi = currentPoradi(*connection, id);
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
            } else {
                turn.emplace(*connection,
                             db::sequenceLockName(connection->params().database, season));
                save.oldPoradi = currentPoradi(*connection, id);
            }
            connection->execute(saveBatch(save, quote).join("\r\n"));
            ++counts.moves;
        } catch (const Error& error) {
            ++counts.refused;
            std::fprintf(stderr, "refused: %s\n", error.what());
        }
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

    std::unique_ptr<db::Connection> admin(connect(port, QString()));
    admin->execute(QStringLiteral("DROP DATABASE IF EXISTS velmora_soak; CREATE DATABASE "
                                  "velmora_soak DEFAULT CHARACTER SET cp1250; USE velmora_soak"));
    QFile schema(QStringLiteral(VELMORA_SOURCE_DIR "/sql/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "sql/schema.sql cannot be read\n");
        return 1;
    }
    admin->execute(QString::fromUtf8(schema.readAll()));
    admin->execute(QStringLiteral("INSERT INTO pp_vu (ROKS, PORADI, PARTIECELA) SELECT %1, seq, "
                                  "concat('25-100-', seq) FROM seq_1_to_20")
                       .arg(season));

    Counts counts;
    std::vector<std::thread> workstations;
    for (int seed = 1; seed <= 4; ++seed)
        workstations.emplace_back(workstation, port, operations, unsafe, seed, std::ref(counts));
    for (std::thread& station : workstations)
        station.join();

    // Positions must be exactly 1..n: each duplicate or gap is a violation.
    const db::ResultSet positions = admin->query(
        QStringLiteral("select PORADI from pp_vu where ROKS=%1 order by PORADI").arg(season));
    int violations = 0;
    for (int row = 0; row < positions.rowCount(); ++row)
        if (positions.integer(row, 0) != row + 1)
            ++violations;
    std::printf("%s: 4 workstations, %d moves and %d take-overs (%d refused), %d lots; "
                "positions out of 1..n: %d\n",
                unsafe ? "without the season lock" : "with the season lock", counts.moves.load(),
                counts.takeOvers.load(), counts.refused.load(), positions.rowCount(), violations);
    admin->execute(QStringLiteral("DROP DATABASE velmora_soak"));
    return violations == 0 ? 0 : 3;
}
