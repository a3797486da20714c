#include "DeadlockRetry.h"

#include "DatabaseError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace velmora::db {
namespace {
constexpr unsigned deadlock = 1213;
// Snapshot isolation (MariaDB 11.6.2 and later by default): a locking read of a row a
// colleague committed after the transaction's first read is refused. Read again from the
// start, the transaction sees the new row, as after a deadlock.
constexpr unsigned changedSinceRead = 1020;
std::atomic<quint64> retries{0};
} // namespace

quint64 conflictRetries() { return retries; }

namespace {
// On the windows' thread the windows go on painting during the pause, and take no input,
// as while a command waits for the server; elsewhere the thread sleeps.
void pause(int milliseconds) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

void retryDeadlocks(const std::function<void()>& transaction, int attempts) {
    for (int attempt = 1;; ++attempt) {
        try {
            transaction();
            return;
        } catch (const DatabaseError& error) {
            if ((error.code() != deadlock && error.code() != changedSinceRead) ||
                attempt >= attempts)
                throw;
        }
        ++retries;
        // The pause doubles with each run: workstations that met again at once, as on a busy
        // cluster, spread out more each time instead of meeting at every run.
        const int scale = 1 << std::min(attempt - 1, 3);
        pause(QRandomGenerator::global()->bounded(10, 100) * scale);
    }
}

} // namespace velmora::db
