#include "ChangeDetection.h"

#include "WaitFor.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

void detectChanges(velmora::TForm1& form, std::chrono::milliseconds limit) {
    // One limit for both: the last look's end, then this look's answer.
    QElapsedTimer waited;
    waited.start();
    const auto left = [&] { return int(std::max<qint64>(0, limit.count() - waited.elapsed())); };
    waitFor([&] { return !form.changeCheckRunning(); }, left());
    QSignalSpy done(&form, &velmora::TForm1::changeCheckDone);
    form.Timer1Timer();
    EXPECT_TRUE(waitFor([&] { return !done.isEmpty(); }, left()))
        << "the window took no answer of change detection in " << waited.elapsed() << " ms";
}
