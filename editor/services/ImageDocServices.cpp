/*
 * Gives plug-ins a table of plain functions over open images, and the windowless view that reports
 * a document's close. An entry turns its handle into an ImageDoc through doc; inside serviceEntry,
 * a throw from there becomes the entry's fallback value. Opening, loading and saving go to the
 * main frame through onGuiThread, so a plug-in may call them from its own threads. A synchronous
 * open or load also runs a message loop until the work ends. The close-listener entries share one
 * DocCloseView per document, made when the first listener arrives.
 */
#include "services/ImageDocServices.h"

#include "services/ServiceEntry.h"

#include "app/ActionRunner.h"
#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/FileParts.h"
#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "document/ImageDoc.h"

#include "hssdk/gui/WindowEvents.h"
#include "tyx/MessageBox.h"
#include "tyx/String.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>

TYX_DISPATCH_TOKEN(DocCloseView)

void* DocCloseView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : View::CastTo(token); }
void DocCloseView::RegisterEvents() { View::RegisterEvents(); }

DocCloseView::DocCloseView(tyx::Document* document) : View(document) {
    // 48 characters hold the longest result: 5 for the prefix, 16 hex digits of a 64-bit address
    // and the terminator make 22. The address keeps the names of two live documents apart.
    char name[48];
    std::snprintf(name, sizeof name, "ODCV:%p", static_cast<void*>(document));
    typeName_ = name;
}

UINT DocCloseView::OnDocumentClosed(UINT, LPARAM) {
    // A listener may add or remove listeners while it runs.
    const std::vector<Listener> listeners = listeners_;
    // Listeners get the ImageDoc address, not the tyx::Document one, because a plug-in's handle is
    // the ImageDoc pointer as void*. The two could differ, and then the plug-in would not
    // recognise its document.
    void* document = GetDocument() ? static_cast<void*>(tyx::DispatchCast::To<ImageDoc>(GetDocument())) : nullptr;
    for (const Listener& l : listeners) l.callback(document, l.data);
    // Emptying the list makes a second close notice call nobody. It also drops a listener added
    // during the loop above, which the copy did not contain.
    listeners_.clear();
    return 1;
}

void DocCloseView::AddListener(hssdk::DocumentCloseCallback callback, void* data) {
    // Duplicates are kept: the same callback and data added twice are called twice and need two
    // removals.
    listeners_.push_back(Listener{callback, data});
}

bool DocCloseView::RemoveListener(hssdk::DocumentCloseCallback callback) {
    for (auto l = listeners_.begin(); l != listeners_.end(); ++l)
        if (l->callback == callback) {
            // erase invalidates the iterator, so the loop must be left at once; one call thus
            // removes one listener at most.
            listeners_.erase(l);
            return true;
        }
    return false;
}

bool DocCloseView::RemoveListener(hssdk::DocumentCloseCallback callback, void* data) {
    for (auto l = listeners_.begin(); l != listeners_.end(); ++l)
        if (l->callback == callback && l->data == data) {
            listeners_.erase(l);
            return true;
        }
    return false;
}

DocCloseView* DocCloseView::Of(tyx::Document* document) {
    if (!document) return nullptr;
    // A null argument starts the walk at the document's first view, and a null result ends it. The
    // cast picks out the close view among the image and other views, so a view counts only after
    // AddView has attached it.
    for (tyx::View* view = document->GetNextView(nullptr); view; view = document->GetNextView(view))
        if (auto* close = tyx::DispatchCast::To<DocCloseView>(view)) return close;
    return nullptr;
}

