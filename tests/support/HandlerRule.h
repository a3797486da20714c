#pragma once
#include <widgets/ErrorReport.h>

#include <gtest/gtest.h>

// A handler that meets a busy connection in its command instead of asking first may have
// changed something before it: every test in which that happens fails.
inline void failTestsOnUnaskedBusy() {
    velmora::setUnaskedBusyListener([] {
        ADD_FAILURE() << "a handler met a busy connection without asking first (requireIdle)";
    });
}
