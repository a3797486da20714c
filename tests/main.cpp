#include <app/ProgramWindows.h>
#include <reports/ReportModule.h>
#include <widgets/ErrorReport.h>

#include <QApplication>
#include <gtest/gtest.h>

// Windows are created for real, on Qt's offscreen platform unless a display is asked for.
// The offscreen screen is 1280 x 1024, the smallest screen of the plant's workstations.
int main(int argc, char* argv[]) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VELMORA_TEST_SCREEN);
    QApplication application(argc, argv);
    velmora::setUpApplication();                        // as the program starts
    velmora::useReportModule(*velmora_report_module()); // linked in, not loaded
    // A handler that meets a busy connection in its command instead of asking first may
    // have changed something before it: every test fails on that.
    velmora::setUnaskedBusyListener([] {
        ADD_FAILURE() << "a handler met a busy connection without asking first (requireIdle)";
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
