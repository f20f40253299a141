/*
 * Gives the file, path and memory file tables a C++ face. Texts that arrive as allocated blocks
 * are copied into strings and the blocks go back through the allocator table. Entries that report
 * failures are followed directly by a look at the last error, which becomes an IoException. The
 * path helpers and the exists, isReadable and isWritable queries skip that look and return what
 * the table answered.
 */
#include "hssdk/File.h"

#include "hssdk/Allocator.h"
#include "hssdk/Exceptions.h"
#include "hssdk/MemoryFileHelper.h"

namespace hssdk {

const FileServices* fileServices = nullptr;
const StringHelperServices* stringHelperServices = nullptr;
const MemoryFileHelperServices* memoryFileHelperServices = nullptr;

namespace {

const FileServices& table() { return requireService(fileServices, "hssdk::File"); }

void freeBlock(void* block) { requireService(allocatorServices, "hssdk::Allocator").free(block); }

// The block's text, the block given back; empty for no block.
std::string take(char* block) {
    if (!block) return std::string();
    std::string text;
    try {
        text = block;
    } catch (...) {
        // Copying the text can run out of memory; the block must go back before the exception
        // travels on.
        freeBlock(block);
        throw;
    }
    freeBlock(block);
    return text;
}

// After an entry that reports failures: the system's text as IoException.
void checkLastError() {
    // Judges the call made just before, so no other table call may come between the two. Null or
    // empty text means success.
    const char* error = table().getLastError();
    if (error && *error) throw IoException(error);
}

// A reporting entry that returns a block. A block that comes with an error
// is still given back, so a failure leaks nothing.
std::string reportingText(char* block) {
    try {
        checkLastError();
    } catch (...) {
        if (block) freeBlock(block);
        throw;
    }
    // Stays outside the try block: take frees the block itself when the copy fails, and the
    // handler above would then free it a second time.
    return take(block);
}

} // namespace

std::string File::getFileName(const std::string& path) { return take(table().getFileName(path.c_str())); }
std::string File::getBaseName(const std::string& path) { return take(table().getBaseName(path.c_str())); }
std::string File::getExtension(const std::string& path) { return take(table().getExtension(path.c_str())); }
std::string File::getDirectory(const std::string& path) { return take(table().getDirectory(path.c_str())); }
std::string File::getNativePath(const std::string& path) { return take(table().getNativePath(path.c_str())); }
char File::getSeparator() { return static_cast<char>(table().getSeparator()); }

std::string File::join(const std::string& first, const std::string& second) {
    return take(table().join(first.c_str(), second.c_str()));
}

bool File::exists(const std::string& path) { return table().exists(path.c_str()) != 0; }
bool File::isReadable(const std::string& path) { return table().isReadable(path.c_str()) != 0; }
bool File::isWritable(const std::string& path) { return table().isWritable(path.c_str()) != 0; }

void File::createDirectory(const std::string& path) {
    table().createDirectory(path.c_str());
    checkLastError();
}

void File::remove(const std::string& path) {
    table().remove(path.c_str());
    checkLastError();
}

void File::move(const std::string& from, const std::string& to) {
    table().move(from.c_str(), to.c_str());
    checkLastError();
}

int File::getType(const std::string& path) {
    // Kept in a local because the value counts only once the error check has passed.
    int type = table().getType(path.c_str());
    checkLastError();
    return type;
}

std::string File::getCurrentDirectory() { return reportingText(table().getCurrentDirectory()); }
std::string File::getTempPath() { return reportingText(table().getTempPath()); }
std::string File::getModuleFileName() { return reportingText(table().getModuleFileName()); }

std::vector<std::string> File::list(const std::string& pattern) {
    // An array of names ending with null. Only the array is given back, in one call; the names are
    // not freed one by one, and they are copied before that.
    char** block = table().list(pattern.c_str());
    try {
        checkLastError();
        std::vector<std::string> names;
        // No block without an error: the core could not build the list; an
        // empty result, as for a pattern that matches nothing.
        for (char** name = block; name && *name; ++name) names.emplace_back(*name);
        if (block) freeBlock(block);
        return names;
    } catch (...) {
        if (block) freeBlock(block);
        throw;
    }
}

const char* File::getLastError() { return table().getLastError(); }

// --- MemoryFileHelper -----------------------------------------------------------

namespace {

const MemoryFileHelperServices& memoryFiles() {
    return requireService(memoryFileHelperServices, "hssdk::MemoryFileHelper");
}

} // namespace

std::string MemoryFileHelper::createTempFile(const char* base, bool create) {
    // Asked for first, so that an unbound allocator table shows up before the file is made and not
    // when its name block has to be freed.
    requireService(allocatorServices, "hssdk::Allocator");
    return take(memoryFiles().createTempFile(base, create ? 1 : 0));
}

std::string MemoryFileHelper::createMemoryFile(const char* name, bool create) {
    // Same order as in createTempFile, for the same reason.
    requireService(allocatorServices, "hssdk::Allocator");
    return take(memoryFiles().createMemoryFile(name, create ? 1 : 0));
}

} // namespace hssdk
