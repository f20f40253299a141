/*
 * Implements the application services that callers reach through a table of function addresses
 * registered under "hssdk::App". The window, wait cursor, output clearing, shell and drop-file
 * entries do nothing or answer null or 0; printing, message boxes, string resources and error
 * texts do real work. The batch entries rest on a handle and callback that setAppBatch supplies,
 * and until then answer null and not busy. Loading the user properties takes its location from the
 * system properties, so those must be filled first.
 */
#include "helioscribe/core/AppServices.h"

#include "helioscribe/core/PropertiesServices.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/FileServices.h"
#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/TextFile.h"
#include "helioscribe/system/Thread.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace helioscribe::core {

namespace system = helioscribe::system;

namespace {

// Both stay null until setAppBatch is called. They are plain globals without a lock, and the
// handle is not counted or freed here.
void* globalBatch = nullptr;
int32_t (*globalBatchIsBusy)(void*) = nullptr;

// Holds one reference to a property handle for the length of a call.
class PropertyRef {
public:
    explicit PropertyRef(void* handle) : handle(PropertiesServices::addRef(handle)) {}
    ~PropertyRef() { PropertiesServices::release(handle); }
    // A copy would release the same reference a second time.
    PropertyRef(const PropertyRef&) = delete;
    PropertyRef& operator=(const PropertyRef&) = delete;
    void* get() const { return handle; }

private:
    void* handle;
};

// A missing property reads as empty text, so callers have one case to test. The copy stays valid
// when the property changes later.
std::string systemProperty(void* handle, const char* key) {
    const char* value = PropertiesServices::getString(handle, key);
    return value ? value : "";
}

// Asks the registered table for the message box, so a table registered by another module is
// honoured, and falls back to the local function when there is none. Index 11 is the place of
// messageBox in appServiceTable, counted from 0. A long path is cut to fit the buffer.
void accessDenied(const std::string& path) {
    char text[2000];
    std::snprintf(text, sizeof text, "Access denied: %s!", path.c_str());
    using MessageBoxEntry = int32_t (*)(const char*, const char*, uint32_t);
    auto* table = static_cast<void**>(hssdk::lookupServices("hssdk::App"));
    auto entry = table ? reinterpret_cast<MessageBoxEntry>(table[11]) : &AppServices::messageBox;
    entry(text, "Helioscribe", MB_ICONWARNING);
}

} // namespace

void setAppBatch(void* batchHandle, int32_t (*isBusy)(void*)) {
    globalBatch = batchHandle;
    globalBatchIsBusy = isBusy;
}

void* AppServices::getMainWindow() { return nullptr; }
void* AppServices::createToolFrame(void*, void*, void*, int32_t, int32_t, int32_t, int32_t, hssdk::WindowEventCallback,
                                   const void*) {
    return nullptr;
}
void* AppServices::getUserProperties() { return hssdk::lookupServiceObject("hssdk::UserProperties"); }
void* AppServices::getSystemProperties() { return hssdk::lookupServiceObject("hssdk::SystemProperties"); }

