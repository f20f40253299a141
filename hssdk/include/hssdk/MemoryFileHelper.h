#pragma once
// Fresh scratch-file names from the core: the table "hssdk::MemoryFileHelper"
// and the static facade hssdk::MemoryFileHelper over it. A name is the base's
// directory part, "~~helio~", the base's file-name part and "~<n>", for the
// first n from 1 upward that no existing file has. With create set the file
// is made empty and exclusively, so no other caller gets the same name; the
// caller deletes it when done. Without create nothing reserves the name.
//
// Bound by bindThreadServices (the editor's group); a plug-in that uses it
// binds the table itself. Threads: any.

#include <cstdint>
#include <string>

namespace hssdk {

// "hssdk::MemoryFileHelper", in slot order. Texts are blocks of the allocator
// service, freed by the caller; null on failure.
struct MemoryFileHelperServices {
    char* (*createTempFile)(const char* base, int32_t create);
    // createTempFile of the temporary directory, '\' and the name ("mmfile"
    // for null).
    char* (*createMemoryFile)(const char* name, int32_t create);
};

extern const MemoryFileHelperServices* memoryFileHelperServices;

// Both members throw ServiceException when the table (or the allocator
// table) is not bound, and answer an empty text when the core finds no name.
class MemoryFileHelper {
public:
    static std::string createTempFile(const char* base, bool create);
    static std::string createMemoryFile(const char* name, bool create);
};

} // namespace hssdk
