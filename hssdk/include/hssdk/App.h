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

struct AppServices {
    void* (*getMainWindow)();
    void* (*createToolFrame)(void* owner, void* client, void* settings);
    void* (*getUserProperties)();
    void* (*getSystemProperties)();
    int32_t (*loadUserProperties)(void* handle);
    void (*beginWaitCursor)();
    void (*endWaitCursor)();
    int32_t (*isBatchBusy)();
    void* (*getBatch)();
    void (*print)(const char* text);
    void (*clearOutput)();
    int32_t (*messageBox)(const char* text, const char* caption, uint32_t flags);
    // A block from the allocator service, or null.
    const char* (*loadString)(const void* module, uint32_t id);
    const char* (*lastErrorText)();
    void (*shellExecute)(const char* operation, const char* file, const char* parameters, const char* folder);
    int32_t (*addDropFileHandler)(void* owner, const char* label, void* handler, void* context);
    int32_t (*removeDropFileHandler)(void* owner);
};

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
    // The resource string of the module (this DLL's when null); empty when
    // there is none.
    static std::string loadString(uint32_t id, const void* module = nullptr);
    static const char* lastErrorText();
};

} // namespace hssdk
