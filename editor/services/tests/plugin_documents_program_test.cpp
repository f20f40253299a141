// A plug-in working on an open image in the running editor: the program's
// entry runs in this process beside the core, the image formats, the
// resource module and the test plug-in, while a driver thread opens the
// courtyard photograph through the document table and has the plug-in (on the GUI thread) preview its
// inverted picture tile by tile from a worker, drop the preview, save an
// undo state and invert the top quarter; Undo from the menu brings the
// photograph back. A tool frame of the plug-in over the document paints,
// and closing the document closes it and tells the plug-in once. Pictures
// of the preview, the change and the tool frame are left beside the test.

#include "TestPlugIn.h"

#include "ProgramDriver.h"
#include "TiffFixture.h"

#include "app/CommandIds.h"
#include "app/Program.h"
#include "services/ImageDocServices.h"

#include "helioscribe/system/MessageBox.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "tyx/MessageBox.h"
#include "../../../tyx/frames/tests/ScreenShot.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::executableDirectory;
using programdriver::imageDocuments;
using programdriver::onFrame;
using programdriver::waitOnFrame;

using programdriver::boxes;
using programdriver::boxLock;
using programdriver::recordBox;
int recordSystemBox(const char* text, const char* caption, unsigned) {
    std::lock_guard<std::mutex> guard(boxLock);
    boxes.push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
    return IDOK;
}

std::vector<uint16_t> samplesOf(ImageDoc& document) {
    const hssdk::ImageBuffer buffer = document.GetImageBuffer();
    const hssdk::ImageBufferServices& table = *hssdk::imageBufferServices;
    const int width = table.getWidth(buffer.handle), height = table.getHeight(buffer.handle);
    std::vector<uint16_t> samples(size_t(width) * height * table.getChannels(buffer.handle));
    table.read(buffer.handle, 0, 0, width, height, samples.data(), 0);
    return samples;
}

void shoot(HWND window, const char* name) {
    RECT area{};
    GetWindowRect(window, &area);
    tyx::testing::ScreenShot(area).Save(executableDirectory() + "\\" + name);
}

