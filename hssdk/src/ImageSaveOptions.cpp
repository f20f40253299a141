/*
 * Wraps a counted handle to a set of save options: a mode, a file name and named directories.
 * Copies share the same options, since copying adds a reference to the handle and does not clone
 * what it refers to. Setters pass the table's result through check and string getters pass theirs
 * through text, so failures arrive as ImageIoException.
 */
#include "hssdk/ImageSaveOptions.h"

#include "hssdk/Allocator.h"
#include "hssdk/FormatError.h"

#include <cstring>

namespace hssdk {

const ImageSaveOptionsServices* imageSaveOptionsServices = nullptr;

namespace {

void check(int32_t result) {
    if (!result) throw ImageIoException(formatErrorText("can't change save options"));
}

// Copies the characters into a std::string, so the caller's result does not depend on how long the
// table keeps its buffer.
std::string text(const char* value) {
    if (!value) throw ImageIoException(formatErrorText("can't read save options"));
    return value;
}

} // namespace

ImageSaveOptions::ImageSaveOptions() {
    if (!imageSaveOptionsServices) return;
    handle = imageSaveOptionsServices->addRef(imageSaveOptionsServices->create());
    if (!handle) throw ImageIoException(formatErrorText("can't create save options"));
}

ImageSaveOptions::ImageSaveOptions(void* optionsHandle) {
    if (optionsHandle) handle = imageSaveOptionsServices->addRef(optionsHandle);
}

ImageSaveOptions::ImageSaveOptions(const ImageSaveOptions& other) : ImageSaveOptions(other.handle) {}

ImageSaveOptions& ImageSaveOptions::operator=(const ImageSaveOptions& other) {
    if (this == &other) return *this;
    if (handle) imageSaveOptionsServices->release(handle);
    handle = other.handle ? imageSaveOptionsServices->addRef(other.handle) : nullptr;
    return *this;
}

// The default constructor leaves a null client when the table is unbound,
// so only a held handle is given back.
ImageSaveOptions::~ImageSaveOptions() {
    if (handle) imageSaveOptionsServices->release(handle);
}

void ImageSaveOptions::setMode(const char* mode) { check(imageSaveOptionsServices->setMode(handle, mode)); }

std::string ImageSaveOptions::getMode() const { return text(imageSaveOptionsServices->getMode(handle)); }

void ImageSaveOptions::setFileName(const char* fileName) {
    check(imageSaveOptionsServices->setFileName(handle, fileName));
}

std::string ImageSaveOptions::getFileName() const {
    return text(imageSaveOptionsServices->getFileName(handle));
}

ImageDirectory ImageSaveOptions::getDirectory(const char* name) const {
    return ImageDirectory(imageSaveOptionsServices->getDirectory(handle, name));
}

void ImageSaveOptions::setDirectory(const char* name, const ImageDirectory& directory) {
    check(imageSaveOptionsServices->setDirectory(handle, name, directory.handle));
}

// Reports a zero result as false instead of throwing, unlike the setters.
bool ImageSaveOptions::removeDirectory(const char* name) {
    return imageSaveOptionsServices->removeDirectory(handle, name) != 0;
}

// Appends to names without clearing it first, so earlier entries stay.
void ImageSaveOptions::getNames(std::vector<std::string>& names) const {
    char* block = imageSaveOptionsServices->getNames(handle);
    if (!block) throw ImageIoException(formatErrorText("can't list save option directories"));
    try {
        // The block holds names back to back, each with its own zero byte, and an empty name marks
        // the end. "a\0bc\0\0" yields "a", then "bc", then stops.
        for (const char* name = block; *name; name += std::strlen(name) + 1) names.emplace_back(name);
    } catch (...) {
        // emplace_back can throw when memory runs out, so the block has to be freed on this path
        // as well as the normal one.
        Allocator::free(block);
        throw;
    }
    Allocator::free(block);
}

} // namespace hssdk
