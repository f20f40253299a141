#pragma once
// A DLL loaded at run time by UTF-8 path. Copies share one counted record;
// the library is freed when the last copy goes away, so the plug-in registry
// can keep a module while temporary copies come and go. Nothing here throws
// for a missing library or symbol: test isLoaded() or the symbol and read
// errorText().
//
// Threads: the count is a plain integer; modules are made, copied and
// released only on the thread that loads and unloads plug-ins.

#include <windows.h>

#include <string>

namespace helioscribe::system {

struct ModuleRecord {
    int32_t count;
    std::string path;      // exactly as the caller passed it
    std::string errorText; // system text of the last failed load or lookup
    HMODULE instance;      // null when loading failed
};

class Module {
public:
    // Holds no record.
    Module() = default;
    // Loads the library; a null path gives a record that holds nothing.
    explicit Module(const char* path);
    static Module load(const char* path) { return Module(path); }
    // Shares the record (a null record stays null).
    explicit Module(ModuleRecord* record);
    Module(const Module& other);
    Module& operator=(const Module& other);
    virtual ~Module();

    // The exported symbol, or null (the system's text then in errorText).
    void* symbol(const char* name) const;
    const char* path() const;
    const char* errorText() const;
    HMODULE handle() const;
    bool isLoaded() const { return handle() != nullptr; }
    // The default extension of loadable modules, ".dll".
    static const char* extension() { return ".dll"; }

private:
    void release();

    ModuleRecord* record_ = nullptr;
};

} // namespace helioscribe::system
