#pragma once
// "hssdk::File" and "hssdk::StringHelper": the path, file-system and UTF
// functions of this library as function tables for other deliverables.
// Only plain values cross them: UTF-8 (or UTF-16) pointers in; integers or
// blocks out. Every block comes from AllocatorServices::allocate and belongs
// to the caller, who gives it back with AllocatorServices::free.
//
// List block (FileServices::list): n + 1 pointers, the last null, followed
// by the n UTF-8 names packed one after the other; the pointers point into
// the same block, so one free releases everything.
//
// Last error: one UTF-8 text per thread, shared by all FileServices entries.
// The entries that can fail (createDirectory to list) empty it on entry and
// fill it on failure; the others leave it alone. No exception leaves an
// entry. Any thread may call any entry.

#include <cstdint>

namespace helioscribe::system {

struct FileServices {
    static char* fileName(const char* path);
    static char* baseName(const char* path);
    static char* extension(const char* path);
    static char* directory(const char* path);
    static char* nativePath(const char* path);
    static int separator();
    static char* join(const char* first, const char* second);
    static int exists(const char* path);
    static int isReadable(const char* path);
    static int isWritable(const char* path);
    static void createDirectory(const char* path);
    static void remove(const char* path);
    static void move(const char* from, const char* to);
    // File type code; 8 on failure.
    static int type(const char* path);
    static char* currentDirectory();
    static char* tempPath();
    static char* moduleFileName();
    static char** list(const char* pattern);
    // The calling thread's last error, borrowed: valid and unchanged until
    // this thread's next FileServices call.
    static const char* lastError();
};

struct StringHelperServices {
    static int64_t utf8Length(const char* text);
    // Null on any conversion or memory failure.
    static char* wideToUtf8(const wchar_t* text);
    static wchar_t* utf8ToWide(const char* text);
};

// The registered tables in slot order (19 and 3 entries).
extern void* fileServiceTable[19];
extern void* stringHelperServiceTable[3];

} // namespace helioscribe::system
