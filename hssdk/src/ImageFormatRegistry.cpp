/*
 * Finds the installed image formats and opens files through them. The scan looks up each format's
 * service tables by name, bundles them into a shared FormatRecord and maps lowercase extensions to
 * that record. A caller finds a record by extension or file name, then createImageFileProxy has
 * the record's factory create a file and wraps it in a line-based or image-based proxy. The proxy
 * owns that file, destroys it in its destructor, and turns zero results from the open, close, read
 * and write calls into exceptions.
 */
#include "hssdk/ImageFormatRegistry.h"

#include "hssdk/File.h"
#include "hssdk/FormatError.h"
#include "hssdk/ServiceBinding.h"
#include "hssdk/ServiceNames.h"

#include <cctype>
#include <cstring>
#include <exception>
#include <memory>

namespace hssdk {
namespace {

const std::string& formatPrefix() {
    // A function-local static is built on first use, so it is ready even if another unit's
    // initialiser gets here first.
    static const std::string prefix = "helioscribe::format::";
    return prefix;
}

[[noreturn]] void throwFormatError(const char* fallback) { throw ImageIoException(formatErrorText(fallback)); }

std::string lowered(const char* text, size_t length) {
    std::string result(text, length);
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative for bytes above 127, hence the cast.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

// --- FormatRecord ------------------------------------------------------------

bool FormatRecord::isValid() const { return factoryObject && factory && file && (lineBased || imageBased); }

const char* FormatRecord::getName() const { return factory ? factory->getName(factoryObject) : nullptr; }

const FormatDescription* FormatRecord::getDescriptions() const {
    return factory ? factory->getDescriptions(factoryObject) : nullptr;
}

// isValid comes first because it vouches for the factory and factoryObject used below. The caller
// owns the returned file and must give it to file->destroy, as createImageFileProxy arranges.
void* FormatRecord::createFile() {
    if (!isValid()) throw ImageIoException("invalid factory");
    void* created = factory->createFile(factoryObject, this);
    if (!created) throwFormatError("image file : the format could not create a file");
    return created;
}

// --- ImageFileProxy ----------------------------------------------------------

ImageFileProxy::~ImageFileProxy() {
    if (fileServices && file) fileServices->destroy(file);
}

void ImageFileProxy::open(const char* name, const char* mode) {
    if (!fileServices->open(file, name, mode)) throwFormatError("image file : open failed");
}

// A format reports at close whether a written file was stored at all.
void ImageFileProxy::close() {
    if (fileServices && file && !fileServices->close(file)) throwFormatError("image file : close failed");
}

// Both pixel tables begin with read and write of the same form.
void ImageFileProxy::read(Progress* progress) {
    auto* table = static_cast<const ImageBasedImageFileServices*>(pixelServices);
    if (!table->read(file, progress, &progressCallbacks)) throwFormatError("image file : read failed");
}

void ImageFileProxy::write(Progress* progress) {
    auto* table = static_cast<const ImageBasedImageFileServices*>(pixelServices);
    if (!table->write(file, progress, &progressCallbacks)) throwFormatError("image file : write failed");
}

// An image-based table has no row entries; its slot 2 is isImageBased, so a
// row call through it would answer nonsense instead of failing.
void ImageFileProxy::readLines(void* row, int32_t rowNumber) {
    if (!dynamic_cast<LineBasedImageFileProxy*>(this)) throw ImageIoException("image file : not a line-based file");
    auto* table = static_cast<const LineBasedImageFileServices*>(pixelServices);
    if (!table->readLines(file, row, rowNumber)) throwFormatError("image file : row read failed");
}

void ImageFileProxy::writeLines(const void* row, int32_t rowNumber) {
    if (!dynamic_cast<LineBasedImageFileProxy*>(this)) throw ImageIoException("image file : not a line-based file");
    auto* table = static_cast<const LineBasedImageFileServices*>(pixelServices);
    if (!table->writeLines(file, row, rowNumber)) throwFormatError("image file : row write failed");
}

ImageDirectory ImageFileProxy::getDirectory(const char* name) const {
    return ImageDirectory(fileServices->getDirectory(file, name));
}

// Asks the line-based table first, so a file that both tables accept becomes a line-based proxy.
// If neither accepts it, the exception leaves through the guard, which destroys the file.
SharedRef<ImageFileProxy> createImageFileProxy(FormatRecord* record) {
    try {
        void* file = record->createFile();
        // The file is owned here until a proxy takes it.
        std::unique_ptr<void, void (*)(void*)> owned(file, record->file->destroy);
        ImageFileProxy* proxy = nullptr;
        if (record->lineBased && record->lineBased->isLineBased(file))
            proxy = new LineBasedImageFileProxy(record->file, file, record->lineBased);
        else if (record->imageBased && record->imageBased->isImageBased(file))
            proxy = new ImageBasedImageFileProxy(record->file, file, record->imageBased);
        else
            throw ImageIoException("unknown image file type");
        // The proxy's destructor destroys the file from now on, so the guard must let go or the
        // file would be destroyed twice.
        owned.release();
        return SharedRef<ImageFileProxy>(proxy);
    } catch (const ImageIoException&) {
        // Caught ahead of the general handler so the exception passes on unchanged. Other standard
        // exceptions, such as bad_alloc, are converted below, which leaves callers one type to
        // catch for them.
        throw;
    } catch (const std::exception& failure) {
        throw ImageIoException(failure.what());
    }
}

// --- ImageFormatRegistry -----------------------------------------------------

void ImageFormatRegistry::scan() {
    // Each key is looked up under four names. For a key "abc" they are helioscribe::format::
    // followed by factory::abc, file::abc, linebasedfile::abc and imagebasedfile::abc.
    const std::string& prefix = formatPrefix();
    const std::string factoryPrefix = prefix + "factory::";
    const std::string filePrefix = prefix + "file::";
    const std::string linePrefix = prefix + "linebasedfile::";
    const std::string imagePrefix = prefix + "imagebasedfile::";

    descriptions_.clear();
    if (!namingServices) return;
    std::vector<std::string> keys;
    listServiceSuffixes(factoryPrefix.c_str(), keys);

    std::set<std::string> found;
    for (const std::string& key : keys) {
        const std::string factoryName = factoryPrefix + key;
        auto* factory = static_cast<const ImageFileFactoryServices*>(lookupServices(factoryName.c_str()));
        void* factoryObject = lookupServiceObject(factoryName.c_str());
        auto* file = static_cast<const ImageFileServices*>(lookupServices((filePrefix + key).c_str()));
        auto* lineBased = static_cast<const LineBasedImageFileServices*>(lookupServices((linePrefix + key).c_str()));
        auto* imageBased =
            static_cast<const ImageBasedImageFileServices*>(lookupServices((imagePrefix + key).c_str()));
        // One pixel table is enough, but the other three pointers are required. This is the same
        // condition as isValid, so each record made below passes that test.
        if (!file || !factory || !factoryObject || (!lineBased && !imageBased)) continue;

        const FormatDescription* first = factory->getDescriptions(factoryObject);
        if (!first) continue;

        // One record serves all extensions of the format, and the map entries share its ownership.
        SharedRef<FormatRecord> record(new FormatRecord{factory, file, lineBased, imageBased, factoryObject});
        for (const FormatDescription* node = first; node; node = node->next) {
            // Stores the factory's own node, not a copy, so the pointer is good only as long as
            // the factory keeps its chain.
            descriptions_.push_back(node);
            addExtensions(found, node->extensions);
            addExtensions(found, node->extensions2);
            // emplace leaves an existing entry alone, so the first format to claim an extension
            // keeps it. If two formats list "tif", lookups return the one whose key was scanned
            // earlier.
            for (const std::string& extension : found) extensions_.emplace(extension, record);
            found.clear();
        }
    }
}

// Splits a semicolon-separated list and skips empty items: "TIF;;tiff" adds "tif" and "tiff".
// Spaces are not trimmed and become part of the extension.
void ImageFormatRegistry::addExtensions(std::set<std::string>& extensions, const char* list) {
    if (!list) return;
    const char* item = list;
    for (;;) {
        const char* end = item;
        while (*end && *end != ';') ++end;
        if (end != item) extensions.insert(lowered(item, size_t(end - item)));
        if (!*end) return;
        item = end + 1;
    }
}

FormatRecord* ImageFormatRegistry::findByExtension(const char* extension) const {
    // Cuts at the first semicolon and lowers the case to match the stored keys, so "JPG;jpeg"
    // looks up "jpg". The extension must not be null.
    const std::string key = lowered(extension, std::strcspn(extension, ";"));
    auto found = extensions_.find(key);
    return found == extensions_.end() ? nullptr : found->second.get();
}

FormatRecord* ImageFormatRegistry::findByFileName(const char* path) const {
    if (!path) return nullptr;
    return findByExtension(File::getExtension(path).c_str());
}

std::vector<const FormatDescription*> ImageFormatRegistry::listWritableFormats(
    const ImageDirectory& directory) const {
    std::vector<const FormatDescription*> result;
    std::set<std::string> names;
    // The map holds a record once per extension, so a format with "tif" and "tiff" comes up twice;
    // the set of names keeps its descriptions from being listed again. Descriptions without a name
    // count as "", so at most one of them is listed.
    for (const auto& [extension, record] : extensions_) {
        if (!record->factory || !record->factory->canWrite(record->factoryObject, directory.handle)) continue;
        for (const FormatDescription* node = record->getDescriptions(); node; node = node->next) {
            const std::string name = node->name ? node->name : "";
            if (names.count(name)) continue;
            if (!record->factory->canWrite(record->factoryObject, directory.handle)) continue;
            result.push_back(node);
            names.insert(name);
        }
    }
    return result;
}

} // namespace hssdk