namespace {

// A plug-in command runs with a null document when no image is open; every
// entry that takes the handle answers its failure value then.
ImageDoc* doc(void* handle) {
    if (!handle) throw std::invalid_argument("image document : no document");
    // The void* must have been made from an ImageDoc*, since static_cast takes the address as it
    // is. A handle made from a base class pointer could be off by the base's offset.
    return static_cast<ImageDoc*>(handle);
}

// Never null: an empty text for a missing one.
const char* text(const std::string& s) { return s.c_str(); }

// Null while there is no application object or its main window is not an AppFrame; callers test
// for it before using the frame.
AppFrame* mainFrame() {
    HelioscribeApp* app = HelioscribeApp::Current();
    return app ? tyx::DispatchCast::To<AppFrame>(app->GetMainWindow()) : nullptr;
}

// Runs body on the GUI thread: at once there, else through the main
// frame's window-callback message, waiting for it.
template <typename Result>
Result onGuiThread(Result failed, const std::function<Result()>& body) {
    // The direct call avoids the message round trip, and it works without a main frame: body then
    // has to deal with a missing frame itself.
    if (GetCurrentThreadId() == userInterfaceThread()) return body();
    AppFrame* frame = mainFrame();
    HWND hwnd = frame ? frame->tyx::Window::GetHandle() : nullptr;
    if (!hwnd) return failed;
    struct Call {
        const std::function<Result()>* body;
        Result result;
    } call{&body, failed};
    // The lambda captures nothing, so it converts to the record's plain function pointer; body and
    // the place for its result travel as the address of call in the parameter. result starts as
    // failed, which is what the caller gets if the message is never handled.
    hssdk::WindowCallbackRecord record{nullptr, 0, reinterpret_cast<intptr_t>(&call),
                                       [](void*, uint64_t, intptr_t parameter) -> intptr_t {
                                           auto* c = reinterpret_cast<Call*>(parameter);
                                           c->result = (*c->body)();
                                           return 1;
                                       }};
    // SendMessageW, not PostMessageW: it returns only after the frame has handled the message, so
    // record and call may live on this thread's stack.
    SendMessageW(hwnd, AppFrameMessage::CallWindowCallback, 0, reinterpret_cast<LPARAM>(&record));
    return call.result;
}

// A plug-in's synchronous open or load runs as the editor's own do: on the
// action queue, a task with its Cancel, while the GUI thread serves its
// messages until the load has ended and the plug-in's callback has run. A
// file open already starts nothing, as the frame's own open says.
void* openOrLoadWaiting(AppFrame& frame, bool open, const char* path, hssdk::ImageFileCallback callback, void* data) {
    // The plug-in's own callback goes straight to the frame here. Waiting would be wrong, because
    // with no load started nothing would set done.
    if (open && path && appfiles::documentHolding(path)) return frame.OpenImage(path, 0, callback, data);
    // Shared with the load's end, which may come after this call has left
    // (the program quit meanwhile): whichever comes last frees it.
    struct Waiting {
        hssdk::ImageFileCallback callback;
        void* data;
        bool done = false, left = false;
    };
    // On the heap because the load's end may outlive this call. Normally ended sets done and the
    // wait below frees the block; after a quit, left is set and ended frees it.
    auto* waiting = new Waiting{callback, data};
    const auto ended = [](void* shared, int64_t failed, int64_t cancelled) {
        auto* w = static_cast<Waiting*>(shared);
        // Once the waiting call has left, the plug-in's callback is not called any more; only the
        // block is freed.
        if (w->left) {
            delete w;
            return;
        }
        w->done = true;
        if (w->callback) w->callback(w->data, failed, cancelled);
    };
    void* result = open ? frame.OpenImage(path, 1, ended, waiting) : frame.LoadImage(path, 1, ended, waiting);
    // If the end was already reported inside OpenImage or LoadImage, done is true and the loop is
    // skipped. Otherwise ended runs from a message handled here, and done is tested only after
    // that handling returns, so the plug-in's callback has finished by then.
    while (!waiting->done) {
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Sleeps until a message arrives instead of spinning. PeekMessageW also delivers
            // messages sent by other threads, which can set done without returning a message, so
            // the 100 ms limit bounds how late the loop notices.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            continue;
        }
        if (message.message == WM_QUIT) {
            // PM_REMOVE has taken the quit message from the queue, so it is posted again with the
            // same exit code; otherwise the outer message loop would never see it and the program
            // would keep running.
            PostQuitMessage(int(message.wParam));
            waiting->left = true;
            return result;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    delete waiting;
    return result;
}

// Runs the whole choice on the GUI thread, the wait included. async 0 takes the waiting path; any
// other value is handed to the frame unchanged.
void* openOrLoad(bool open, const char* path, int32_t async, hssdk::ImageFileCallback callback, void* data) {
    return serviceEntry<void*>(nullptr, [&] {
        return onGuiThread<void*>(nullptr, [&]() -> void* {
            AppFrame* frame = mainFrame();
            if (!frame) {
                // No load will call the completion: it hears a cancel now.
                if (callback) callback(data, 0, 1);
                return nullptr;
            }
            if (async == 0) return openOrLoadWaiting(*frame, open, path, callback, data);
            return open ? frame->OpenImage(path, async, callback, data) : frame->LoadImage(path, async, callback, data);
        });
    });
}

void errorBox(const char* message, const char* caption) {
    // Both wide strings are kept in locals so that the c_str pointers stay valid while the box is
    // open.
    const std::wstring t = tyx::utf8ToWide(message), c = tyx::utf8ToWide(caption);
    tyx::showMessageBox(nullptr, t.c_str(), c.c_str(), MB_ICONERROR);
}

// Entries are matched to the structure's members by position alone, so one must not be inserted,
// moved or dropped. Slot 38 holds a null to keep 39 and those after it in place. The lambdas
// capture nothing and so convert to function pointers.
const hssdk::ImageDocServices table = {
    /* 0 */ [](const char* path, int32_t async, hssdk::ImageFileCallback callback, void* data) {
        return openOrLoad(true, path, async, callback, data);
    },
    /* 1 */ [](const char* path, int32_t async, hssdk::ImageFileCallback callback, void* data) {
        return openOrLoad(false, path, async, callback, data);
    },
    /* 2 */ [](void* d) { return serviceEntry<const char*>("", [&] { return text(doc(d)->GetPath()); }); },
    /* 3 */ [](void* d) { return serviceEntry<const char*>("", [&] { return text(doc(d)->GetTitle()); }); },
    /* 4 */ [](void* d) { return serviceEntry<const char*>("", [&] { return text(doc(d)->GetFormatName()); }); },
    /* 5 */ [](void* d, int32_t useViewSize, int32_t* size) {
        serviceEntry([&] {
            const SIZE s = doc(d)->GetPreviewSize(useViewSize);
            // Width goes first, then height. A null size is allowed, and the array stays untouched
            // when the line above throws.
            if (size) size[0] = s.cx, size[1] = s.cy;
        });
    },
    /* 6 */ [](void* d) {
        return serviceEntry<void*>(nullptr, [&]() -> void* {
            hssdk::ImageBuffer* buffer = doc(d)->GetDisplayBuffer();
            return buffer ? buffer->handle : nullptr;
        });
    },
    /* 7 */ [](void* d, int32_t useViewSize, uint64_t count, const hssdk::PreviewBufferDescription* descriptions) {
        return serviceEntry<bool>(false, [&] { return doc(d)->BeginPreview(useViewSize, count, descriptions); });
    },
    /* 8 */ [](void* d, int32_t keep) { serviceEntry([&] { doc(d)->EndPreview(keep != 0); }); },
    /* 9 */ [](void* d, void* record) { serviceEntry([&] { doc(d)->UpdatePreview(record); }); },
    /* 10 */ [](void* d, int64_t index) {
        return serviceEntry<void*>(nullptr, [&]() -> void* {
            hssdk::ImageBuffer* buffer = doc(d)->GetPreviewBuffer(index);
            return buffer ? buffer->handle : nullptr;
        });
    },
    /* 11 */ [](void* d) {
        return serviceEntry<void*>(nullptr, [&]() -> void* {
            tyx::View* view = doc(d)->GetImageView();
            return view ? static_cast<void*>(view->GetWindow()) : nullptr;
        });
    },
    /* 12 */ [](void* d) { return serviceEntry<uint64_t>(0, [&] { return doc(d)->GetPreviewBufferCount(); }); },
    /* 13 */ [](void* d, int32_t raw) { serviceEntry([&] { doc(d)->SetRawPreview(raw == 1); }); },
    /* 14 */ [](void* d) { return serviceEntry<bool>(false, [&] { return doc(d)->IsRawPreview(); }); },
    /* 15 */ [](void* d) { return serviceEntry<bool>(false, [&] { return doc(d)->IsPreviewActive(); }); },
    /* 16 */ [](void* d) { return serviceEntry<bool>(false, [&] { return doc(d)->IsBusy(); }); },
    /* 17 */ [](void* d) { return serviceEntry<void*>(nullptr, [&] { return doc(d)->GetImage().handle; }); },
    /* 18 */ [](void* d) { return serviceEntry<void*>(nullptr, [&] { return doc(d)->GetImageBuffer().handle; }); },
    /* 19 */ [](void* d) { return serviceEntry<int32_t>(0, [&] { return int32_t(doc(d)->GetWidth()); }); },
    /* 20 */ [](void* d) { return serviceEntry<int32_t>(0, [&] { return int32_t(doc(d)->GetHeight()); }); },
    /* 21 */ [](void* d) { return serviceEntry<uint64_t>(0, [&] { return uint64_t(doc(d)->GetChannelCount()); }); },
    /* 22 */ [](void* d) {
        // Converting before the division keeps the fraction: 3000 by 2000 gives 1.5, where an
        // integer division would give 1.
        return serviceEntry<double>(0.0, [&] { return double(doc(d)->GetWidth()) / double(doc(d)->GetHeight()); });
    },
    /* 23 */ [](void* d) { return serviceEntry<double>(0.0, [&] { return doc(d)->GetGamma(); }); },
    /* 24 */ [](void* d, double v, int32_t redraw) { serviceEntry([&] { doc(d)->SetGamma(v, redraw != 0); }); },
    /* 25 */ [](void* d) { return serviceEntry<double>(0.0, [&] { return doc(d)->GetExposure(); }); },
    /* 26 */ [](void* d, double v, int32_t redraw) { serviceEntry([&] { doc(d)->SetExposure(v, redraw != 0); }); },
    /* 27 */ [](void* d) { return serviceEntry<double>(0.0, [&] { return doc(d)->GetDefaultExposure(); }); },
    /* 28 */ [](void* d) { return serviceEntry<double>(0.0, [&] { return doc(d)->GetOffset(); }); },
    /* 29 */ [](void* d, double v, int32_t redraw) { serviceEntry([&] { doc(d)->SetOffset(v, redraw != 0); }); },
    /* 30 */ [](void* d) { return serviceEntry<bool>(false, [&] { return doc(d)->IsFloatImage(); }); },
    /* 31 */ [](void* d) { return serviceEntry<bool>(false, [&] { return doc(d)->HasCurves(); }); },
    /* 32 */ [](void* d) { return serviceEntry<uint64_t>(0, [&] { return uint64_t(doc(d)->HasCurves() ? 3 : 0); }); },
    /* 33 */ [](void* d, int64_t index) {
        return serviceEntry<void*>(nullptr, [&]() -> void* {
            // Three curves, 0 to 2, matching the count slot 32 reports. The range is tested on the
            // 64-bit index, before the cast to int: 4294967296 would otherwise narrow to 0 and
            // pass as the first curve.
            if (!doc(d)->HasCurves() || index < 0 || index > 2) return nullptr;
            return doc(d)->GetCurve(int(index)).handle;
        });
    },
    /* 34 */ [](void* d) { serviceEntry([&] { doc(d)->NotifyImageChanged(nullptr); }); },
    /* 35 */ [](void* d, int64_t bits, int32_t undoable, int32_t showProgress) {
        serviceEntry([&] {
            // Outside the inner try, so a null handle ends quietly in serviceEntry and only a
            // failed conversion shows a message.
            ImageDoc* document = doc(d);
            try {
                document->SetBitsPerSample(bits, undoable != 0, showProgress != 0, 0, nullptr, nullptr);
            } catch (const std::exception& e) {
                // The wait cursor ends before the box opens, since the box waits for the user's
                // answer.
                if (HelioscribeApp* app = HelioscribeApp::Current()) app->EndWaitCursor();
                errorBox(e.what(), programText(IDR_MAINFRAME).c_str());
            }
        });
    },
    /* 36 */ [](void* d, hssdk::DocumentCloseCallback callback, void* data) {
        // Tested first because this entry has no serviceEntry around it to catch what doc throws
        // for a null handle.
        if (!d || !callback) return;
        DocCloseView* view = DocCloseView::Of(doc(d));
        if (!view) {
            try {
                view = new DocCloseView(doc(d));
            } catch (const std::exception&) {
                errorBox("can't allocate close view", "Helioscribe");
                return;
            }
            // From here on Of finds the view, so later listeners of this document reuse it. It
            // stays attached even if adding the listener below fails.
            doc(d)->AddView(view);
        }
        try {
            view->AddListener(callback, data);
        } catch (const std::exception&) {
            errorBox("can't add close listener", "Helioscribe");
        }
    },
    /* 37 */ [](void* d, hssdk::DocumentCloseCallback callback) {
        serviceEntry([&] {
            if (!d || !callback) return;
            // Matches the callback alone: if it was added with several data values, the earliest
            // one goes. A document without a close view has nothing to remove.
            if (DocCloseView* view = DocCloseView::Of(doc(d))) view->RemoveListener(callback);
        });
    },
    /* 38 */ nullptr,
    /* 39 */ [](void* d, int32_t async, hssdk::ImageFileCallback callback, void* data) {
        return serviceEntry<bool>(false, [&] {
            // Resolved before the thread switch, so a null handle throws on the calling thread,
            // directly inside serviceEntry, and not within the frame's message handling. Slot 40
            // does the same.
            ImageDoc* document = doc(d);
            return onGuiThread<bool>(false, [&] {
                AppFrame* frame = mainFrame();
                return frame && frame->SaveImage(document, async, callback, data);
            });
        });
    },
    /* 40 */ [](void* d, const char* path, const char* format, int32_t flags, int32_t async,
                hssdk::ImageFileCallback callback, void* data) {
        return serviceEntry<bool>(false, [&] {
            ImageDoc* document = doc(d);
            return onGuiThread<bool>(false, [&] {
                AppFrame* frame = mainFrame();
                return frame && frame->SaveImageAs(document, path, format, flags, async, callback, data);
            });
        });
    },
    /* 41 */ [](void* d) { return serviceEntry<int32_t>(0, [&] { return int32_t(doc(d)->GetPhotometric()); }); },
    /* 42 */ [](void* d) { return serviceEntry<void*>(nullptr, [&] { return doc(d)->GetDirectory().handle; }); },
    /* 43 */ [](void* d) { return serviceEntry<void*>(nullptr, [&] { return doc(d)->GetExif().handle; }); },
    /* 44 */ [](void* d) { return serviceEntry<void*>(nullptr, [&] { return doc(d)->GetGps().handle; }); },
    /* 45 */ [](void* d, const char* name) {
        // The undo state is saved before the buffer handle is fetched, so the caller writes only
        // to pixels whose earlier state can be restored. A null name becomes an empty one.
        return serviceEntry<void*>(nullptr, [&]() -> void* {
            // Without a saved state the caller must not write.
            if (!doc(d)->PushUndoState(name ? name : "", nullptr)) return nullptr;
            return doc(d)->GetImageBuffer().handle;
        });
    },
    /* 46 */ [](void* d) { return serviceEntry<bool>(false, [&] { return doc(d)->StartBackup(); }); },
};

// Set during static initialisation, after table, which stands above it in this unit.
const bool registered = registerServiceTable("hssdk::ImageDoc", &table);

} // namespace

const hssdk::ImageDocServices& editorImageDocServices() { return table; }

bool imageDocServicesRegistered() { return registered; }