TEST(PlugInDocumentsInTheEditor, PreviewUndoStateAndToolFrameFromAPlugIn) {
    helioscribe::testing::TempFolder folder;
    std::string tiff = programdriver::sampleTiff();
    if (tiff.empty()) {
        tiff = folder.file("picture.tif");
        writeTiff(tiff, {1024, 512, 16, 3});
    }
    const helioscribe::testing::ProgramFolders folders(folder);
    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&recordBox);
    helioscribe::system::setMessageBoxHandler(&recordSystemBox);

    std::unique_ptr<TestPlugIn> plugIn;
    std::vector<std::string> seen;
    std::string log, caption;
    std::atomic<bool> done{false};
    HWND toolFrame = nullptr;
    std::thread driver([&] {
        HWND window = nullptr;
        for (int waited = 0; !window && waited < 60000; waited += 50) {
            window = helioscribe::testing::shownWindow(GetCurrentProcessId());
            Sleep(50);
        }
        if (!window) helioscribe::testing::endStuckRun("the main window did not show");
        // Opened through the document table from this thread, as a
        // plug-in's batch thread does: the main frame's part runs on the
        // GUI thread.
        void* opened = editorImageDocServices().openImage(tiff.c_str(), 0, nullptr, nullptr);
        ImageDoc* document = nullptr;
        std::vector<uint16_t> original;
        onFrame(window, [&](AppFrame&) {
            const std::vector<ImageDoc*> documents = imageDocuments();
            if (documents.empty()) return;
            document = documents[0];
            seen.push_back(std::string("opened from a worker") + (opened && opened != document ? ", another handle" : ""));
            original = samplesOf(*document);
        });
        if (!document) {
            seen.push_back("not opened");
            PostMessageW(window, WM_CLOSE, 0, 0);
            return;
        }
        using Run = void (*)(void*);
        using Log = const char* (*)();
        onFrame(window, [&](AppFrame&) {
            plugIn = std::make_unique<TestPlugIn>(executableDirectory(), "doc_test_plugin");
            plugIn->Export<Run>("docTestPreview")(document);
            seen.push_back("previewing " + std::to_string(document->IsPreviewActive()));
        });
        Sleep(800);
        shoot(window, "plugin_document_preview.bmp");

        onFrame(window, [&](AppFrame&) {
            seen.push_back("unchanged by the preview " + std::to_string(samplesOf(*document) == original));
            plugIn->Export<Run>("docTestApply")(document);
            const std::vector<uint16_t> changed = samplesOf(*document);
            const size_t band = changed.size() / 4;
            bool inverted = true, kept = true;
            for (size_t k = 0; k < changed.size(); k += 97)
                (k < band ? inverted : kept) &= changed[k] == (k < band ? uint16_t(65535 - original[k]) : original[k]);
            seen.push_back("band inverted " + std::to_string(inverted) + " rest kept " + std::to_string(kept) +
                           " undo states " + std::to_string(document->GetUndoCount()));
        });
        Sleep(800);
        shoot(window, "plugin_document_changed.bmp");

        PostMessageW(window, WM_COMMAND, CMD_EDIT_UNDO, 0);
        const bool undone =
            waitOnFrame(window, [&](AppFrame&) { return !document->IsBusy() && document->GetUndoCount() == 0; });
        onFrame(window, [&](AppFrame&) {
            seen.push_back("undone " + std::to_string(undone) + " " + std::to_string(samplesOf(*document) == original));
        });
        // Saved through the table from this thread: the callback comes on
        // the GUI thread with (data, 0, not cancelled).
        struct Saved {
            std::atomic<bool> called{false};
            DWORD thread = 0;
            int64_t failed = -1, cancelled = -1;
        } saved;
        const std::string copy = folder.file("copy.tif");
        const bool started = editorImageDocServices().saveImageAs(
            document, copy.c_str(), "tif", 0, 1,
            [](void* data, int64_t failed, int64_t cancelled) {
                auto* s = static_cast<Saved*>(data);
                s->thread = GetCurrentThreadId();
                s->failed = failed;
                s->cancelled = cancelled;
                s->called = true;
            },
            &saved);
        waitOnFrame(window, [&](AppFrame&) { return saved.called.load(); });
        seen.push_back("saved from a worker " + std::to_string(started) + " " + std::to_string(saved.called.load()) +
                       " on the GUI thread " +
                       std::to_string(saved.thread == GetWindowThreadProcessId(window, nullptr)) + " " +
                       std::to_string(saved.failed) + " " + std::to_string(saved.cancelled) + " file " +
                       std::to_string(GetFileAttributesW(utf8ToWide(copy).c_str()) != INVALID_FILE_ATTRIBUTES));
        // A load that fails is heard as not done, so a caller never takes a
        // file that was not read for one that was, and as failed, so that it
        // does not take the failure for a cancel.
        Saved failed;
        const std::string broken = folder.file("broken.tif");
        folder.write("broken.tif", "II*\0not an image");
        editorImageDocServices().loadImage(
            broken.c_str(), 1,
            [](void* data, int64_t failedToo, int64_t cancelled) {
                auto* s = static_cast<Saved*>(data);
                s->failed = failedToo;
                s->cancelled = cancelled;
                s->called = true;
            },
            &failed);
        waitOnFrame(window, [&](AppFrame&) { return failed.called.load(); });
        seen.push_back("failed load heard as " + std::to_string(failed.failed) + " " +
                       std::to_string(failed.cancelled));
        onFrame(window, [&](AppFrame&) {
            toolFrame = static_cast<HWND>(plugIn->Export<void* (*)(void*)>("docTestOpenFrame")(document));
        });
        waitOnFrame(window, [&](AppFrame&) {
            return std::string(plugIn->Export<Log>("docTestLog")()).find("painted") != std::string::npos;
        });
        if (toolFrame) {
            wchar_t text[256] = {};
            GetWindowTextW(toolFrame, text, 256);
            caption = wideToUtf8(text);
            shoot(toolFrame, "plugin_tool_frame.bmp");
        }
        // Closing the document's window closes the tool frame.
        onFrame(window, [&](AppFrame&) {
            auto* manager = dynamic_cast<tyx::DocManager*>(HelioscribeApp::Current()->GetDocManager());
            auto* frame = dynamic_cast<tyx::Window*>(manager->GetFrame(document));
            if (frame) PostMessageW(frame->tyx::Window::GetHandle(), WM_CLOSE, 0, 0);
        });
        waitOnFrame(window, [&](AppFrame&) { return imageDocuments().empty(); });
        onFrame(window, [&](AppFrame&) {
            seen.push_back("tool frame open " + std::to_string(toolFrame && IsWindow(toolFrame)));
            log = plugIn->Export<Log>("docTestLog")();
        });
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    std::thread watchdog([&] {
        for (int waited = 0; !done && waited < 180000; waited += 100) Sleep(100);
        if (!done) helioscribe::testing::endStuckRun("the run outlived its limit");
    });

    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    done = true;
    watchdog.join();
    plugIn.reset();
    tyx::setMessageBoxFunction(previousBox);

    auto has = [&](const std::string& line) { return std::find(seen.begin(), seen.end(), line) != seen.end(); };
    std::string all;
    for (const std::string& line : seen) all += line + "\n";
    for (const std::string& box : boxes) all += "box " + box + "\n";
    SCOPED_TRACE(all + "log " + log);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(has("opened from a worker"));
    EXPECT_TRUE(has("previewing 1"));
    EXPECT_TRUE(has("unchanged by the preview 1"));
    EXPECT_TRUE(has("band inverted 1 rest kept 1 undo states 1"));
    EXPECT_TRUE(has("undone 1 1"));
    EXPECT_TRUE(has("saved from a worker 1 1 on the GUI thread 1 0 0 file 1"));
    EXPECT_TRUE(has("tool frame open 0"));
    EXPECT_EQ(caption.rfind("Canvas (", 0), 0u) << caption;
    // A preview at the fitted view's size, tiles from the worker, ended;
    // the change; the frame painted; the frame (its listener came first)
    // gone with its client, then the plug-in's listener, once.
    EXPECT_NE(log.find("backup preview 2 tiles "), std::string::npos) << log;
    EXPECT_NE(log.find(" ended applied painted ~canvas closed "), std::string::npos) << log;
    EXPECT_EQ(log.find("closed"), log.rfind("closed"));
    EXPECT_TRUE(has("failed load heard as 1 1"));
    // The failed load's box is the only one.
    EXPECT_EQ(boxes.size(), 1u) << all;
}

} // namespace
