// Main of every test executable: no error box may ever stop a run, so
// critical-error and fault dialogs are switched off before any test runs.
// The thread that runs main is noted for the report of a stuck run.
#include "helioscribe/testing/ShownWindow.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    helioscribe::testing::noteMainThread();
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The whole report is out before the process starts to end, whatever
    // the end of the process then does.
    fflush(stdout);
    fflush(stderr);
    return result;
}
