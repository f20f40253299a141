#pragma once
// Helpers of the tests that run the editor program in their own process
// and drive it from another thread: probes run on the GUI thread through
// the main frame's window-callback message, waits for a condition there
// and for what was posted before, the open image documents, and a 16-bit
// RGB photograph of the samples, the file dialog typed into, and the
// editor's locale switched for a scope.

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/HelioscribeApp.h"
#include "app/Program.h"
#include "document/ImageDoc.h"

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ScopedLocale.h"
#include "helioscribe/testing/ShownWindow.h"
#include "hssdk/App.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/Properties.h"
#include "tyx/DocManager.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace programdriver {

// The boxes the program showed, as "caption|text", each answered No;
// installed with tyx::setMessageBoxFunction(&recordBox).
inline std::mutex boxLock;
inline std::vector<std::string> boxes;

inline int recordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
    std::lock_guard<std::mutex> guard(boxLock);
    boxes.push_back(helioscribe::system::wideToUtf8(caption ? caption : L"") + "|" +
                    helioscribe::system::wideToUtf8(text ? text : L""));
    return IDNO;
}

// How long a driver waits for what a step brings about: far beyond what
// the step takes on a loaded machine, so that only a fault runs it out.
constexpr int patience = 60000;

// Runs probe(frame) on the GUI thread and returns when it ran (or after a
// minute).
template <typename Probe>
void onFrame(HWND window, Probe probe) {
    WindowCallbackRecord record{window, 0, reinterpret_cast<intptr_t>(&probe),
                                [](void* w, uint64_t, intptr_t p) -> intptr_t {
                                    auto* frame = tyx::DispatchCast::To<AppFrame>(
                                        tyx::windowFromHandle(static_cast<HWND>(w)));
                                    if (frame) (*reinterpret_cast<Probe*>(p))(*frame);
                                    return 0;
                                }};
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, AppFrameMessage::CallWindowCallback, 0, reinterpret_cast<LPARAM>(&record),
                        SMTO_BLOCK, patience, &answer);
}

// Waits, on the driver thread, until the condition holds there; whether it
// did.
template <typename Condition>
bool waitFor(Condition condition, int milliseconds = patience, int step = 50) {
    for (int waited = 0; waited < milliseconds; waited += step) {
        if (condition()) return true;
        Sleep(step);
    }
    return condition();
}

// Waits, on the driver thread, until the condition holds on the GUI thread.
template <typename Condition>
bool waitOnFrame(HWND window, Condition condition, int milliseconds = patience, int step = 50) {
    return waitFor(
        [&] {
            bool holds = false;
            onFrame(window, [&](AppFrame& frame) { holds = condition(frame); });
            return holds;
        },
        milliseconds, step);
}

// The editor's locale for a scope: the run time's switched to the named
// one on the GUI thread, and the system property "locale.decimal_point"
// set to its point, both set back at every way out of the scope. True
// while the locale is in force.
inline helioscribe::testing::ScopedLocale editorLocale(HWND window, const char* name) {
    return helioscribe::testing::ScopedLocale(
        name, [window](const std::function<void()>& step) { onFrame(window, [&](AppFrame&) { step(); }); },
        [](char point) {
            return hssdk::App::getSystemProperties().setString("locale.decimal_point", std::string(1, point).c_str());
        });
}

// Returns once the GUI thread has handled everything posted to its windows
// before (clicks, keys, commands: posted messages leave its queue in
// order, also in a dialog's modal loop), and what that posted in turn. A
// probe sent to the frame is no such wait: the GUI thread takes sent
// messages before posted ones. Whether that came within the patience: false
// when it did not, and at once when the frame window is gone, whose posted
// messages are never handled (IsWindow tells the two apart, for a caller
// whose window may close meanwhile).
[[nodiscard]] inline bool afterPosted(HWND frame) {
    for (int round = 0; round < 2; ++round) {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        auto* record = static_cast<WindowCallbackRecord*>(std::malloc(sizeof(WindowCallbackRecord)));
        *record = WindowCallbackRecord{done, 0, 0, [](void* event, uint64_t, intptr_t) -> intptr_t {
                                           SetEvent(static_cast<HANDLE>(event));
                                           return 0;
                                       }};
        if (!PostMessageW(frame, AppFrameMessage::PostWindowCallback, 0, reinterpret_cast<LPARAM>(record))) {
            std::free(record);
            CloseHandle(done);
            return false;
        }
        bool ran = false;
        for (int waited = 0; !ran && waited < patience && IsWindow(frame); waited += 100)
            ran = WaitForSingleObject(done, 100) == WAIT_OBJECT_0;
        // A callback still to come keeps its event.
        if (!ran) return false;
        CloseHandle(done);
    }
    return true;
}

// What a caller of afterPosted says when it returned false.
inline std::string postedNotHandled(HWND frame) {
    return IsWindow(frame) ? "the editor's GUI thread did not handle what was posted to it within a minute"
                           : "the editor's main window closed before its GUI thread handled what was posted to it";
}

// Whether the image frame's pipeline rests, asked on the GUI thread: no run
// in progress, and the end of the last one (PipelineFinished, which ends the
// frame's preview and shows an automatic exposure) sent to the frame. A run
// is over on the pipeline's thread before its end is sent; the pipeline's
// wait returns only once it is, and the frame's stop cancels nothing where
// no run is in progress (only the GUI thread starts runs). The end is
// handled before whatever the driver sends or posts after this probe.
template <typename Frame>
bool pipelineRests(Frame& frame) {
    if (frame.IsPipelineRunning()) return false;
    frame.StopPipeline();
    return true;
}

