#pragma once
// The application service as the SDK sees it: the 17-entry table
// "hssdk::App" and the static facade hssdk::App over it. In the console
// programs the table is the core plug-in's (print writes to standard output,
// the window entries do nothing); the editor merges its own window entries
// into it.
//
// Threads: print, the property and batch getters from any thread; lastErrorText
// reports the calling thread's own last error.

#include "hssdk/Batch.h"
#include "hssdk/Properties.h"

#include <cstdint>
#include <string>

namespace hssdk {

// The one event callback of a plug-in window: (window handle, event code in
// the low 32 bits, parameter) -> the event's result.
using WindowEventCallback = intptr_t (*)(void* window, uint64_t code, intptr_t parameter);

// What the editor calls on a drop-file handler. files: the dropped paths
// (UTF-8), ended by a null entry. accept answers non-zero when the handler
// wants the files; handle then receives them.
struct DropFileHandlerCallbacks {
    int32_t (*accept)(void* userData, const char* const* files);
    void (*handle)(void* userData, const char* const* files);
};

struct AppServices {
    void* (*getMainWindow)();
    // A tool frame of the editor around the client window (owner null: the
    // main window; a document ties the frame to it); its events go to the
    // callback. module: the calling plug-in's token. Null on failure.
    void* (*createToolFrame)(void* owner, void* client, void* document, int32_t x, int32_t y, int32_t width,
                             int32_t height, WindowEventCallback callback, const void* module);
    void* (*getUserProperties)();
    void* (*getSystemProperties)();
    int32_t (*loadUserProperties)(void* handle);
    void (*beginWaitCursor)();
    // The wait-cursor count left.
    int32_t (*endWaitCursor)();
    int32_t (*isBatchBusy)();
    void* (*getBatch)();
    void (*print)(const char* text);
    void (*clearOutput)();
    int32_t (*messageBox)(const char* text, const char* caption, uint32_t flags);
    // A block from the allocator service, or null.
    const char* (*loadString)(const void* module, uint32_t id);
    const char* (*lastErrorText)();
    void (*shellExecute)(const char* operation, const char* file, const char* parameters, const char* folder);
    // 1 when added; 0 when the owner name already has a handler.
    int32_t (*addDropFileHandler)(const char* owner, const char* label, void* userData,
                                  const DropFileHandlerCallbacks* callbacks);
    // 1 when removed; 0 when the owner name has none.
    int32_t (*removeDropFileHandler)(const char* owner);
};

class DropFileHandler;
class ImageDoc;
class Window;

// Bound by bindImageServices; null while the table is not registered.
extern const AppServices* appServices;

// Every member throws ServiceException when the table is not bound.
class App {
public:
    static void print(const char* text);
    static void print(const std::string& text) { print(text.c_str()); }
    static void clearOutput();
    // Client references to the published stores (holding no store when the
    // core has not published them).
    static Properties getSystemProperties();
    static Properties getUserProperties();
    // Creates the configuration folder and file when missing and loads the
    // file into the store; true when it was loaded.
    static bool loadUserProperties(Properties& properties);
    // A client reference to the application's batch (holding no batch when
    // the core has none), and whether that batch runs or queues a process.
    static Batch getBatch();
    static bool isBatchBusy();
    // The application's batch: false (nothing queued) when there is none;
    // cancelBatch and waitBatch then do nothing.
    static bool addToBatch(const char* commandLine, BatchListener* listener = nullptr, int mode = 0);
    static void cancelBatch();
    static void waitBatch();
    // The resource string of the module (this DLL's when null); empty when
    // there is none.
    static std::string loadString(uint32_t id, const void* module = nullptr);
    static const char* lastErrorText();
    static void beginWaitCursor();
    // The wait-cursor count left.
    static int32_t endWaitCursor();
    // The button pressed; 0 without a main window.
    static int32_t messageBox(const char* text, const char* caption, uint32_t flags);
    static void shellExecute(const char* operation, const char* file, const char* parameters,
                             const char* folder);

    // --- The GUI half (hssdk_gui), GUI thread only ---------------------------------------
    // The editor's main window as a registered client, kept once the host
    // named one; null (asking again next time) before there is one.
    static Window* getMainWindow();
    // A tool frame of the editor around the client window, following the
    // document (closed with it, captioned after it); owner null: the main
    // window; token null: this DLL's. A registered client of the frame, or
    // null (also for a null client or document, without asking the host).
    static Window* createToolFrame(Window* owner, Window* client, ImageDoc* document, int32_t x, int32_t y,
                                   int32_t width, int32_t height, const void* token = nullptr);

    // Registers the handler (a DropFileHandler, hssdk/DropFileHandler.h)
    // under the owner name with dropFileHandlerCallbacks; false when the
    // name has a handler already. The handler must outlive its registration.
    static bool addDropFileHandler(const char* owner, const char* label, DropFileHandler* handler);
    // False when the owner name has no handler.
    static bool removeDropFileHandler(const char* owner);
};

} // namespace hssdk
