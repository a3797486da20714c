#include "ChangeDetection.h"

#include "WaitFor.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

void detectChanges(velmora::TForm1& form, std::chrono::milliseconds limit) {
    const int limitMs = int(limit.count());
    waitFor([&] { return !form.changeCheckRunning(); }, limitMs);
    QSignalSpy done(&form, &velmora::TForm1::changeCheckDone);
    form.Timer1Timer();
    EXPECT_TRUE(waitFor([&] { return !done.isEmpty(); }, limitMs))
        << "the window took no answer of change detection in " << limitMs << " ms";
}
