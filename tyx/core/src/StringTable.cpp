/*
 * Finds a string by its id in a module's resources: loadStringTableEntry picks the block that
 * holds the id, and readStringBlockEntry walks that block's counted entries to the text.
 */
#include "StringTable.h"

namespace tyx::detail {

std::wstring loadStringTableEntry(HINSTANCE instance, uint64_t id) {
    if (id > 0xFFFF) return std::wstring();
    // Id 37 lies in block 37 / 16 + 1 = 3, as entry 37 % 16 = 5.
    HRSRC resource = FindResourceA(instance, MAKEINTRESOURCEA(id / 16 + 1), MAKEINTRESOURCEA(6));
    return resource ? readStringBlockEntry(instance, resource, id) : std::wstring();
}

std::wstring readStringBlockEntry(HINSTANCE instance, HRSRC resource, uint64_t id) {
    HGLOBAL handle = LoadResource(instance, resource);
    const uint16_t* units = handle ? static_cast<const uint16_t*>(LockResource(handle)) : nullptr;
    size_t available = SizeofResource(instance, resource) / sizeof(uint16_t);
    std::wstring text;
    if (units) {
        size_t at = 0;
        for (unsigned entry = 0; entry < id % 16 && at < available; ++entry) at += 1 + units[at];
        // The skip can end past the block, so at is tested before units[at] is read.
        if (at < available && units[at] <= available - at - 1)
            text.assign(reinterpret_cast<const wchar_t*>(units + at + 1), units[at]);
    }
    if (handle) FreeResource(handle);
    return text;
}

} // namespace tyx::detail
