#pragma once
// The way into the image-format plug-in. For each format key K the plug-in
// publishes, under "helioscribe::format::", a factory table with its factory
// object ("factory::" K), a file table ("file::" K) and a line-based and/or
// image-based pixel table ("linebasedfile::" K, "imagebasedfile::" K). The
// registry discovers these, keeps one FormatRecord per accepted format, maps
// file extensions to records, lists the formats that can store an image
// directory, and turns a record into an open-able ImageFileProxy.
//
// Ownership: records are held by the registry's extension map through
// SharedRef; a record pointer handed out stays valid while the registry
// lives. Description nodes belong to the plug-in and are never freed here.
// A proxy owns its file object and destroys it with itself.
//
// Failures: the plug-in's entries answer 0 or null and leave the calling
// thread's format error text; proxies and createFile throw ImageIoException
// with it. scan skips a badly published format silently.
// Threads: a registry belongs to one thread at a time and takes no lock;
// separate registries may be used on separate threads at once.

#include "hssdk/Exceptions.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/Progress.h"
#include "hssdk/SharedRef.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hssdk {

struct FormatRecord;

// One node of a format's description list; written and owned by the plug-in.
struct FormatDescription {
    uint64_t kind;              // the plug-in's own classification
    const char* name;
    const char* extensions;     // ';'-separated, without dots, or null
    const char* extensions2;    // a second such list, or null
    const FormatDescription* next;
};

// "helioscribe::format::factory::" K, on the factory object.
struct ImageFileFactoryServices {
    // A new file object, or null with the format error text.
    void* (*createFile)(void* factory, FormatRecord* record);
    const char* (*getName)(void* factory);
    const FormatDescription* (*getDescriptions)(void* factory);
    // Non-zero when the format can store an image the directory describes.
    int32_t (*canWrite)(void* factory, void* directory);
};

// "helioscribe::format::file::" K, on a file object.
struct ImageFileServices {
    // mode: "r" reads; "w" writes a new file that replaces name once
    // complete; with "s" as well, name is the caller's own scratch file of a
    // save under way, written into as it stands and put in place by the
    // caller.
    int32_t (*open)(void* file, const char* name, const char* mode);
    int32_t (*close)(void* file);
    // Checks an opened file before it is read.
    int32_t (*check)(void* file);
    int32_t (*isUsable)(void* file);
    // Names "image", "exif", "gps" and the save options' further names; the
    // file keeps a reference of its own.
    int32_t (*setDirectory)(void* file, const char* name, void* directory);
    // Borrowed directory, or null when absent.
    void* (*getDirectory)(void* file, const char* name);
    // Frees the file object, closing it first when it is open.
    void (*destroy)(void* file);
};

// "helioscribe::format::linebasedfile::" K, on a file object.
struct LineBasedImageFileServices {
    int32_t (*read)(void* file, void* progress, const ProgressCallbacks* callbacks);
    int32_t (*write)(void* file, void* progress, const ProgressCallbacks* callbacks);
    // One row (0 is the top) of channel-interleaved samples.
    int32_t (*readLines)(void* file, void* row, int32_t rowNumber);
    int32_t (*writeLines)(void* file, const void* row, int32_t rowNumber);
    int32_t (*isLineBased)(void* file);
};

// "helioscribe::format::imagebasedfile::" K, on a file object.
struct ImageBasedImageFileServices {
    int32_t (*read)(void* file, void* progress, const ProgressCallbacks* callbacks);
    int32_t (*write)(void* file, void* progress, const ProgressCallbacks* callbacks);
    int32_t (*isImageBased)(void* file);
};

// One format as published. The plug-in's createFile receives its address, so
// the five fields and their order are part of the plug-in interface.
struct FormatRecord {
    const ImageFileFactoryServices* factory;
    const ImageFileServices* file;
    const LineBasedImageFileServices* lineBased;
    const ImageBasedImageFileServices* imageBased;
    void* factoryObject;

