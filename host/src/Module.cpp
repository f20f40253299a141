/*
 * Keeps a DLL loaded through a counted record that copies share. Loading creates the record with a
 * count of 1, copying adds one, and release() takes one off and frees library and record at zero.
 * A failed load still leaves a record, so errorText() can explain why handle() is null.
 */
#include "helioscribe/system/Module.h"

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

#include <memory>

namespace helioscribe::system {

Module::Module(const char* path) {
    auto record = std::make_unique<ModuleRecord>(ModuleRecord{1, {}, {}, nullptr});
    if (path) {
        record->path = path;
        std::wstring wide;
        bool named = true;
        try {
            wide = utf8ToWide(nativePath(path));
        } catch (const Utf8Exception& e) {
            // A path that is not UTF-8 names no module: a failed load.
            record->errorText = e.what();
            named = false;
        }
        if (named) {
            record->instance = LoadLibraryW(wide.c_str());
            if (!record->instance) record->errorText = lastErrorText();
        }
    }
    // Until here the unique_ptr owns the record, so an exception from a string copy above leaks
    // nothing.
    record_ = record.release();
}

Module::Module(ModuleRecord* record) : record_(record) {
    if (record_) ++record_->count;
}

Module::Module(const Module& other) : Module(other.record_) {}

Module& Module::operator=(const Module& other) {
    // Without this test, self-assignment by the last holder would free the library and leave this
    // module without a record.
    if (this != &other) {
        release();
        record_ = other.record_;
        if (record_) ++record_->count;
    }
    return *this;
}

Module::~Module() { release(); }

void Module::release() {
    ModuleRecord* record = record_;
    record_ = nullptr;
    if (!record || --record->count > 0) return;
    if (record->instance) FreeLibrary(record->instance);
    delete record;
}

void* Module::symbol(const char* name) const {
    if (!name || !handle()) return nullptr;
    void* found = reinterpret_cast<void*>(GetProcAddress(record_->instance, name));
    // The text goes into the shared record, so every copy reports it; a later successful lookup
    // does not clear it.
    if (!found) record_->errorText = lastErrorText();
    return found;
}

const char* Module::path() const { return record_ ? record_->path.c_str() : ""; }

const char* Module::errorText() const { return record_ ? record_->errorText.c_str() : ""; }

HMODULE Module::handle() const { return record_ ? record_->instance : nullptr; }

} // namespace helioscribe::system
