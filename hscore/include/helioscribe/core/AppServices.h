#pragma once
// "hssdk::App": the application service. The core's entries serve the
// system and user properties, loading the user properties file, the global
// batch and the per-thread system error text; the window entries do nothing
// here. The editor copies its own window, output, message-box and resource
// entries over this table in place at start-up, so the table is a plain
// writable array of all 17 slots and every holder of its address sees the
// merged entries.
//
// Message boxes go through helioscribe::system::showMessageBox.

#include "hssdk/App.h"

#include <cstdint>

namespace helioscribe::core {

constexpr int appServiceCount = 17;

struct AppServices {
    static void* getMainWindow();
    static void* createToolFrame(void* owner, void* client, void* document, int32_t x, int32_t y, int32_t width,
                                 int32_t height, hssdk::WindowEventCallback callback, const void* module);
    // The objects registered as "hssdk::UserProperties" and
    // "hssdk::SystemProperties" in the host's naming service; no reference.
    static void* getUserProperties();
    static void* getSystemProperties();
    // Creates the configuration folder and an empty "user.conf" when
    // missing, then loads the file into the store; 1 when it was loaded.
    static int32_t loadUserProperties(void* handle);
    static void beginWaitCursor();
    static int32_t endWaitCursor();
    static int32_t isBatchBusy();
    static void* getBatch();
    static void print(const char* text);
    static void clearOutput();
    static int32_t messageBox(const char* text, const char* caption, uint32_t flags);
    static const char* loadString(const void* module, uint32_t id);
    // The system's text for the calling thread's last Win32 error; valid
    // until the same thread calls again or ends.
    static const char* lastErrorText();
    static void shellExecute(const char* operation, const char* file, const char* parameters, const char* folder);
    static int32_t addDropFileHandler(const char* owner, const char* label, void* userData,
                                      const hssdk::DropFileHandlerCallbacks* callbacks);
    static int32_t removeDropFileHandler(const char* owner);
};

// The registered table, slot order as above. Writable on purpose (see top).
extern void* appServiceTable[appServiceCount];

// The global batch that getBatch and isBatchBusy report; set by the core's
// init once the batch exists, cleared at exit. isBusy returns 1 when busy.
void setAppBatch(void* batchHandle, int32_t (*isBusy)(void* batchHandle));

} // namespace helioscribe::core
