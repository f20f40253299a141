/*
 * Gives plug-ins a table of plain functions that create and drive progress objects through counted
 * handles. An entry that works on an object goes through onProgress, which takes the object out of
 * the handle's record and turns an exception into the entry's failure answer. New objects and
 * children alike become handles in newHandle, which stores releaseProgress for the last release.
 * The objects report to the main window through one shared MainFrameWindow. A second table keeps a
 * single atomic count of runs and shares no state with the first.
 */
#include "services/AppProgressServices.h"

#include "app/AppFrameMessage.h"
#include "app/HelioscribeApp.h"
#include "views/FrameProgress.h"

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"

#include <atomic>

namespace hs = helioscribe::system;
using helioscribe::progress::FrameProgress;

namespace {

class MainFrameWindow : public helioscribe::progress::ProgressWindow {
public:
    // SendMessageW returns only when the window has handled the message, so a worker thread waits
    // here for the GUI thread. An answer of 0 can also mean that there is no window.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override {
        HWND window = HelioscribeApp::MainWindowHandle();
        return window ? SendMessageW(window, message, wParam, lParam) : 0;
    }
    void SendNotify(UINT message, WPARAM wParam, LPARAM lParam) override {
        HWND window = HelioscribeApp::MainWindowHandle();
        // From another thread SendNotifyMessageW returns without waiting for the window. Success
        // ends this method's part: with TaskRemoved and wParam 1 the object then belongs to the
        // receiver, and deleting it here as well would free it twice.
        if (window && SendNotifyMessageW(window, message, wParam, lParam)) return;
        // Nobody takes the object over: it goes here.
        if (message == AppFrameMessage::TaskRemoved && wParam == 1)
            delete reinterpret_cast<hssdk::Progress*>(lParam);
    }
};

FrameProgress* progressOf(void* handle) {
    // The record keeps the object as an untyped pointer, so whatever newHandle stores must be
    // exactly a FrameProgress pointer for this cast to hold.
    return handle ? static_cast<FrameProgress*>(static_cast<hs::CountedRefBlock*>(handle)->object) : nullptr;
}

int32_t releaseProgress(void* progress) {
    static_cast<FrameProgress*>(progress)->Release();
    return 0;
}

// A new record with count 0 around the object; null (and the object
// deleted) when none can be made.
void* newHandle(FrameProgress* progress) {
    if (!progress) return nullptr;
    hs::CountedRefBlock* handle = hs::createCountedHandle(progress, releaseProgress);
    if (!handle) delete progress;
    return handle;
}

// Runs an entry's body on the handle's object; null handles and exceptions
// answer failed.
template <typename Result, typename Body>
Result onProgress(void* handle, Result failed, Body body) noexcept {
    // The bodies of void methods end in ", 0" so that they still have a value to return as Result.
    // Entries failing with nullptr name Result themselves, since it would otherwise be deduced as
    // the type of nullptr.
    FrameProgress* progress = progressOf(handle);
    if (!progress) return failed;
    try {
        return body(*progress);
    } catch (...) {
        return failed;
    }
}

struct Entries {
    static void* create(int32_t cancelable) {
        try {
            return newHandle(new FrameProgress(&mainFrameProgressWindow(), cancelable != 0));
        } catch (...) {
            return nullptr;
        }
    }
    static void begin(void* h) {
        onProgress(h, 0, [](FrameProgress& p) { return p.begin(), 0; });
    }
    static void end(void* h) {
        onProgress(h, 0, [](FrameProgress& p) { return p.end(), 0; });
    }
    static void cancel(void* h) {
        onProgress(h, 0, [](FrameProgress& p) { return p.cancel(), 0; });
    }
    static void setText(void* h, const char* text) {
        onProgress(h, 0, [text](FrameProgress& p) { return p.setText(text), 0; });
    }
    static const char* getText(void* h) {
        return onProgress<const char*>(h, nullptr, [](FrameProgress& p) { return p.getText(); });
    }
    static float getProgress(void* h) {
        return onProgress(h, 0.0f, [](FrameProgress& p) { return p.getProgress(); });
    }
    static void setProgress(void* h, float fraction) {
        onProgress(h, 0, [fraction](FrameProgress& p) { return p.setProgress(fraction), 0; });
    }
    static void addProgress(void* h, float fraction) {
        onProgress(h, 0, [fraction](FrameProgress& p) { return p.addProgress(fraction), 0; });
    }
    static int32_t isCancelled(void* h) {
        return onProgress<int32_t>(h, 0, [](FrameProgress& p) { return p.isCancelled() ? 1 : 0; });
    }
    static int32_t isCancelable(void* h) {
        return onProgress<int32_t>(h, 0, [](FrameProgress& p) { return p.isCancelable() ? 1 : 0; });
    }
    static void* createChild(void* h, float weight) {
        // The child gets its own record with count 0, so its handle is counted apart from the
        // parent's.
        return onProgress<void*>(h, nullptr, [weight](FrameProgress& p) { return newHandle(p.CreateChild(weight)); });
    }
    static void* addRef(void* h) { return hs::addRefCountedHandle(h); }
    // Only the release whose own decrement reached 0 goes on (the count is
    // never read again: another releasing thread may have freed the record).
    static void release(void* h) {
        try {
            hs::releaseCountedHandle(h);
        } catch (...) {
        }
    }
};

} // namespace

helioscribe::progress::ProgressWindow& mainFrameProgressWindow() {
    static MainFrameWindow window;
    return window;
}

// The entries are matched to the fields by position. begin, end and cancel share one signature, as
// do setProgress and addProgress, so a swap among them would still compile.
const hssdk::AppProgressServices editorAppProgressServices = {
    &Entries::create,      &Entries::begin,        &Entries::end,         &Entries::cancel,
    &Entries::setText,     &Entries::getText,      &Entries::getProgress, &Entries::setProgress,
    &Entries::addProgress, &Entries::isCancelled,  &Entries::isCancelable, &Entries::createChild,
    &Entries::addRef,      &Entries::release,
};

namespace {

std::atomic<int32_t> runsGoing{0};

} // namespace

// Starts and ends must come in pairs, because nothing holds the count at 0: two starts and one end
// leave 1, while an end alone gives -1.
const hssdk::TaskRunServices editorTaskRunServices = {
    [] { ++runsGoing; },
    [] { --runsGoing; },
    []() -> int32_t { return runsGoing.load(); },
};

namespace {
hs::ServiceRegistration progressRegistration("hssdk::AppProgress",
                                             const_cast<hssdk::AppProgressServices*>(&editorAppProgressServices));
hs::ServiceRegistration taskRunRegistration("hssdk::TaskRun",
                                            const_cast<hssdk::TaskRunServices*>(&editorTaskRunServices));
} // namespace
