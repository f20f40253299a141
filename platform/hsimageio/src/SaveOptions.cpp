/*
 * Implements the function table through which callers handle save options as opaque handles. Each
 * entry that works on the options finds the object with saveOptionsOf and throws on bad input,
 * which guarded turns into 0 or null. Directories are counted handles in a map: setting one takes
 * a reference, and replacing it, removing it or destroying the options gives that reference back.
 */
#include "SaveOptions.h"

#include "Directory.h"
#include "Services.h"

#include "helioscribe/system/CountedRef.h"
#include "hssdk/Allocator.h"
#include "hssdk/ImageSaveOptions.h"

#include <cstring>

namespace hsimageio {
namespace {

using helioscribe::system::addRefCountedHandle;
using helioscribe::system::releaseCountedHandle;

constexpr const char* area = "save options";

FormatFailure failure(const std::string& fault) { return FormatFailure(std::string(area) + " : " + fault); }

// Returns the name so that the check can stand inside a lookup.
const char* checkedName(const char* name) {
    if (!name || !*name) throw failure("no directory name");
    return name;
}

// Gives entries without a result of their own 1 when the body returns and 0 when it throws.
template <typename Body>
int32_t status(Body&& body) {
    return guarded<int32_t>(0, [&] {
        body();
        return 1;
    });
}

const hssdk::ImageSaveOptionsServices saveOptionsServices = {
    // setMode
    [](void* options, const char* mode) -> int32_t {
        return status([&] {
            SaveOptions& self = saveOptionsOf(options);
            if (!mode) throw failure("no open mode");
            self.mode = mode;
        });
    },
    // getMode
    [](void* options) -> const char* {
        // The text belongs to the options: the pointer holds only until the mode is set again or
        // the object is deleted.
        return guarded<const char*>(nullptr, [&] { return saveOptionsOf(options).mode.c_str(); });
    },
    // setFileName
    [](void* options, const char* fileName) -> int32_t {
        return status([&] {
            SaveOptions& self = saveOptionsOf(options);
            if (!fileName) throw failure("no file name");
            self.fileName = fileName;
        });
    },
    // getFileName
    [](void* options) -> const char* {
        return guarded<const char*>(nullptr, [&] { return saveOptionsOf(options).fileName.c_str(); });
    },
    // getDirectory
    [](void* options, const char* name) -> void* {
        return guarded<void*>(nullptr, [&] {
            const SaveOptions& self = saveOptionsOf(options);
            auto at = self.directories.find(checkedName(name));
            if (at == self.directories.end()) throw failure(std::string("no directory '") + name + "'");
            // Handed out without a new reference, so it is sure to last only while the options
            // hold the directory.
            return at->second;
        });
    },
    // setDirectory
    [](void* options, const char* name, void* directory) -> int32_t {
        return status([&] {
            SaveOptions& self = saveOptionsOf(options);
            checkedName(name);
            // Called before the map is touched, so a throw here leaves no entry behind.
            directoryOf(directory);
            // A new name starts with null and a known one keeps its handle, so one lookup serves
            // both adding and replacing.
            auto [at, inserted] = self.directories.try_emplace(name, nullptr);
            // Setting the same handle again keeps the one reference already held.
            if (at->second == directory) return;
            void* previous = at->second;
            // The entry holds the new directory before the old one is released, so it never points
            // to a handle already given up.
            at->second = addRefCountedHandle(directory);
            releaseCountedHandle(previous);
        });
    },
    // removeDirectory
    [](void* options, const char* name) -> int32_t {
        return status([&] {
            SaveOptions& self = saveOptionsOf(options);
            auto at = self.directories.find(checkedName(name));
            if (at == self.directories.end()) throw failure(std::string("no directory '") + name + "'");
            // Copied out first, because erasing destroys the entry that holds it.
            void* directory = at->second;
            self.directories.erase(at);
            releaseCountedHandle(directory);
        });
    },
    // getNames: the caller frees the block through the allocator table, so
    // it must come from there.
    [](void* options) -> char* {
        return guarded<char*>(nullptr, [&] {
            const SaveOptions& self = saveOptionsOf(options);
            if (!hssdk::allocatorServices) throw failure("no allocator service");
            // Each name takes its length plus a null, and one more null closes the list: "exif"
            // and "image" need 5 + 6 + 1 = 12 bytes. Without directories the block is that single
            // null.
            uint64_t size = 1;
            for (const auto& [name, directory] : self.directories) size += name.size() + 1;
            char* block = static_cast<char*>(hssdk::Allocator::allocate(size));
            if (!block) throw std::bad_alloc();
            char* at = block;
            for (const auto& [name, directory] : self.directories) {
                std::memcpy(at, name.c_str(), name.size() + 1);
                at += name.size() + 1;
            }
            *at = '\0';
            return block;
        });
    },
    // create
    []() -> void* { return guarded<void*>(nullptr, [] { return newCountedHandle(new SaveOptions()); }); },
    // addRef
    [](void* options) -> void* { return addRefCountedHandle(options); },
    // release
    [](void* options) { releaseCountedHandle(options); },
};

// Its constructor lists the table during static initialisation, ready for publishServices.
PublishedService saveOptionsPublication("hssdk::ImageSaveOptions", &saveOptionsServices);

} // namespace

SaveOptions::~SaveOptions() {
    for (auto& [name, directory] : directories) releaseCountedHandle(directory);
}

// The handle must be one made for a SaveOptions, since the cast cannot check the type; a null
// handle throws.
SaveOptions& saveOptionsOf(void* handle) { return *static_cast<SaveOptions*>(objectPointer(handle, area)); }

} // namespace hsimageio