    // Factory object, factory and file tables, and one pixel table present.
    bool isValid() const;
    // Null when the record has no factory table.
    const char* getName() const;
    const FormatDescription* getDescriptions() const;
    // A new file object of this format. Throws ImageIoException "invalid
    // factory" for an invalid record, or with the format error text.
    void* createFile();
};

static_assert(sizeof(FormatRecord) == 5 * sizeof(void*));

// An open file of one format. The subclasses only mark which pixel table the
// file uses, so callers can tell them apart with dynamic_cast.
class ImageFileProxy {
public:
    ImageFileProxy(const ImageFileServices* fileServices, void* file, const void* pixelServices)
        : fileServices(fileServices), file(file), pixelServices(pixelServices) {}
    // Destroys the file object (when there is one); never throws.
    virtual ~ImageFileProxy();
    ImageFileProxy(const ImageFileProxy&) = delete;
    ImageFileProxy& operator=(const ImageFileProxy&) = delete;

    // These throw ImageIoException with the format error text when the
    // plug-in refuses; close is where a format reports a write it could not
    // complete.
    void open(const char* name, const char* mode);
    void close();
    void read(Progress* progress);
    void write(Progress* progress);
    // Line-based files only; others throw ImageIoException.
    void readLines(void* row, int32_t rowNumber);
    void writeLines(const void* row, int32_t rowNumber);

    // Never throws.
    // A client holding its own reference; a null client when absent.
    ImageDirectory getDirectory(const char* name) const;

    const ImageFileServices* fileServices;
    void* file;
    // The LineBasedImageFileServices or ImageBasedImageFileServices table.
    const void* pixelServices;
};

class LineBasedImageFileProxy : public ImageFileProxy {
public:
    LineBasedImageFileProxy(const ImageFileServices* fileServices, void* file,
                            const LineBasedImageFileServices* lineBased)
        : ImageFileProxy(fileServices, file, lineBased) {}
};

class ImageBasedImageFileProxy : public ImageFileProxy {
public:
    ImageBasedImageFileProxy(const ImageFileServices* fileServices, void* file,
                             const ImageBasedImageFileServices* imageBased)
        : ImageFileProxy(fileServices, file, imageBased) {}
};

// A file of the record's format wrapped in the proxy its pixel tables accept.
// Throws ImageIoException: "invalid factory", the format error text of a
// failed createFile, "unknown image file type" (after destroying the file
// neither table accepts), or the text of any other failure on the way.
SharedRef<ImageFileProxy> createImageFileProxy(FormatRecord* record);

class ImageFormatRegistry {
public:
    ImageFormatRegistry() = default;
    ImageFormatRegistry(const ImageFormatRegistry&) = delete;
    ImageFormatRegistry& operator=(const ImageFormatRegistry&) = delete;

    // Adds the formats published now. Extensions mapped by an earlier scan
    // stay; the description list is rebuilt. An extension belongs to the
    // first format (in naming-service order) that lists it.
    void scan();

    // The record of the extension (case-insensitive for ASCII, read up to a
    // ';'), or null. The text must not be null.
    FormatRecord* findByExtension(const char* extension) const;
    // By the extension of the path (File::getExtension); null for a null
    // path or a path without extension.
    FormatRecord* findByFileName(const char* path) const;
    // The descriptions, unique by name, of formats whose canWrite accepts
    // the directory, in extension order.
    std::vector<const FormatDescription*> listWritableFormats(const ImageDirectory& directory) const;

    // Splits a ';'-separated list into lower-cased, non-empty items; null
    // adds nothing.
    static void addExtensions(std::set<std::string>& extensions, const char* list);

    // Every description of every accepted format, in scan order.
    const std::vector<const FormatDescription*>& getDescriptions() const { return descriptions_; }

private:
    std::map<std::string, SharedRef<FormatRecord>> extensions_;
    std::vector<const FormatDescription*> descriptions_;
};

} // namespace hssdk
