/*
 * Finds a free numbered name for a temporary file, creates the file empty if asked, and returns
 * the name in a block from AllocatorServices. A bare name is first placed in the temporary folder,
 * then takes the same path as a full one. Failures and exceptions alike end as null, so nothing is
 * thrown to the caller. Both functions are also registered as a service through a table of untyped
 * pointers.
 */
#include "helioscribe/system/MemoryFileHelperServices.h"

#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ScratchFiles.h"
#include "helioscribe/system/ScratchNames.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace helioscribe::system {

namespace {

// A taken name just moves the search to the next number; a failed one counts towards giving up.
enum class Creation { created, taken, failed };

// CREATE_NEW makes the check for an existing file and the creation one step,
// so two callers racing for one name never both receive it. The handle is
// not inheritable, as every file the library opens.
// A session folder that a cleaner removed is made again.
Creation createExclusively(const std::string& path) {
    const std::wstring wide = utf8ToWide(nativePath(path));
    const auto create = [&] {
        return CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = create();
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND &&
        remakeSessionFolder(path.substr(0, path.size() - fileName(path).size())))
        file = create();
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Creation::taken : Creation::failed;
    }
    CloseHandle(file);
    return Creation::created;
}

char* copyBlock(const std::string& text) {
    auto* block = static_cast<char*>(AllocatorServices::allocate(text.size() + 1));
    if (block) std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

// Returns an empty string when no name was found. Without create nothing reserves the name, so
// another process may take it before the caller does.
std::string findName(const std::string& path, bool create) {
    std::string base = fileName(path);
    const std::string folder = path.substr(0, path.size() - base.size());
    int32_t createFailures = 0;
    for (int32_t n = 1; n <= memoryFileMaxCandidates; ++n) {
        std::string candidate = folder + numberedScratchName(base, n);
        // Just a shortcut when creating: the exclusive create below decides who gets the name.
        if (fileExists(candidate)) continue;
        if (!create) return candidate;
        Creation result = createExclusively(candidate);
        if (result == Creation::created) return candidate;
        // A folder that refuses new files ends the search after a few failures, while names lost
        // to other callers don't count.
        if (result == Creation::failed && ++createFailures >= memoryFileMaxCreateFailures) break;
    }
    return {};
}

} // namespace

char* MemoryFileHelperServices::createTempFile(const char* path, int32_t create) {
    if (!path) return nullptr;
    try {
        std::string name = findName(path, create != 0);
        return name.empty() ? nullptr : copyBlock(name);
    } catch (...) {
        return nullptr;
    }
}

char* MemoryFileHelperServices::createMemoryFile(const char* name, int32_t create) {
    try {
        std::string path = tempPath() + '\\' + (name ? name : "mmfile");
        return createTempFile(path.c_str(), create);
    } catch (...) {
        return nullptr;
    }
}

// Slot 0 is createTempFile, slot 1 createMemoryFile. The casts drop the signatures, so the
// compiler won't notice a changed order or parameter.
void* memoryFileHelperServiceTable[2] = {
    reinterpret_cast<void*>(&MemoryFileHelperServices::createTempFile),
    reinterpret_cast<void*>(&MemoryFileHelperServices::createMemoryFile),
};

namespace {
ServiceRegistration memoryFileHelperRegistration("hssdk::MemoryFileHelper", memoryFileHelperServiceTable);
} // namespace

} // namespace helioscribe::system
