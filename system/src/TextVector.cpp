/*
 * Copies strings into one allocated block, with a null-terminated pointer table in front of the
 * characters.
 */
#include "helioscribe/system/TextVector.h"

#include <cstring>

namespace helioscribe::system {

char** packTextVector(const std::vector<std::string>& texts, void* (*allocate)(uint64_t size)) {
    // For "ab" and "c" with 8-byte pointers, the table takes 24 bytes and the texts 3 + 2, so
    // total is 29.
    const size_t tableBytes = sizeof(char*) * (texts.size() + 1);
    size_t total = tableBytes;
    for (const std::string& text : texts) total += text.size() + 1;
    auto* block = static_cast<char**>(allocate(total));
    if (!block) return nullptr;
    char* next = reinterpret_cast<char*>(block) + tableBytes;
    for (size_t i = 0; i < texts.size(); ++i) {
        block[i] = next;
        std::memcpy(next, texts[i].c_str(), texts[i].size() + 1);
        next += texts[i].size() + 1;
    }
    block[texts.size()] = nullptr;
    return block;
}

} // namespace helioscribe::system
