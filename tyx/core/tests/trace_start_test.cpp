// With no viewer running, the first trace starts tyxTrace.exe from this
// program's own folder, waits until it is ready and writes to it.

#include "tyx/Trace.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using namespace tyx;

// Checks the viewer from outside: its process id, read from the shared mapping, leads to its image
// path, and its log shows which texts arrived.
TEST(TraceViewerStart, FirstTraceStartsTheViewerBesideTheProgram) {
    helioscribe::testing::TempFolder temp;
    std::string log = temp.file("trace.log");
    // Set before the first trace, because a child process inherits the environment as it stands at
    // its creation.
    SetEnvironmentVariableW(L"HELIO_TRACE_LOG", std::wstring(log.begin(), log.end()).c_str());

    setTraceEnabled(1);
    trace("hello %d\n", 1);

    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"_tyx_trace_");
    ASSERT_NE(mapping, nullptr) << "no viewer was started";
    // Stays 0 if the view can't be mapped; OpenProcess then fails and the assertion below stops
    // the test.
    DWORD processId = 0;
    if (const char* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0))) {
        memcpy(&processId, view + 8, 4);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    // Opened before the quit text, so the handle can still be waited on after the process ends.
    HANDLE viewer = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    ASSERT_NE(viewer, nullptr);
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    ASSERT_TRUE(QueryFullProcessImageNameW(viewer, 0, image, &size));
    std::string folder = helioscribe::testing::executableDirectory();
    EXPECT_EQ(_wcsicmp(image, (std::wstring(folder.begin(), folder.end()) + L"\\tyxTrace.exe").c_str()), 0);

    trace("tyxTrace : quit\n");
    EXPECT_EQ(WaitForSingleObject(viewer, 60000), WAIT_OBJECT_0);
    CloseHandle(viewer);
    EXPECT_EQ(temp.read("trace.log"), "hello 1\ntyxTrace : quit\n");
}
