#include "DeadlockRetry.h"

#include "DatabaseError.h"

#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace velmora::db {
namespace {
constexpr unsigned deadlock = 1213;
std::atomic<quint64> retries{0};
} // namespace

quint64 conflictRetries() { return retries; }

void retryDeadlocks(const std::function<void()>& transaction, int attempts) {
    for (int attempt = 1;; ++attempt) {
        try {
            transaction();
            return;
        } catch (const DatabaseError& error) {
            if (error.code() != deadlock || attempt >= attempts)
                throw;
        }
        ++retries;
        // The pause doubles with each run: workstations that met again at once, as on a busy
        // cluster, spread out more each time instead of meeting at every run.
        const int scale = 1 << std::min(attempt - 1, 3);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(QRandomGenerator::global()->bounded(10, 100) * scale));
    }
}

} // namespace velmora::db
