#pragma once
// The options of one save job, prepared by the editor and the format option
// dialogs for the image-format plug-in: the open mode the file is opened
// with, the chosen file name, and named image directories that the save
// writes besides the image's own "image", "exif" and "gps".
//
// The options object lives in the plug-in behind a counted handle reached
// through "hssdk::ImageSaveOptions"; a client holds one reference (copies
// take another), and the options hold one reference to each directory they
// keep.
//
// Failures: a refused change or a failed create throws ImageIoException with
// the format error text; lookups answer a null directory or false instead.
// Threads: one options object is used by one thread at a time.

#include "hssdk/Exceptions.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/PlugIn.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hssdk {

// "hssdk::ImageSaveOptions", in slot order. Every entry answering int32_t
// returns non-zero on success; a failing entry leaves the format error text.
struct ImageSaveOptionsServices {
    int32_t (*setMode)(void* options, const char* mode);
    // "w" until set; owned by the options.
    const char* (*getMode)(void* options);
    int32_t (*setFileName)(void* options, const char* fileName);
    // "" until set; owned by the options.
    const char* (*getFileName)(void* options);
    // Borrowed directory of the name, or null.
    void* (*getDirectory)(void* options, const char* name);
    // Keeps the directory under the name (replacing one held there) with a
    // reference of its own.
    int32_t (*setDirectory)(void* options, const char* name, void* directory);
    int32_t (*removeDirectory)(void* options, const char* name);
    // The names of the directories held, each NUL-terminated, in name order,
    // ended by an empty name; a block of the allocator service, which the
    // caller frees with Allocator::free. Null only on failure.
    char* (*getNames)(void* options);
    // New options that nobody references yet.
    void* (*create)();
    void* (*addRef)(void* options);
    void (*release)(void* options);
};

// Bound by bindFormatServices; null while the table is not registered.
extern const ImageSaveOptionsServices* imageSaveOptionsServices;

class ImageSaveOptions : public Object {
public:
    // New options; a null client when the table is not bound.
    ImageSaveOptions();
    // Takes a reference to the handle (null gives a null client).
    explicit ImageSaveOptions(void* optionsHandle);
    ImageSaveOptions(const ImageSaveOptions& other);
    ImageSaveOptions& operator=(const ImageSaveOptions& other);
    ~ImageSaveOptions() override;

    void setMode(const char* mode);
    std::string getMode() const;
    void setFileName(const char* fileName);
    std::string getFileName() const;
    // The directory of the name (a null client when there is none).
    ImageDirectory getDirectory(const char* name) const;
    void setDirectory(const char* name, const ImageDirectory& directory);
    // True when a directory of the name was removed.
    bool removeDirectory(const char* name);
    // Appends the names of the directories held. Needs the allocator table.
    void getNames(std::vector<std::string>& names) const;
};

} // namespace hssdk
