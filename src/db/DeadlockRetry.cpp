#include "DeadlockRetry.h"

#include "DatabaseError.h"

#include <QRandomGenerator>
#include <chrono>
#include <thread>

namespace velmora::db {
namespace {
constexpr unsigned deadlock = 1213;
} // namespace

void retryDeadlocks(const std::function<void()>& transaction, int attempts) {
    for (int attempt = 1;; ++attempt) {
        try {
            transaction();
            return;
        } catch (const DatabaseError& error) {
            if (error.code() != deadlock || attempt >= attempts)
                throw;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(QRandomGenerator::global()->bounded(20, 200)));
    }
}

} // namespace velmora::db
