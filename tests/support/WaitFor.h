#pragma once
#include <QElapsedTimer>
#include <QTest>

// Waits for a condition with the windows' events (timers, queued signals) running; false
// when it did not come within the limit.
template <typename Condition> bool waitFor(Condition condition, int limitMs = 10000) {
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < limitMs)
        QTest::qWait(5);
    return condition();
}
