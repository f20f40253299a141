#include "helioscribe/testing/FreedMemory.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>

namespace helioscribe::testing {

namespace {

using FreeFunction = void (*)(void*);

FreeFunction originalFree = nullptr;

void freePoisoned(void* block) {
    if (block)
        std::memset(block, kFreedByte, _msize(block));
    originalFree(block);
}

// The import address slots of free in the module's import table.
std::vector<void**> freeSlots(HMODULE module) {
    std::vector<void**> slots;
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* headers = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return slots;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
         ++library) {
        if (!library->OriginalFirstThunk)
            continue;  // bound without names: nothing to recognise free by
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "free") == 0)
                slots.push_back(reinterpret_cast<void**>(&slot->u1.Function));
        }
    }
    return slots;
}

void writeSlot(void** slot, void* value) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

} // namespace

PoisonFreedBlocks::PoisonFreedBlocks(std::initializer_list<HMODULE> modules) {
    if (originalFree) {
        ADD_FAILURE() << "freed blocks are poisoned already";
        return;
    }
    for (HMODULE module : modules) {
        if (!module)
            continue;
        for (void** slot : freeSlots(module)) {
            // Every module of one runtime imports the same free.
            if (!originalFree)
                originalFree = reinterpret_cast<FreeFunction>(*slot);
            if (*slot != reinterpret_cast<void*>(originalFree))
                continue;
            writeSlot(slot, reinterpret_cast<void*>(&freePoisoned));
            slots_.push_back(slot);
        }
    }
    if (slots_.empty()) {
        ADD_FAILURE() << "no module imports free";
        originalFree = nullptr;
    }
}

PoisonFreedBlocks::~PoisonFreedBlocks() {
    for (void** slot : slots_)
        writeSlot(slot, reinterpret_cast<void*>(originalFree));
    if (!slots_.empty())
        originalFree = nullptr;
}

} // namespace helioscribe::testing
