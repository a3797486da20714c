#include "DeadlockRetry.h"

#include "DatabaseError.h"

#include <QRandomGenerator>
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
        std::this_thread::sleep_for(
            std::chrono::milliseconds(QRandomGenerator::global()->bounded(20, 200)));
    }
}

} // namespace velmora::db