// Runs the editor program on this thread and drive(main window) on another
// once the window shows; the program's exit code once both have ended. A
// run that is not over within the limit (milliseconds), or a window that
// never shows, ends the process with the code 0x5717.
template <typename Drive>
int runEditor(Drive drive, int limit) {
    std::atomic<bool> done{false};
    std::thread driver([&] {
        HWND window = nullptr;
        for (int waited = 0; !window && waited < patience; waited += 50) {
            window = helioscribe::testing::shownWindow(GetCurrentProcessId());
            if (!window) Sleep(50);
        }
        if (!window) helioscribe::testing::endStuckRun("the main window did not show");
        drive(window);
    });
    std::thread watchdog([&] {
        for (int waited = 0; !done && waited < limit; waited += 100) Sleep(100);
        if (!done) helioscribe::testing::endStuckRun("the run outlived its limit");
    });
    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    done = true;
    watchdog.join();
    return exitCode;
}

// Writes a float RGB picture in the portable float map format, each
// sample value(x, y, channel), the rows bottom to top as the format has them.
template <typename Value>
void writeFloatMap(const std::string& path, int width, int height, Value value) {
    std::ofstream out(path, std::ios::binary);
    out << "PF\n" << width << " " << height << "\n-1.0\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                const float sample = value(x, y, channel);
                char bytes[4];
                std::memcpy(bytes, &sample, 4);
                out.write(bytes, 4);
            }
}

// Whether the window is above the other in the z order.
inline bool inFrontOf(HWND window, HWND other) {
    for (HWND below = GetWindow(window, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT))
        if (below == other) return true;
    return false;
}

// The rectangle lies within the other one, edges included.
inline bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The open image documents (GUI thread).
inline std::vector<ImageDoc*> imageDocuments() {
    std::vector<ImageDoc*> found;
    auto* manager = dynamic_cast<tyx::DocManager*>(HelioscribeApp::Current()->GetDocManager());
    tyx::Document** all = manager->GetDocuments();
    for (tyx::Document** d = all; d && *d; ++d)
        if (auto* image = tyx::DispatchCast::To<ImageDoc>(*d)) found.push_back(image);
    std::free(all);
    return found;
}

// Returns once no file action is pending, every image document's window
// has taken its picture (its caption names it), and what those windows
// posted has been handled: a window whose picture is in place sizes and
// raises itself. The count of pending actions drops once a load's document
// is recorded with its windows; while they are made the GUI thread still
// answers probes, and a window may take its picture after. Whether all
// that came within the patience.
inline bool filesSettled(HWND window) {
    if (!afterPosted(window)) return false;
    const bool settled = waitOnFrame(window, [](AppFrame&) {
        if (AppFrame::PendingFileActions() != 0) return false;
        auto* manager = dynamic_cast<tyx::DocManager*>(HelioscribeApp::Current()->GetDocManager());
        for (ImageDoc* document : imageDocuments()) {
            auto* frame = dynamic_cast<tyx::Window*>(manager->GetFrame(document));
            HWND handle = frame ? frame->tyx::Window::GetHandle() : nullptr;
            if (!handle || GetWindowTextLengthW(handle) == 0) return false;
        }
        return true;
    });
    return afterPosted(window) && settled;
}

// The samples of a 32-bit float RGB buffer, RGB per pixel; empty for any
// other buffer.
inline std::vector<float> rgbFloats(const hssdk::ImageBuffer& buffer, int& width, int& height) {
    const hssdk::ImageBufferServices& table = *hssdk::imageBufferServices;
    width = table.getWidth(buffer.handle);
    height = table.getHeight(buffer.handle);
    if (table.getBitsPerSample(buffer.handle) != 32 || table.getBytesPerRow(buffer.handle) != uint64_t(width) * 12)
        return {};
    std::vector<float> samples(size_t(width) * size_t(height) * 3);
    table.read(buffer.handle, 0, 0, width, height, samples.data(), 0);
    return samples;
}

// The 16-bit RGB TIFF of the samples' courtyard series (HELIO_SAMPLES_DIR),
// or empty when the samples were not made.
inline std::string sampleTiff() {
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    if (!samples || !*samples) return std::string();
    std::string path =
        (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/series/courtyard-tiff16/courtyard-tiff16-5.tif";
    std::replace(path.begin(), path.end(), '/', '\\');
    const std::wstring wide = helioscribe::system::utf8ToWide(path);
    return GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : path;
}

// The file dialog this process shows, once it is up; null after 20 s.
inline HWND shownFileDialog() {
    for (int waited = 0; waited < 20000; waited += 50) {
        if (HWND found = helioscribe::testing::shownDialog(GetCurrentProcessId())) return found;
        Sleep(50);
    }
    return nullptr;
}

// Types the name into the file dialog's name box and presses Save.
inline void typeNameAndSave(HWND dialog, const std::string& name) {
    HWND box = GetDlgItem(dialog, 1148);
    if (!box) box = GetDlgItem(dialog, 1152);
    SetWindowTextW(box, helioscribe::system::utf8ToWide(name).c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

} // namespace programdriver