// Answers 1 only when the file was loaded; a missing setting, a failed step or an exception gives
// 0. Both handles are held by reference for the whole call, so neither store can go away in
// between.
int32_t AppServices::loadUserProperties(void* handle) {
    try {
        PropertyRef user(handle);
        PropertyRef systemProperties(getSystemProperties());
        std::string folder = systemProperty(systemProperties.get(), "user.config.path");
        if (folder.empty()) return 0;
        if (!system::fileExists(folder)) {
            try {
                // A folder that cannot be made ends the call without a message; only a file that
                // cannot be created is reported to the user.
                system::createDirectory(folder);
            } catch (const system::IoException&) {
                return 0;
            }
        }
        if (!PropertiesServices::contains(systemProperties.get(), "user.config")) return 0;
        std::string file = systemProperty(systemProperties.get(), "user.config");
        if (!system::fileExists(file)) {
            // Mode "w" would empty an existing file, so this runs only after the test that none is
            // there. The load that follows then finds an empty file.
            FILE* created = system::openFile(file, "w");
            if (!created) {
                accessDenied(file);
                return 0;
            }
            std::fclose(created);
        }
        return PropertiesServices::load(user.get(), file.c_str()) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void AppServices::beginWaitCursor() {}
int32_t AppServices::endWaitCursor() { return 0; }

int32_t AppServices::isBatchBusy() {
    // Only the exact answer 1 counts as busy, and the callback is not called while either half of
    // the pair is null.
    return globalBatch && globalBatchIsBusy && globalBatchIsBusy(globalBatch) == 1 ? 1 : 0;
}

void* AppServices::getBatch() { return globalBatch; }

void AppServices::print(const char* text) {
    // Null prints an empty line. The flush brings the line out at once even when the output goes
    // to a pipe or file.
    std::printf("%s\n", text ? text : "");
    std::fflush(stdout);
}

void AppServices::clearOutput() {}

int32_t AppServices::messageBox(const char* text, const char* caption, uint32_t flags) {
    try {
        return system::showMessageBox(text, caption, flags);
    } catch (...) {
        return 0;
    }
}

// module is any address inside the DLL whose string table is meant (the
// SDK passes the DLL's "plug-in" table).
const char* AppServices::loadString(const void* module, uint32_t id) {
    HMODULE instance = nullptr;
    // The flags make the call take an address instead of a module name and leave the reference
    // count alone, so no FreeLibrary is due.
    if (!module || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                       static_cast<LPCWSTR>(module), &instance))
        return nullptr;
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource itself in text. That
    // string need not end in a zero, so the returned length must be used to copy it.
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0) return nullptr;
    try {
        return system::StringHelperServices::wideToUtf8(std::wstring(text, size_t(length)).c_str());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char* AppServices::lastErrorText() {
    // Only the address matters: it is the key under which the thread's text is kept.
    static const char textKey = 0;
    // Read before anything else, because later calls may change the thread's last error.
    uint32_t code = GetLastError();
    try {
        system::setThreadText(&textKey, system::errorText(code).c_str());
    } catch (...) {
        return "format message resource error";
    }
    return system::threadText(&textKey);
}

void AppServices::shellExecute(const char*, const char*, const char*, const char*) {}
int32_t AppServices::addDropFileHandler(const char*, const char*, void*, const hssdk::DropFileHandlerCallbacks*) {
    return 0;
}
int32_t AppServices::removeDropFileHandler(const char*) { return 0; }

// The order is a contract: callers pick entries by position and cast them back to the right
// signature, as accessDenied does with index 11. Moving an entry breaks them without a compile
// error.
void* appServiceTable[appServiceCount] = {
    reinterpret_cast<void*>(&AppServices::getMainWindow),
    reinterpret_cast<void*>(&AppServices::createToolFrame),
    reinterpret_cast<void*>(&AppServices::getUserProperties),
    reinterpret_cast<void*>(&AppServices::getSystemProperties),
    reinterpret_cast<void*>(&AppServices::loadUserProperties),
    reinterpret_cast<void*>(&AppServices::beginWaitCursor),
    reinterpret_cast<void*>(&AppServices::endWaitCursor),
    reinterpret_cast<void*>(&AppServices::isBatchBusy),
    reinterpret_cast<void*>(&AppServices::getBatch),
    reinterpret_cast<void*>(&AppServices::print),
    reinterpret_cast<void*>(&AppServices::clearOutput),
    reinterpret_cast<void*>(&AppServices::messageBox),
    reinterpret_cast<void*>(&AppServices::loadString),
    reinterpret_cast<void*>(&AppServices::lastErrorText),
    reinterpret_cast<void*>(&AppServices::shellExecute),
    reinterpret_cast<void*>(&AppServices::addDropFileHandler),
    reinterpret_cast<void*>(&AppServices::removeDropFileHandler),
};

namespace {
// Constructed during static initialisation, after the constant-initialised table it points to.
system::ServiceRegistration appRegistration("hssdk::App", appServiceTable);
} // namespace

} // namespace helioscribe::core
