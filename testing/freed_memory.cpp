#include "helioscribe/testing/FreedMemory.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace helioscribe::testing {

namespace {

using FreeFunction = void (*)(void*);

FreeFunction originalFree = nullptr;
// The runtime's free, kept after the trap went: a thread that read a hooked
// slot just before it was put back still frees through freePoisoned.
FreeFunction runtimeFree = nullptr;

// Guards the list and whether the trap is set; other threads free too.
SRWLOCK heldLock = SRWLOCK_INIT;
bool trapSet = false;

// The blocks held back, in memory of the process heap's own: growing the
// list must not call the free it stands in for.
void** heldBack = nullptr;
size_t heldCount = 0;
size_t heldCapacity = 0;

void freePoisoned(void* block) {
    if (!block)
        return;
    AcquireSRWLockExclusive(&heldLock);
    struct Release {
        ~Release() { ReleaseSRWLockExclusive(&heldLock); }
    } release;
    if (!trapSet) {
        runtimeFree(block);
        return;
    }
    if (heldCount == heldCapacity) {
        size_t capacity = heldCapacity ? heldCapacity * 2 : 4096;
        void* grown = heldBack ? HeapReAlloc(GetProcessHeap(), 0, heldBack, capacity * sizeof(void*))
                               : HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(void*));
        if (!grown) {
            // No room to hold it back: still poisoned, but the heap has it.
            std::memset(block, kFreedByte, _msize(block));
            originalFree(block);
            return;
        }
        heldBack = static_cast<void**>(grown);
        heldCapacity = capacity;
    }
    std::memset(block, kFreedByte, _msize(block));
    heldBack[heldCount++] = block;
}

// Ends the process at a fault, before any handler could swallow it.
LONG CALLBACK endAtFault(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
        std::fprintf(stderr, "fault 0x%08lX at %p\n", record.ExceptionCode, record.ExceptionAddress);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), record.ExceptionCode);
        break;
    default:
        break;
    }
    return EXCEPTION_CONTINUE_SEARCH;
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

FreedMemoryTrap::FreedMemoryTrap(std::initializer_list<HMODULE> modules) {
    if (originalFree) {
        ADD_FAILURE() << "a freed-memory trap is set already";
        return;
    }
    std::vector<void**> found;
    for (HMODULE module : modules)
        if (module)
            for (void** slot : freeSlots(module))
                found.push_back(slot);
    for (void** slot : found) {
        // Every module of one runtime imports the same free.
        if (!originalFree)
            originalFree = reinterpret_cast<FreeFunction>(*slot);
        if (*slot != reinterpret_cast<void*>(originalFree))
            continue;
        slots_.push_back(slot);
    }
    faultHandler_ = AddVectoredExceptionHandler(1, &endAtFault);
    if (originalFree) {
        runtimeFree = originalFree;
        AcquireSRWLockExclusive(&heldLock);
        trapSet = true;
        ReleaseSRWLockExclusive(&heldLock);
    }
    // The list is complete before the first hooked free runs.
    for (void** slot : slots_)
        writeSlot(slot, reinterpret_cast<void*>(&freePoisoned));
    if (slots_.empty()) {
        ADD_FAILURE() << "no module imports free";
        originalFree = nullptr;
    }
}

FreedMemoryTrap::~FreedMemoryTrap() {
    if (faultHandler_)
        RemoveVectoredExceptionHandler(faultHandler_);
    if (slots_.empty())
        return;
    for (void** slot : slots_)
        writeSlot(slot, reinterpret_cast<void*>(originalFree));
    AcquireSRWLockExclusive(&heldLock);
    trapSet = false;
    for (size_t i = 0; i < heldCount; ++i)
        originalFree(heldBack[i]);
    if (heldBack)
        HeapFree(GetProcessHeap(), 0, heldBack);
    heldBack = nullptr;
    heldCount = heldCapacity = 0;
    originalFree = nullptr;
    ReleaseSRWLockExclusive(&heldLock);
}

} // namespace helioscribe::testing
