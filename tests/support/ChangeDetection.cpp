#include "ChangeDetection.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

void detectChanges(velmora::TForm1& form, std::chrono::milliseconds limit) {
    QElapsedTimer waited;
    waited.start();
    while (form.changeCheckRunning() && waited.elapsed() < limit.count())
        QTest::qWait(5);
    QSignalSpy done(&form, &velmora::TForm1::changeCheckDone);
    form.Timer1Timer();
    while (done.isEmpty() && waited.elapsed() < limit.count())
        QTest::qWait(5);
    EXPECT_FALSE(done.isEmpty()) << "the window took no answer of change detection in "
                                 << waited.elapsed() << " ms";
}
