#include "helioscribe/system/Module.h"

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

namespace helioscribe::system {

Module::Module(const char* path) : record_(new ModuleRecord{1, {}, {}, nullptr}) {
    if (!path) return;
    record_->path = path;
    record_->instance = LoadLibraryW(utf8ToWide(nativePath(path)).c_str());
    if (!record_->instance) record_->errorText = lastErrorText();
}

Module::Module(ModuleRecord* record) : record_(record) {
    if (record_) ++record_->count;
}

Module::Module(const Module& other) : Module(other.record_) {}

Module& Module::operator=(const Module& other) {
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
    if (!found) record_->errorText = lastErrorText();
    return found;
}

const char* Module::path() const { return record_ ? record_->path.c_str() : ""; }

const char* Module::errorText() const { return record_ ? record_->errorText.c_str() : ""; }

HMODULE Module::handle() const { return record_ ? record_->instance : nullptr; }

} // namespace helioscribe::system
