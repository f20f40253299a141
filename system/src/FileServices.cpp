/*
 * Wraps the path, file and UTF conversion functions as C-style entries, registered in two pointer
 * tables. Text results are copied into blocks from AllocatorServices::allocate, so the caller owns
 * them and gives them back through the matching free. Failures take one of two routes: path text,
 * yes/no and conversion entries answer null or 0 and leave the last error alone, while entries run
 * through reporting empty it first and store a text on failure. That text is kept per thread, so
 * it must be read on the thread that made the call.
 */
#include "helioscribe/system/FileServices.h"

#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/TextVector.h"
#include "helioscribe/system/Thread.h"
#include "helioscribe/system/Utf.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace helioscribe::system {

namespace {

// Only the address matters: it identifies this file's slot among the thread texts, and the value
// is not read.
const char lastErrorKey = 0;

void setLastError(const char* text) { setThreadText(&lastErrorKey, text); }

void clearLastError() { clearThreadText(&lastErrorKey); }

// The extra byte carries the terminator, so "abc" takes 4 bytes. A failed allocation comes back as
// null, not as an exception.
char* copyBlock(const std::string& text) {
    auto* block = static_cast<char*>(AllocatorServices::allocate(text.size() + 1));
    if (block) std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

// Path text entries: a null or malformed argument gives a null block.
template <typename F>
char* pathBlock(const char* path, F function) {
    if (!path) return nullptr;
    try {
        return copyBlock(function(std::string(path)));
    } catch (...) {
        return nullptr;
    }
}

// Yes/no entries: 0 stands for "no", for a null path and for a check that threw, and the caller
// cannot tell these apart.
template <typename F>
int answer(const char* path, F function) {
    if (!path) return 0;
    try {
        return function(std::string(path)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Runs an entry that reports failures: empties the last error, and turns an
// exception into the failure value and an error text.
template <typename T, typename F>
T reporting(T failure, F function) {
    // Emptied before the call, so that a text found afterwards belongs to this call and not to an
    // earlier one.
    clearLastError();
    try {
        return function();
    } catch (const IoException& e) {
        // Making the text of a system code can itself throw. The last error then stays empty, but
        // the failure value is still returned.
        try {
            setLastError(errorText(e.code).c_str());
        } catch (...) {
        }
    } catch (const std::exception& e) {
        setLastError(e.what());
    } catch (...) {
        setLastError("file : unknown failure");
    }
    return failure;
}

// Meant for use inside reporting, which turns the throw into the failure value and this message as
// the last error.
const char* required(const char* path) {
    if (!path) throw std::invalid_argument("file : null path");
    return path;
}

} // namespace

char* FileServices::fileName(const char* path) { return pathBlock(path, system::fileName); }
char* FileServices::baseName(const char* path) { return pathBlock(path, system::baseName); }
char* FileServices::extension(const char* path) { return pathBlock(path, system::extension); }
char* FileServices::directory(const char* path) { return pathBlock(path, system::directory); }
char* FileServices::nativePath(const char* path) { return pathBlock(path, system::nativePath); }
int FileServices::separator() { return '\\'; }

char* FileServices::join(const char* first, const char* second) {
    if (!first || !second) return nullptr;
    try {
        return copyBlock(joinPath(first, second));
    } catch (...) {
        return nullptr;
    }
}

int FileServices::exists(const char* path) { return answer(path, fileExists); }
int FileServices::isReadable(const char* path) { return answer(path, system::isReadable); }
int FileServices::isWritable(const char* path) { return answer(path, system::isWritable); }

// Nothing is returned to the caller, so lastError is the only sign of failure. The zeros merely
// give reporting a value type; remove and move work the same way.
void FileServices::createDirectory(const char* path) {
    reporting(0, [&] { system::createDirectory(required(path)); return 0; });
}

void FileServices::remove(const char* path) {
    reporting(0, [&] { removeFile(required(path)); return 0; });
}

void FileServices::move(const char* from, const char* to) {
    reporting(0, [&] { moveFile(required(from), required(to)); return 0; });
}

// A null path or a failed query gives 8, with the reason in lastError.
int FileServices::type(const char* path) {
    return reporting(8, [&] { return int(fileType(required(path))); });
}

char* FileServices::currentDirectory() {
    // The type is spelled out because a bare nullptr would make the template deduce nullptr_t
    // instead of char*.
    return reporting<char*>(nullptr, [] { return copyBlock(system::currentDirectory()); });
}

char* FileServices::tempPath() {
    return reporting<char*>(nullptr, [] { return copyBlock(system::tempPath()); });
}

char* FileServices::moduleFileName() {
    return reporting<char*>(nullptr, [] { return copyBlock(system::moduleFileName()); });
}

char** FileServices::list(const char* pattern) {
    return reporting<char**>(nullptr, [&]() -> char** {
        char** block = packTextVector(listFiles(required(pattern)), AllocatorServices::allocate);
        // A null block arrives without an exception, so reporting would leave the last error
        // empty; the text is set here by hand.
        if (!block) setLastError("File::list is out of memory");
        return block;
    });
}

// Does not clear the text, so it can be read repeatedly until the next reporting entry on this
// thread empties it.
const char* FileServices::lastError() {
    return threadText(&lastErrorKey);
}

int64_t StringHelperServices::utf8Length(const char* text) {
    return text ? system::utf8Length(text) : 0;
}

char* StringHelperServices::wideToUtf8(const wchar_t* text) {
    if (!text) return nullptr;
    try {
        return copyBlock(system::wideToUtf8(text));
    } catch (...) {
        return nullptr;
    }
}

wchar_t* StringHelperServices::utf8ToWide(const char* text) {
    if (!text) return nullptr;
    try {
        std::wstring wide = system::utf8ToWide(text);
        // Sizes are in bytes, with 2 for each Windows wchar_t and one more unit for the
        // terminator: "ab" takes 2 * (2 + 1) = 6.
        auto* block = static_cast<wchar_t*>(AllocatorServices::allocate(2 * (wide.size() + 1)));
        if (block) std::memcpy(block, wide.c_str(), 2 * (wide.size() + 1));
        return block;
    } catch (...) {
        return nullptr;
    }
}

// The order is the contract: entries are untyped and found by position, so inserting or swapping
// one would make callers run the wrong function. The array size must follow the entry count, as a
// larger one leaves null slots at the end.
void* fileServiceTable[19] = {
    reinterpret_cast<void*>(&FileServices::fileName),
    reinterpret_cast<void*>(&FileServices::baseName),
    reinterpret_cast<void*>(&FileServices::extension),
    reinterpret_cast<void*>(&FileServices::directory),
    reinterpret_cast<void*>(&FileServices::nativePath),
    reinterpret_cast<void*>(&FileServices::separator),
    reinterpret_cast<void*>(&FileServices::join),
    reinterpret_cast<void*>(&FileServices::exists),
    reinterpret_cast<void*>(&FileServices::isReadable),
    reinterpret_cast<void*>(&FileServices::isWritable),
    reinterpret_cast<void*>(&FileServices::createDirectory),
    reinterpret_cast<void*>(&FileServices::remove),
    reinterpret_cast<void*>(&FileServices::move),
    reinterpret_cast<void*>(&FileServices::type),
    reinterpret_cast<void*>(&FileServices::currentDirectory),
    reinterpret_cast<void*>(&FileServices::tempPath),
    reinterpret_cast<void*>(&FileServices::moduleFileName),
    reinterpret_cast<void*>(&FileServices::list),
    reinterpret_cast<void*>(&FileServices::lastError),
};

void* stringHelperServiceTable[3] = {
    reinterpret_cast<void*>(&StringHelperServices::utf8Length),
    reinterpret_cast<void*>(&StringHelperServices::wideToUtf8),
    reinterpret_cast<void*>(&StringHelperServices::utf8ToWide),
};

namespace {
ServiceRegistration fileRegistration("hssdk::File", fileServiceTable);
ServiceRegistration stringHelperRegistration("hssdk::StringHelper", stringHelperServiceTable);
} // namespace

} // namespace helioscribe::system
