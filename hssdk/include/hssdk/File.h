#pragma once
// Paths, the file system and directory listings of the core plug-in as
// value types: the tables "hssdk::File" and "hssdk::StringHelper" and the
// static facade hssdk::File over the first. Result blocks of the table are
// copied and given back to the allocator service at once; members that can
// fail throw hssdk::IoException with the system's text for the failure.
//
// Threads: any. The core keeps the last error per thread, so each call sees
// the error of its own call.

#include <cstdint>
#include <string>
#include <vector>

namespace hssdk {

struct FileServices {
    char* (*getFileName)(const char* path);
    char* (*getBaseName)(const char* path);
    char* (*getExtension)(const char* path);
    char* (*getDirectory)(const char* path);
    char* (*getNativePath)(const char* path);
    int (*getSeparator)();
    char* (*join)(const char* first, const char* second);
    int (*exists)(const char* path);
    int (*isReadable)(const char* path);
    int (*isWritable)(const char* path);
    void (*createDirectory)(const char* path);
    void (*remove)(const char* path);
    void (*move)(const char* from, const char* to);
    int (*getType)(const char* path);
    char* (*getCurrentDirectory)();
    char* (*getTempPath)();
    char* (*getModuleFileName)();
    char** (*list)(const char* pattern);
    const char* (*getLastError)();
};

struct StringHelperServices {
    int64_t (*utf8Length)(const char* text);
    char* (*wideToUtf8)(const wchar_t* text);
    wchar_t* (*utf8ToWide)(const char* text);
};

// Bound by bindWindowServices; null while the tables are not registered.
extern const FileServices* fileServices;
extern const StringHelperServices* stringHelperServices;

// Every member throws ServiceException when the table (or, for blocks, the
// allocator table) is not bound.
class File {
public:
    enum Type { none = 0, file = 1, directory = 2, characterDevice = 5, pipe = 6, other = 8 };

    static std::string getFileName(const std::string& path);
    // The name before its first '.'.
    static std::string getBaseName(const std::string& path);
    // Without the dot; empty when the name has none.
    static std::string getExtension(const std::string& path);
    static std::string getDirectory(const std::string& path);
    static std::string getNativePath(const std::string& path);
    static char getSeparator();
    static std::string join(const std::string& first, const std::string& second);
    static bool exists(const std::string& path);
    static bool isReadable(const std::string& path);
    static bool isWritable(const std::string& path);

    // These throw IoException on failure.
    static void createDirectory(const std::string& path);
    // A missing file is not a failure.
    static void remove(const std::string& path);
    static void move(const std::string& from, const std::string& to);
    // none for a missing path.
    static int getType(const std::string& path);
    static std::string getCurrentDirectory();
    static std::string getTempPath();
    static std::string getModuleFileName();
    // Full paths of the matches in the order the system reports them; empty
    // when nothing matches.
    static std::vector<std::string> list(const std::string& pattern);

    // The calling thread's last error text, borrowed until its next File call.
    static const char* getLastError();
};

} // namespace hssdk
