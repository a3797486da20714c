#include "support/HandlerRule.h"

#include <app/ProgramWindows.h>
#include <reports/ReportModule.h>
#include <services/SafeFile.h>

#include <QApplication>
#include <gtest/gtest.h>

// The Windows build's tests: the core's, and windows created for real on Qt's offscreen
// platform (given as "-platform offscreen": under Wine, Qt's variables set on the build
// machine do not reach the program).
int main(int argc, char* argv[]) {
    velmora::rememberFileCreationMask(); // before any thread
    QApplication application(argc, argv);
    velmora::setUpApplication();
    velmora::useReportModule(*velmora_report_module()); // linked in, not loaded
    failTestsOnUnaskedBusy();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
