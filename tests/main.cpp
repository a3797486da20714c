#include "support/HandlerRule.h"

#include <app/ProgramWindows.h>
#include <reports/ReportModule.h>
#include <services/SafeFile.h>

#include <QApplication>
#include <gtest/gtest.h>

// Windows are created for real, on Qt's offscreen platform unless a display is asked for.
// The offscreen screen is 1280 x 1024, the smallest screen of the plant's workstations.
int main(int argc, char* argv[]) {
    velmora::rememberFileCreationMask(); // before any thread
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VELMORA_TEST_SCREEN);
    QApplication application(argc, argv);
    velmora::setUpApplication();                        // as the program starts
    velmora::useReportModule(*velmora_report_module()); // linked in, not loaded
    failTestsOnUnaskedBusy();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
