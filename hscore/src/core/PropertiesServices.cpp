/*
 * Offers PropertyStore objects to callers as counted handles, through a table of functions
 * registered under "hssdk::Properties". An entry unwraps the handle, answers 0 or null when there
 * is no store, and otherwise passes the call on. Creating, loading, saving and setting also catch
 * exceptions and turn them into a failed or silent result, so that none passes through the table.
 * A handle from create must be given back with release, and addRef adds a further holder.
 */
#include "helioscribe/core/PropertiesServices.h"

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/SaveFile.h"
#include "helioscribe/system/TextFile.h"
#include "helioscribe/system/Utf.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <new>
#include <string>

namespace helioscribe::core {

namespace system = helioscribe::system;

namespace {

// Closes the stream on every path out; fclose's result is checked where it matters.
struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

} // namespace

// Answers null when either allocation fails. Once the counted block exists it owns the store and
// frees it through deleteObject; before that nobody does, so the store is deleted by hand.
void* createPropertyHandle(KeyRule rule) {
    PropertyStore* store = new (std::nothrow) PropertyStore(rule);
    if (!store) return nullptr;
    system::CountedRefBlock* handle = system::createCountedHandle(store, system::deleteObject<PropertyStore>);
    if (!handle) delete store;
    return handle;
}

// The cast is unchecked: the handle must be null or come from createPropertyHandle.
PropertyStore* propertyStore(void* handle) {
    return handle ? static_cast<PropertyStore*>(static_cast<system::CountedRefBlock*>(handle)->object) : nullptr;
}

void* PropertiesServices::create() {
    try {
        // Under this rule the setters refuse keys and values that could not be read back from a
        // file.
        return createPropertyHandle(KeyRule::filePairs);
    } catch (...) {
        return nullptr;
    }
}

// Merges the file into the store: keys the file does not name keep their values, and a failure
// midway leaves the pairs read so far in place.
int32_t PropertiesServices::load(void* handle, const char* path) {
    PropertyStore* store = propertyStore(handle);
    if (!store || !path) return 0;
    try {
        FileCloser file{system::openFile(path, "rb")};
        // Only a file that is not there is an empty success: one that exists
        // but cannot be opened would otherwise be overwritten at the next save.
        if (!file.file) return system::fileExists(path) ? 0 : 1;
        store->load(file.file);
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t PropertiesServices::save(void* handle, const char* path) {
    PropertyStore* store = propertyStore(handle);
    if (!store || !path) return 0;
    try {
        // Never over the old file in place: parallel saves (two editors
        // closing at once) each write a file of their own, and the last
        // complete one wins.
        system::SaveFile file;
        if (!file.create(path)) return 0;
        FILE* stream = file.stream("w");
        if (!stream) return 0;
        store->save(stream);
        // The new file counts only once it is committed; the returns above and an exception all
        // leave without that step.
        return file.commit() == system::SaveFile::saved ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Counts bytes, not characters, without the closing zero. An empty value and a missing key both
// give 0; contains tells them apart.
int64_t PropertiesServices::getLength(void* handle, const char* key) {
    PropertyStore* store = propertyStore(handle);
    return store ? store->getLength(key) : 0;
}

// The pointer leads into the store itself. It ends with the next change of that value or with the
// last reference, so callers that keep the text must copy it.
const char* PropertiesServices::getString(void* handle, const char* key) {
    PropertyStore* store = propertyStore(handle);
    return store ? store->getString(key) : nullptr;
}

// A missing key reads as 0, just like a stored "0".
int32_t PropertiesServices::getInt(void* handle, const char* key) {
    PropertyStore* store = propertyStore(handle);
    return store ? store->getInt(key) : 0;
}

double PropertiesServices::getDouble(void* handle, const char* key) {
    PropertyStore* store = propertyStore(handle);
    return store ? store->getDouble(key) : 0.0;
}

float PropertiesServices::getFloat(void* handle, const char* key) {
    PropertyStore* store = propertyStore(handle);
    return store ? store->getFloat(key) : 0.0f;
}

int32_t PropertiesServices::setString(void* handle, const char* key, const char* value) {
    PropertyStore* store = propertyStore(handle);
    try {
        return store && store->setString(key, value) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Nothing is reported when the store refuses the key or memory runs out; the old value then stays.
void PropertiesServices::setInt(void* handle, const char* key, int32_t value) {
    PropertyStore* store = propertyStore(handle);
    try {
        if (store) store->setInt(key, value);
    } catch (...) {
    }
}

void PropertiesServices::setDouble(void* handle, const char* key, double value) {
    PropertyStore* store = propertyStore(handle);
    try {
        if (store) store->setDouble(key, value);
    } catch (...) {
    }
}

// Stored by way of double, so the text shows the float's exact value rather than the short
// decimal: 0.1f is passed on as about 0.10000000149.
void PropertiesServices::setFloat(void* handle, const char* key, float value) {
    setDouble(handle, key, double(value));
}

int32_t PropertiesServices::contains(void* handle, const char* key) {
    PropertyStore* store = propertyStore(handle);
    return store && store->contains(key) ? 1 : 0;
}

void* PropertiesServices::addRef(void* handle) {
    return system::addRefCountedHandle(handle);
}

void PropertiesServices::release(void* handle) {
    system::releaseCountedHandle(handle);
}

// Callers find entries by position, so the order must not change.
void* propertiesServiceTable[15] = {
    reinterpret_cast<void*>(&PropertiesServices::create),
    reinterpret_cast<void*>(&PropertiesServices::load),
    reinterpret_cast<void*>(&PropertiesServices::save),
    reinterpret_cast<void*>(&PropertiesServices::getLength),
    reinterpret_cast<void*>(&PropertiesServices::getString),
    reinterpret_cast<void*>(&PropertiesServices::getInt),
    reinterpret_cast<void*>(&PropertiesServices::getDouble),
    reinterpret_cast<void*>(&PropertiesServices::getFloat),
    reinterpret_cast<void*>(&PropertiesServices::setString),
    reinterpret_cast<void*>(&PropertiesServices::setInt),
    reinterpret_cast<void*>(&PropertiesServices::setDouble),
    reinterpret_cast<void*>(&PropertiesServices::setFloat),
    reinterpret_cast<void*>(&PropertiesServices::contains),
    reinterpret_cast<void*>(&PropertiesServices::addRef),
    reinterpret_cast<void*>(&PropertiesServices::release),
};

namespace {
system::ServiceRegistration propertiesRegistration("hssdk::Properties", propertiesServiceTable);
} // namespace

} // namespace helioscribe::core
