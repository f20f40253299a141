/*
 * Fills the service table through which plug-ins reach the running application, its output, its
 * strings and the drop-file registry. Every entry runs its body through guarded, which stops an
 * exception, stores its text for the calling thread and returns the entry's fallback answer. A
 * static object registers the table, and mergeAppServices must run before the six slots left null
 * here are called. String lookup also depends on plugInModules, which is null until
 * setPlugInModuleLookup installs a function.
 */
#include "app/AppServices.h"

#include "app/AppFrame.h"
#include "app/AppFrameMessage.h"
#include "app/DropFileHandlerRegistry.h"
#include "app/HelioscribeApp.h"
#include "document/ImageDoc.h"
#include "services/ToolFrameProxy.h"
#include "services/WindowService.h"

#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Thread.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/Allocator.h"
#include "tyx/Exceptions.h"

#include <windows.h>

#include <cstring>
#include <exception>
#include <string>

namespace hs = helioscribe::system;

namespace {

// Only the address matters: it is the key under which fail stores a thread's text and
// appServiceFailure reads it back.
const char failureKey = 0;
PlugInModuleLookup plugInModules = nullptr;
// An exception from storing the text is dropped, because letting it leave a noexcept function
// would terminate the process.
void fail(const char* text) noexcept {
    try {
        hs::setThreadText(&failureKey, text);
    } catch (...) {
    }
}

// Runs an entry's body; any exception becomes the failure text and the
// answer given.
template <typename Result, typename Body>
Result guarded(Result failed, Body body) noexcept {
    // Success leaves the stored text untouched, so after a good call appServiceFailure still gives
    // the text of an earlier failure.
    try {
        return body();
    } catch (const tyx::XBase& e) {
        fail(e.Text());
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (...) {
        fail("unknown exception");
    }
    return failed;
}

tyx::Window* mainWindow() {
    HelioscribeApp* app = HelioscribeApp::Current();
    return app ? app->GetMainWindow() : nullptr;
}

std::wstring wide(const char* text) { return text ? hs::utf8ToWide(text) : std::wstring(); }

struct EditorEntries {
    static void* getMainWindow() {
        // The pointer becomes void* as a tyx::Window*, the type createToolFrame casts its owner
        // back to; converting from a derived type could give a different address.
        return guarded<void*>(nullptr, [] { return static_cast<void*>(mainWindow()); });
    }
    static void* createToolFrame(void* owner, void* client, void* document, int32_t x, int32_t y, int32_t width,
                                 int32_t height, hssdk::WindowEventCallback callback, const void* token) {
        return guarded<void*>(nullptr, [&]() -> void* {
            if (!client) return nullptr;
            tyx::Window* parent = owner ? static_cast<tyx::Window*>(owner) : applicationMainWindow();
            // The plug-in's module supplies the frame's icon; the application's
            // for an unknown token.
            tyx::Module* module = moduleOfToken(token);
            if (!module) module = currentModule();
            auto* frame = new ToolFrameProxy(parent, static_cast<tyx::Window*>(client), static_cast<ImageDoc*>(document),
                                             x, y, width, height, module, callback);
            return DefaultWindowProxy::HandleOf(frame);
        });
    }
    static void beginWaitCursor() {
        guarded<int>(0, [] {
            if (HelioscribeApp* app = HelioscribeApp::Current()) app->BeginWaitCursor();
            return 0;
        });
    }
    static int32_t endWaitCursor() {
        return guarded<int32_t>(0, [] {
            HelioscribeApp* app = HelioscribeApp::Current();
            if (!app) return 0;
            app->EndWaitCursor();
            // Asked after EndWaitCursor, so 1 reports a wait cursor that is still on despite this
            // end.
            return app->IsWaitCursor() ? 1 : 0;
        });
    }
    static void print(const char* text) {
        guarded<int>(0, [text] {
            AppFrame::OutputText(text);
            return 0;
        });
    }
    static void clear() {
        guarded<int>(0, [] {
            AppFrame::ClearOutput();
            return 0;
        });
    }
    static int32_t messageBox(const char* text, const char* caption, uint32_t flags) {
        return guarded<int32_t>(0, [&] {
            tyx::Window* main = mainWindow();
            return main && main->tyx::Window::GetHandle() ? windowMessageBox(main, text, caption, flags) : 0;
        });
    }
    // A plug-in's own strings, the application's for any other token.
    static const char* loadString(const void* token, uint32_t id) {
        return guarded<const char*>(nullptr, [token, id]() -> const char* {
            tyx::Module* module = plugInModules && token ? plugInModules(token) : nullptr;
            if (!module) module = currentModule();
            const tyx::String text = module ? module->LoadString(id) : tyx::String();
            const size_t length = std::strlen(text.CStr());
            // The tyx::String dies with this lambda, so the text leaves in its own block from
            // hssdk::Allocator, terminator included: "Open" has length 4 and takes 5 bytes. A
            // failed allocation throws instead of returning null directly, so that guarded records
            // a text too.
            auto* block = static_cast<char*>(hssdk::Allocator::allocate(length + 1));
            if (!block) throw std::bad_alloc();
            std::memcpy(block, text.CStr(), length + 1);
            return block;
        });
    }
    static void shellExecute(const char* operation, const char* file, const char* parameters, const char* folder) {
        guarded<int>(0, [&] {
            tyx::Window* main = mainWindow();
            // These locals keep the converted text alive during the call below. wide turns null
            // into an empty string, so the original pointers are tested again there to pass a null
            // argument on as null.
            const std::wstring o = wide(operation), f = wide(file), p = wide(parameters), d = wide(folder);
            if (const auto& shell = AppFrame::HelpSeams().shell)
                shell(main ? main->tyx::Window::GetHandle() : nullptr, operation ? o.c_str() : nullptr,
                      file ? f.c_str() : nullptr, parameters ? p.c_str() : nullptr, folder ? d.c_str() : nullptr,
                      SW_SHOWNORMAL);
            return 0;
        });
    }
    static int32_t addDropFileHandler(const char* owner, const char* label, void* userData,
                                      const hssdk::DropFileHandlerCallbacks* callbacks) {
        return guarded<int32_t>(0, [&] {
            DropFileHandlerRegistry* registry = DropFileHandlerRegistry::Instance();
            // 0 covers a missing registry, a null or taken owner name, and an exception; only the
            // exception leaves a failure text.
            return registry && registry->Add(owner, label, userData, callbacks) ? 1 : 0;
        });
    }
    static int32_t removeDropFileHandler(const char* owner) {
        return guarded<int32_t>(0, [&] {
            DropFileHandlerRegistry* registry = DropFileHandlerRegistry::Instance();
            return registry && registry->Remove(owner) ? 1 : 0;
        });
    }
};

} // namespace

// Initialisers are matched to slots by position, so their order must follow the fields of
// hssdk::AppServices. The table is not const because mergeAppServices writes to it in place.
hssdk::AppServices editorAppServices = {
    &EditorEntries::getMainWindow,
    &EditorEntries::createToolFrame,
    nullptr,  // getUserProperties: the core's
    nullptr,  // getSystemProperties: the core's
    nullptr,  // loadUserProperties: the core's
    &EditorEntries::beginWaitCursor,
    &EditorEntries::endWaitCursor,
    nullptr,  // isBatchBusy: the core's
    nullptr,  // getBatch: the core's
    &EditorEntries::print,
    &EditorEntries::clear,
    &EditorEntries::messageBox,
    &EditorEntries::loadString,
    nullptr,  // lastErrorText: the core's
    &EditorEntries::shellExecute,
    &EditorEntries::addDropFileHandler,
    &EditorEntries::removeDropFileHandler,
};

namespace {
// Objects of one unit are built in order of definition and destroyed in reverse, so the handler
// map exists before the table is registered and outlasts appRegistration.
DropFileHandlerRegistryUse registryUse;
hs::ServiceRegistration appRegistration("hssdk::App", &editorAppServices);
} // namespace

void mergeAppServices(hssdk::AppServices& editor, hssdk::AppServices& core) {
    // These six slots must be filled before the whole-table copy; copying first would put the
    // editor's nulls over the core's entries and lose them. Merging the same two tables again
    // changes nothing.
    editor.getUserProperties = core.getUserProperties;
    editor.getSystemProperties = core.getSystemProperties;
    editor.loadUserProperties = core.loadUserProperties;
    editor.isBatchBusy = core.isBatchBusy;
    editor.getBatch = core.getBatch;
    editor.lastErrorText = core.lastErrorText;
    core = editor;
}

const char* appServiceFailure() { return hs::threadText(&failureKey); }

PlugInModuleLookup setPlugInModuleLookup(PlugInModuleLookup lookup) {
    const PlugInModuleLookup previous = plugInModules;
    plugInModules = lookup;
    return previous;
}
