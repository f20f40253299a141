// The trace channel against a viewer played in-process. The channel keeps
// its first connection for the life of the process, so these tests run in
// the order written and share one viewer: first the phases without a
// connection, then the texts, then the viewer going away.

#include "tyx/Trace.h"

#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TraceViewer.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <string>

using helioscribe::testing::TraceViewer;
using helioscribe::testing::TyxMessageBoxRecorder;
using namespace tyx;

namespace {

TraceViewer& sharedViewer() {
    static TraceViewer* viewer = new TraceViewer;  // lives until process exit
    return *viewer;
}

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

bool viewerAnnounced() {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"_tyx_trace_");
    if (mapping) CloseHandle(mapping);
    return mapping != nullptr;
}

} // namespace

TEST(TraceChannel, OffUntilEnabledThenSilentlyOffWithoutAViewer) {
    TyxMessageBoxRecorder boxes;
    {
        TraceViewer early;
        trace("before it is switched on\n");
        EXPECT_FALSE(early.WaitForWrites(1, 200));
    }

    // A tyxTrace.exe sits in the current folder and on the search path, but
    // not beside this program: the channel must not start it.
    helioscribe::testing::TempFolder temp;
    std::string elsewhere = helioscribe::testing::executableDirectory() + "\\tyx-trace-start";
    wchar_t previousDirectory[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previousDirectory);
    std::wstring previousPath(32767, L'\0');
    previousPath.resize(GetEnvironmentVariableW(L"PATH", previousPath.data(), DWORD(previousPath.size())));
    ASSERT_TRUE(SetCurrentDirectoryW(widen(elsewhere).c_str()));
    SetEnvironmentVariableW(L"PATH", widen(elsewhere).c_str());
    SetEnvironmentVariableW(L"HELIO_TRACE_LOG", widen(temp.file("decoy.log")).c_str());

    setTraceEnabled(1);
    trace("nobody listens\n");
    SetCurrentDirectoryW(previousDirectory);
    SetEnvironmentVariableW(L"PATH", previousPath.c_str());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(viewerAnnounced());
    if (viewerAnnounced()) trace("tyxTrace : quit\n");  // a wrongly started viewer ends

    // Off now: a viewer that appears later receives nothing.
    TraceViewer& viewer = sharedViewer();
    trace("still off\n");
    EXPECT_FALSE(viewer.WaitForWrites(1, 200));
}

TEST(TraceChannel, EachTraceIsOneWriteOfItsRawBytes) {
    TraceViewer& viewer = sharedViewer();
    viewer.Clear();
    setTraceEnabled(1);
    trace("Application : error : %s\n", "the main window is invalid");
    trace("%d%%", 5);
    trace("\xE2\x82\xAC");
    ASSERT_TRUE(viewer.WaitForWrites(3));
    std::vector<std::string> expected = {"Application : error : the main window is invalid\n", "5%",
                                         "\xE2\x82\xAC"};
    EXPECT_EQ(viewer.Writes(), expected);
}

TEST(TraceChannel, SixteenKiBAreWrittenWholeOneMoreIsTooLong) {
    TraceViewer& viewer = sharedViewer();
    TyxMessageBoxRecorder boxes;
    viewer.Clear();
    setTraceEnabled(1);
    std::string exact(kTraceLimit, 'a');
    trace("%s", exact.c_str());
    ASSERT_TRUE(viewer.WaitForWrites(1));
    EXPECT_EQ(viewer.Writes()[0], exact);

    trace("%s!", exact.c_str());
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Message too long!");
    EXPECT_EQ(boxes.Boxes()[0].caption, L"tyxTrace");
    EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_OK));
    EXPECT_EQ(boxes.Boxes()[0].owner, nullptr);
    trace("off\n");
    EXPECT_FALSE(viewer.WaitForWrites(2, 200));

    // On again, over the same connection.
    setTraceEnabled(1);
    trace("on again\n");
    ASSERT_TRUE(viewer.WaitForWrites(2));
    EXPECT_EQ(viewer.Writes()[1], "on again\n");
}

TEST(TraceChannel, ViewerGoneShowsTheSystemTextAndTurnsOff) {
    TraceViewer& viewer = sharedViewer();
    TyxMessageBoxRecorder boxes;
    setTraceEnabled(1);
    viewer.Stop();
    trace("lost\n");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, L"tyxTrace");
    EXPECT_FALSE(boxes.Boxes()[0].text.empty());
    trace("off\n");
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST(TraceChannel, SystemErrorMessages) {
    CountedRef<wchar_t> known = systemErrorMessage(ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(known);
    EXPECT_GT(wcslen(known.get()), 0u);
    EXPECT_FALSE(systemErrorMessage(0x2FFFFFFF));  // no text for this code
}
