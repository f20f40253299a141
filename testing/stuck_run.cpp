// Ending a run that its driver gave up on, with a report of where the
// process stood: why, its top-level windows, then each thread's stack as
// module!function+offset, innermost frame first.
//
// The report must never hang or crash the run it reports on, and a stuck
// thread may hold any lock: the loader lock, the heap lock, a stream lock.
// So whatever may wait for such a lock runs on a thread of its own within a
// bound: the flush of what the run wrote to stdout and stderr, the list of
// the windows (the window system's calls may wait for a lock of its own),
// and the walk of the stacks. The caller writes the rest itself, past the C
// runtime, and ends the process with TerminateProcess whether or not those
// threads got through: ExitProcess would run the modules' detach and the C
// runtime's end, which take the loader lock and the stream locks that a
// stuck or killed thread may hold. While a thread is suspended the walk
// allocates nothing and takes no lock: the modules and their unwind tables
// are read before, the frames go into storage made before, function entries
// are looked up in the modules' own tables rather than through the system
// (whose lookup may take a lock that the suspended thread holds), and
// RtlVirtualUnwind only reads memory. A thread's stack limits are read from
// its TEB only while it is suspended, with ReadProcessMemory, which fails
// rather than faults where a thread that ended has left none. Names are
// looked up once every thread runs again: from the COFF symbol table that
// the linker leaves in our executables and DLLs (and in Wine's), else from
// the module's exports, demangled; else module+offset, for addr2line. A
// fault inside the walk ends only the walking thread: a vectored handler
// resumes the thread it had suspended and lets the caller end the run. The
// report is written with WriteFile, past the C runtime's stream lock.

#include "helioscribe/testing/ShownWindow.h"

#include "stuck_run_internals.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace helioscribe::testing {

namespace {

constexpr UINT kStuckRunCode = 0x5717;
// How long the flush of the C runtime's streams and the list of the windows
// may each take before the report goes on without them, and how long the
// thread report may take before the process ends regardless.
constexpr DWORD kFlushBoundMs = 5000;
constexpr DWORD kWindowsBoundMs = 5000;
constexpr DWORD kReportBoundMs = 20000;
constexpr int kMaxFrames = 128;
// The most COFF symbols read from a module's file, and the largest string
// table: far more than any of ours has.
constexpr DWORD kMaxSymbols = 1u << 24;
constexpr DWORD kMaxStringBytes = 256u << 20;

constexpr const char* kEnded = "ended while the report ran";

DWORD mainThread = 0;

// Writes a line (formatted) to the error stream as it is, past the C
// runtime's buffering and its lock.
void say(const char* format, ...) {
    char line[4096];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof line - 2, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    length = std::min<int>(length, sizeof line - 3);
    line[length++] = '\r';
    line[length++] = '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, length, &written, nullptr);
}

// A loaded module with its unwind table, as read before any thread is
// suspended.
struct Module {
    DWORD64 base = 0, end = 0;
    const RUNTIME_FUNCTION* functions = nullptr;
    DWORD functionCount = 0;
    std::wstring path;
    bool symbolsRead = false;
    std::vector<std::pair<DWORD, std::string>> symbols; // by address (RVA)
};

struct Thread {
    DWORD id = 0;
    HANDLE handle = nullptr;
    const void* teb = nullptr; // read only while the thread is suspended
    DWORD64 stackLow = 0, stackHigh = 0;
    const char* failure = nullptr; // why it has no frames
    int frameCount = 0;
    bool moreFrames = false;
    DWORD64 frames[kMaxFrames];
    bool found[kMaxFrames]; // found by a scan of the stack
};

// The walk's state that the fault handler needs.
std::atomic<DWORD> reportThread{0};
std::atomic<HANDLE> suspendedThread{nullptr};
std::atomic<DWORD> faultCode{0};
std::atomic<DWORD64> faultAddress{0};

struct ThreadBasics {
    NTSTATUS exitStatus;
    NT_TIB* teb;
    CLIENT_ID client;
    KAFFINITY affinity;
    LONG priority, basePriority;
};

using QueryThread = NTSTATUS(NTAPI*)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);
constexpr auto kThreadBasicInformation = THREADINFOCLASS(0);

std::vector<Module> listModules() {
    std::vector<HMODULE> handles(512);
    DWORD needed = 0;
    for (;;) {
        if (!K32EnumProcessModules(GetCurrentProcess(), handles.data(), DWORD(handles.size() * sizeof(HMODULE)),
                                   &needed))
            return {};
        if (needed <= handles.size() * sizeof(HMODULE)) break;
        handles.resize(needed / sizeof(HMODULE) + 16);
    }
    handles.resize(needed / sizeof(HMODULE));
    std::vector<Module> modules;
    for (HMODULE handle : handles) {
        const auto* image = reinterpret_cast<const BYTE*>(handle);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image + dos->e_lfanew);
        if (dos->e_magic != IMAGE_DOS_SIGNATURE || nt->Signature != IMAGE_NT_SIGNATURE ||
            nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
            continue;
        Module module;
        module.base = DWORD64(image);
        module.end = module.base + nt->OptionalHeader.SizeOfImage;
        const IMAGE_DATA_DIRECTORY& unwind = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
        if (nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_EXCEPTION && unwind.VirtualAddress) {
            module.functions = reinterpret_cast<const RUNTIME_FUNCTION*>(image + unwind.VirtualAddress);
            module.functionCount = unwind.Size / sizeof(RUNTIME_FUNCTION);
        }
        wchar_t path[MAX_PATH * 2];
        const DWORD length = GetModuleFileNameW(handle, path, MAX_PATH * 2);
        module.path.assign(path, length);
        modules.push_back(std::move(module));
    }
    std::sort(modules.begin(), modules.end(), [](const Module& a, const Module& b) { return a.base < b.base; });
    return modules;
}

// The module that holds the address, or null. Allocates nothing.
template <typename Modules>
auto moduleAt(Modules& modules, DWORD64 address) -> decltype(&modules[0]) {
    auto after = std::upper_bound(modules.begin(), modules.end(), address,
                                  [](DWORD64 a, const Module& m) { return a < m.base; });
    if (after == modules.begin() || address >= (after - 1)->end) return nullptr;
    return &*(after - 1);
}

// The unwind entry of the function that holds the address, from the
// module's own table (sorted by address), or null for a leaf function.
const RUNTIME_FUNCTION* functionAt(const Module& module, DWORD64 address) {
    const DWORD rva = DWORD(address - module.base);
    DWORD low = 0, high = module.functionCount;
    while (low < high) {
        const DWORD middle = (low + high) / 2;
        const RUNTIME_FUNCTION& function = module.functions[middle];
        if (rva < function.BeginAddress)
            high = middle;
        else if (rva >= function.EndAddress)
            low = middle + 1;
        else {
            // An odd unwind address points to the primary entry of a chain.
            if (function.UnwindData & 1)
                return reinterpret_cast<const RUNTIME_FUNCTION*>(module.base + (function.UnwindData & ~DWORD(1)));
            return &function;
        }
    }
    return nullptr;
}

// Whether the code before a return address ends in a call: a relative
// one (E8) or an indirect one (FF /2) of any length.
bool followsCall(const BYTE* next) {
    if (next[-5] == 0xE8) return true;
    for (int length = 2; length <= 7; ++length) {
        const BYTE* code = next - length;
        if (code[0] != 0xFF || ((code[1] >> 3) & 7) != 2) continue;
        const int mod = code[1] >> 6, rm = code[1] & 7;
        int size = 2;
        if (mod != 3) {
            const bool sib = rm == 4;
            size += sib;
            if (mod == 1)
                size += 1;
            else if (mod == 2 || (mod == 0 && (rm == 5 || (sib && (code[2] & 7) == 5))))
                size += 4;
        }
        if (size == length) return true;
    }
    return false;
}

// The innermost return address into a module's code on the stack from
// `from` on, as the next frame; false when there is none.
bool scanForReturn(const std::vector<Module>& modules, const Thread& thread, DWORD64 from, CONTEXT& context) {
    constexpr DWORD64 kScanBytes = 16384;
    for (DWORD64 slot = from; slot + 8 <= thread.stackHigh && slot < from + kScanBytes; slot += 8) {
        const DWORD64 value = *reinterpret_cast<const DWORD64*>(slot);
        const Module* module = moduleAt(modules, value);
        if (!module || value - module->base < 8 || !followsCall(reinterpret_cast<const BYTE*>(value))) continue;
        context.Rip = value;
        context.Rsp = slot + 8;
        return true;
    }
    return false;
}

// Walks the stack of a suspended thread into its frames. Allocates
// nothing and takes no lock. Where the unwind data cannot go on, the
// stack is scanned for a return address instead: a thread can stop outside
// every module (under Wine: in its own Unix-side code on the way out of a
// system call, the Windows stack still in place), and under Wine the frame
// of a callback from a system call into ours (a window procedure) ends in
// a made-up return address.
void walk(const std::vector<Module>& modules, Thread& thread, CONTEXT& context) {
    bool scannedNext = false; // the next frame comes from a scan
    DWORD64 scanned = 0;      // the stack past the last return address a scan found
    for (;;) {
        if (thread.frameCount == kMaxFrames) {
            thread.moreFrames = true;
            return;
        }
        const bool guessed = scannedNext;
        thread.found[thread.frameCount] = guessed;
        thread.frames[thread.frameCount++] = context.Rip;
        scannedNext = false;
        DWORD64 stack = context.Rsp;
        if (stack < thread.stackLow || stack >= thread.stackHigh) return;
        if (const Module* module = moduleAt(modules, context.Rip)) {
            if (const RUNTIME_FUNCTION* function = functionAt(*module, context.Rip)) {
                void* handlerData = nullptr;
                DWORD64 establisher = 0;
                RtlVirtualUnwind(UNW_FLAG_NHANDLER, module->base, context.Rip,
                                 const_cast<RUNTIME_FUNCTION*>(function), &context, &handlerData, &establisher,
                                 nullptr);
            } else {
                // A leaf function: the return address is on top of the stack.
                context.Rip = *reinterpret_cast<const DWORD64*>(stack);
                context.Rsp = stack + 8;
            }
            // A return address of 0 ends the stack, unless a scan has
            // guessed on the way there.
            if (context.Rip == 0 && !scanned) return;
            const bool onward = context.Rsp > stack && context.Rsp < thread.stackHigh;
            if (onward && moduleAt(modules, context.Rip)) continue;
            // Unwind data that got the stack right but not the return
            // address (Wine's callbacks) lets the scan start there; the
            // registers of a frame that a scan found are not its own.
            if (onward && !guessed) stack = context.Rsp;
        }
        if (!scanForReturn(modules, thread, std::max(stack, scanned), context)) return;
        scanned = context.Rsp;
        scannedNext = true;
    }
}

// The threads of the process but this one, the caller and the one that
// flushes the streams, each opened and with the address of its TEB, frames
// not yet taken.
std::vector<Thread> listThreads(DWORD caller, DWORD flusher) {
    std::vector<Thread> threads;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return threads;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == caller ||
            entry.th32ThreadID == flusher || entry.th32ThreadID == GetCurrentThreadId())
            continue;
        Thread thread;
        thread.id = entry.th32ThreadID;
        threads.push_back(thread);
    }
    CloseHandle(snapshot);
    if (stuck_run::threadsListed) stuck_run::threadsListed();
    // The main thread first.
    std::stable_partition(threads.begin(), threads.end(), [](const Thread& t) { return t.id == mainThread; });
    const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    for (Thread& thread : threads) {
        thread.handle = OpenThread(
            THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, thread.id);
        ThreadBasics basics{};
        // An id that names no thread any more is one that ended.
        if (!thread.handle)
            thread.failure = GetLastError() == ERROR_INVALID_PARAMETER ? kEnded : "could not be opened";
        else if (!query || query(thread.handle, kThreadBasicInformation, &basics, sizeof basics, nullptr) < 0 ||
                 !basics.teb)
            thread.failure = "has no stack limits";
        else
            thread.teb = basics.teb;
    }
    return threads;
}

bool hasEnded(HANDLE thread) { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }

// The stack limits of a suspended thread from its TEB, read so that a TEB
// that is gone (the thread ended before it could be suspended) fails the
// read rather than faults.
bool readStackLimits(Thread& thread) {
    NT_TIB tib{};
    SIZE_T read = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), thread.teb, &tib, sizeof tib, &read) || read != sizeof tib)
        return false;
    thread.stackLow = DWORD64(tib.StackLimit);
    thread.stackHigh = DWORD64(tib.StackBase);
    return thread.stackLow < thread.stackHigh;
}

// Takes each thread's frames: suspended, walked, resumed, one at a time.
void takeFrames(const std::vector<Module>& modules, std::vector<Thread>& threads) {
    alignas(16) CONTEXT context;
    for (Thread& thread : threads) {
        if (thread.failure) continue;
        if (SuspendThread(thread.handle) == DWORD(-1)) {
            thread.failure = hasEnded(thread.handle) ? kEnded : "could not be suspended";
            continue;
        }
        suspendedThread = thread.handle;
        std::memset(&context, 0, sizeof context);
        context.ContextFlags = CONTEXT_FULL;
        // GetThreadContext returns once the thread has stopped; from then
        // on it cannot end, nor its stack grow, until it is resumed.
        if (!GetThreadContext(thread.handle, &context))
            thread.failure = hasEnded(thread.handle) ? kEnded : "gave no context";
        else if (hasEnded(thread.handle))
            thread.failure = kEnded;
        else if (!readStackLimits(thread))
            thread.failure = hasEnded(thread.handle) ? kEnded : "has no stack limits";
        else
            walk(modules, thread, context);
        suspendedThread = nullptr;
        ResumeThread(thread.handle);
    }
}

// Reads exactly `size` bytes from where the file stands.
bool readExactly(HANDLE file, char* into, DWORD size) {
    DWORD read = 0;
    return ReadFile(file, into, size, &read, nullptr) && read == size;
}

// Whether the file starts with the headers of the loaded image (a file
// built again since, or another copy, has other symbols).
bool sameImage(HANDLE file, const BYTE* image) {
    const LONG offset = reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew;
    if (offset <= 0 || offset >= 4096) return false;
    const DWORD size = offset + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    std::string headers(size, '\0');
    return readExactly(file, headers.data(), size) && std::memcmp(headers.data(), image, size) == 0;
}

using Symbols = std::vector<std::pair<DWORD, std::string>>;

// The function names of the COFF symbol table in the module's file, by
// address; none when the file is another build, or when its table or its
// string table do not fit in the file (nothing is allocated for them then).
Symbols coffSymbols(const BYTE* image, const IMAGE_NT_HEADERS64* nt, const std::wstring& path) {
    Symbols symbols;
    const IMAGE_FILE_HEADER& header = nt->FileHeader;
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    if (!header.PointerToSymbolTable || !header.NumberOfSymbols || header.NumberOfSymbols > kMaxSymbols)
        return symbols;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return symbols;
    LARGE_INTEGER fileSize{};
    const ULONGLONG tableBytes = ULONGLONG(header.NumberOfSymbols) * IMAGE_SIZEOF_SYMBOL;
    // The table, then the size of the string table (which counts itself).
    const bool fits = sameImage(file, image) && GetFileSizeEx(file, &fileSize) &&
                      ULONGLONG(fileSize.QuadPart) >= header.PointerToSymbolTable &&
                      ULONGLONG(fileSize.QuadPart) - header.PointerToSymbolTable >= tableBytes + 4;
    std::string table, strings;
    if (fits) {
        const ULONGLONG stringRoom = ULONGLONG(fileSize.QuadPart) - header.PointerToSymbolTable - tableBytes;
        LARGE_INTEGER at{};
        at.QuadPart = header.PointerToSymbolTable;
        table.resize(size_t(tableBytes));
        DWORD stringBytes = 0;
        const bool whole = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                           readExactly(file, table.data(), DWORD(tableBytes)) &&
                           readExactly(file, reinterpret_cast<char*>(&stringBytes), 4) && stringBytes >= 4 &&
                           stringBytes <= stringRoom && stringBytes <= kMaxStringBytes;
        if (whole) {
            strings.assign(stringBytes, '\0');
            std::memcpy(strings.data(), &stringBytes, 4);
            if (!readExactly(file, strings.data() + 4, stringBytes - 4)) table.clear();
        } else {
            table.clear();
        }
    }
    CloseHandle(file);
    const DWORD count = DWORD(table.size() / IMAGE_SIZEOF_SYMBOL);
    for (DWORD i = 0; i < count; ++i) {
        IMAGE_SYMBOL symbol;
        std::memcpy(&symbol, table.data() + size_t(i) * IMAGE_SIZEOF_SYMBOL, IMAGE_SIZEOF_SYMBOL);
        const int section = symbol.SectionNumber;
        const bool kept = section > 0 && section <= header.NumberOfSections &&
                          (sections[section - 1].Characteristics & IMAGE_SCN_MEM_EXECUTE) &&
                          (symbol.StorageClass == IMAGE_SYM_CLASS_EXTERNAL ||
                           symbol.StorageClass == IMAGE_SYM_CLASS_STATIC);
        i += symbol.NumberOfAuxSymbols;
        if (!kept) continue;
        std::string name;
        if (symbol.N.Name.Short)
            name.assign(reinterpret_cast<const char*>(symbol.N.ShortName),
                        strnlen(reinterpret_cast<const char*>(symbol.N.ShortName), 8));
        else if (symbol.N.Name.Long < strings.size())
            name = strings.c_str() + symbol.N.Name.Long;
        // A static function of a library built without its name still has
        // its section's, ".text$name".
        if (name.compare(0, 6, ".text$") == 0) name.erase(0, 6);
        if (name.empty() || name[0] == '.') continue;
        symbols.emplace_back(sections[section - 1].VirtualAddress + symbol.Value, std::move(name));
    }
    return symbols;
}

// The module's function names by address: the COFF symbols in its file,
// else its exports.
Symbols moduleSymbols(const BYTE* image, const std::wstring& path) {
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS64*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    Symbols symbols = coffSymbols(image, nt, path);
    if (symbols.empty()) {
        const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_EXPORT && directory.VirtualAddress) {
            const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(image + directory.VirtualAddress);
            const auto* functions = reinterpret_cast<const DWORD*>(image + exports->AddressOfFunctions);
            const auto* names = reinterpret_cast<const DWORD*>(image + exports->AddressOfNames);
            const auto* ordinals = reinterpret_cast<const WORD*>(image + exports->AddressOfNameOrdinals);
            for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
                if (ordinals[i] >= exports->NumberOfFunctions) continue;
                const DWORD rva = functions[ordinals[i]];
                // A forwarder names another module's function.
                if (rva >= directory.VirtualAddress && rva < directory.VirtualAddress + directory.Size) continue;
                symbols.emplace_back(rva, reinterpret_cast<const char*>(image + names[i]));
            }
        }
    }
    std::sort(symbols.begin(), symbols.end());
    return symbols;
}

void readSymbols(Module& module) {
    module.symbolsRead = true;
    module.symbols = moduleSymbols(reinterpret_cast<const BYTE*>(module.base), module.path);
}

std::string demangled(const std::string& name) {
    if (name.compare(0, 2, "_Z") != 0) return name;
    int status = 0;
    char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (!readable) return name;
    std::string result = readable;
    std::free(readable);
    return result;
}

std::string baseName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    return std::string(name.begin(), name.end());
}

// A frame as module!function+offset, or module+offset when the function
// has no name; a return address (not the innermost frame) is looked up one
// byte back, in the call that it follows.
std::string describe(std::vector<Module>& modules, DWORD64 address, bool innermost) {
    char text[64];
    const DWORD64 inside = innermost ? address : address - 1;
    Module* module = moduleAt(modules, inside);
    if (!module) {
        std::snprintf(text, sizeof text, "0x%016llx (in no module)", static_cast<unsigned long long>(address));
        return text;
    }
    if (!module->symbolsRead) readSymbols(*module);
    const DWORD rva = DWORD(inside - module->base);
    auto after = std::upper_bound(module->symbols.begin(), module->symbols.end(), rva,
                                  [](DWORD a, const std::pair<DWORD, std::string>& s) { return a < s.first; });
    if (after == module->symbols.begin()) {
        std::snprintf(text, sizeof text, "+0x%lx", static_cast<unsigned long>(address - module->base));
        return baseName(module->path) + text;
    }
    const auto& symbol = *(after - 1);
    // A function that has no name of its own (a static one of a library
    // built without them) must not take the name before it.
    const RUNTIME_FUNCTION* function = functionAt(*module, inside);
    if (function && symbol.first < function->BeginAddress) {
        std::snprintf(text, sizeof text, "+0x%lx", static_cast<unsigned long>(address - module->base));
        return baseName(module->path) + text;
    }
    std::snprintf(text, sizeof text, "+0x%lx", static_cast<unsigned long>(address - module->base - symbol.first));
    return baseName(module->path) + "!" + demangled(symbol.second) + text;
}

struct ReportStart {
    DWORD caller;
    DWORD flusher; // the thread that flushes the streams, left out
    HANDLE started;
};

// Faults of the walking thread end that thread only, with the thread it
// had suspended running again.
LONG CALLBACK onFault(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (GetCurrentThreadId() != reportThread || (code & 0xC0000000) != 0xC0000000) return EXCEPTION_CONTINUE_SEARCH;
    if (HANDLE suspended = suspendedThread.exchange(nullptr)) ResumeThread(suspended);
    faultCode = code;
    faultAddress = DWORD64(exception->ExceptionRecord->ExceptionAddress);
    ExitThread(code);
}

DWORD WINAPI report(void* parameter) {
    const ReportStart start = *static_cast<ReportStart*>(parameter);
    SetEvent(start.started);
    try {
        std::vector<Module> modules = listModules();
        std::vector<Thread> threads = listThreads(start.caller, start.flusher);
        takeFrames(modules, threads);
        say("the threads of the process, innermost frame first:");
        for (const Thread& thread : threads) {
            say("  thread 0x%04lx%s%s%s", thread.id, thread.id == mainThread ? " (main)" : "",
                thread.failure ? ": " : "", thread.failure ? thread.failure : "");
            for (int i = 0; i < thread.frameCount; ++i) {
                say("    %s%s", describe(modules, thread.frames[i], i == 0).c_str(),
                    thread.found[i] ? " (found by a scan of the stack)" : "");
            }
            if (thread.moreFrames) say("    ...");
            CloseHandle(thread.handle);
        }
        say("  thread 0x%04lx%s: the caller, which ends the run", start.caller,
            start.caller == mainThread ? " (main)" : "");
    } catch (...) {
        say("the thread report stopped at an exception");
        return 1;
    }
    return 0;
}

// Flushes what the run wrote to stdout and stderr, once it has set the
// event; waits for a thread that holds the lock of either.
DWORD WINAPI flushStreams(void* started) {
    SetEvent(started);
    std::fflush(stdout);
    std::fflush(stderr);
    return 0;
}

// The text in UTF-8 in the buffer (empty if it does not fit), converted
// without the C runtime and without allocating.
const char* utf8(const wchar_t* text, char* buffer, int size) {
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, size, nullptr, nullptr) == 0) buffer[0] = '\0';
    return buffer;
}

// The windows' lines, made by the listing thread in storage of their own;
// the caller writes what was published by the time the thread ended or its
// bound passed, and never what a late thread adds after that.
struct WindowList {
    HANDLE started = nullptr;
    char text[32768];
    std::atomic<size_t> published{0};
    bool cut = false;
};
WindowList windowList;

// Lists the process's top-level windows into windowList, once it has set
// the event.
DWORD WINAPI listWindows(void*) {
    SetEvent(windowList.started);
    EnumWindows(
        [](HWND window, LPARAM) -> BOOL {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != GetCurrentProcessId()) return TRUE;
            if (stuck_run::windowListed) stuck_run::windowListed();
            wchar_t name[64]{}, text[256]{};
            GetClassNameW(window, name, 64);
            InternalGetWindowText(window, text, 256);
            char nameText[256], textText[1024];
            const size_t at = windowList.published.load(std::memory_order_relaxed);
            const size_t room = sizeof windowList.text - at;
            const int length =
                std::snprintf(windowList.text + at, room, "  %s \"%s\"%s%s\r\n", utf8(name, nameText, sizeof nameText),
                              utf8(text, textText, sizeof textText), IsWindowVisible(window) ? " shown" : " hidden",
                              IsWindowEnabled(window) ? "" : " disabled");
            if (length < 0 || size_t(length) >= room) {
                windowList.cut = true;
                return FALSE;
            }
            windowList.published.store(at + size_t(length), std::memory_order_release);
            return TRUE;
        },
        0);
    return 0;
}

} // namespace

namespace stuck_run {

void (*threadsListed)() = nullptr;
void (*windowListed)() = nullptr;

std::vector<std::pair<unsigned long, std::string>> moduleSymbols(const void* image, const std::wstring& path) {
    return testing::moduleSymbols(static_cast<const BYTE*>(image), path);
}

} // namespace stuck_run

void noteMainThread() { mainThread = GetCurrentThreadId(); }

void endStuckRun(const char* why) {
    // A second caller (the driver and a watchdog may give up at once) waits
    // for the first one to end the process.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        Sleep(kFlushBoundMs + kWindowsBoundMs + kReportBoundMs + 30000);
        TerminateProcess(GetCurrentProcess(), kStuckRunCode);
    }
    // What the run wrote so far comes out first, unless a thread holds the
    // lock of one of the streams: the flush waits for it on a thread of its
    // own, which is left waiting after the bound. Its handle stays open, so
    // that its id names no other thread while the report runs.
    HANDLE flushStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD flusherId = 0;
    HANDLE flusher = flushStarted ? CreateThread(nullptr, 0, flushStreams, flushStarted, 0, &flusherId) : nullptr;
    const DWORD flushError = flusher ? 0 : GetLastError();
    const bool flushed = flusher && WaitForSingleObject(flusher, kFlushBoundMs) == WAIT_OBJECT_0;

    say("ended: %s; the windows of the process:", why);
    // Listed on a thread of its own within a bound, like the flush.
    windowList.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE lister = windowList.started ? CreateThread(nullptr, 0, listWindows, nullptr, 0, nullptr) : nullptr;
    const DWORD listerError = lister ? 0 : GetLastError();
    const bool listed = lister && WaitForSingleObject(lister, kWindowsBoundMs) == WAIT_OBJECT_0;
    const size_t listedBytes = windowList.published.load(std::memory_order_acquire);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), windowList.text, DWORD(listedBytes), &written, nullptr);
    if (!lister)
        say("  (not listed: the thread to list them could not start, error %lu)", listerError);
    else if (!listed && WaitForSingleObject(windowList.started, 0) != WAIT_OBJECT_0)
        say("  (not listed: no new thread could run within %lu s)", kWindowsBoundMs / 1000);
    else if (!listed)
        say("  (the list did not end within %lu s: the window system did not answer)", kWindowsBoundMs / 1000);
    else if (windowList.cut)
        say("  (more windows than the list holds)");
    if (!flusher)
        say("stdout and stderr were not flushed: the thread to flush them could not start (error %lu)", flushError);
    else if (!flushed && WaitForSingleObject(flushStarted, 0) != WAIT_OBJECT_0)
        say("stdout and stderr were not flushed: no new thread could run within %lu s (under Wine: a thread holds "
            "the loader lock)",
            kFlushBoundMs / 1000);
    else if (!flushed)
        say("stdout and stderr were not flushed within %lu s: a thread holds the lock of one of them (what the run "
            "wrote into their buffers is lost)",
            kFlushBoundMs / 1000);

    // The thread report.
    ReportStart start{GetCurrentThreadId(), flusherId, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    AddVectoredExceptionHandler(1, onFault);
    DWORD id = 0;
    HANDLE reporter = start.started ? CreateThread(nullptr, 0, report, &start, CREATE_SUSPENDED, &id) : nullptr;
    DWORD finished = WAIT_FAILED;
    if (reporter) {
        reportThread = id;
        ResumeThread(reporter);
        finished = WaitForSingleObject(reporter, kReportBoundMs);
    }
    if (!reporter) {
        say("the thread report could not start (error %lu)", GetLastError());
    } else if (finished != WAIT_OBJECT_0) {
        if (WaitForSingleObject(start.started, 0) != WAIT_OBJECT_0)
            say("the thread report did not start within %lu s: no new thread could run (under Wine: a thread "
                "holds the loader lock)",
                kReportBoundMs / 1000);
        else
            say("the thread report did not end within %lu s", kReportBoundMs / 1000);
    } else if (faultCode) {
        say("the thread report stopped at the fault 0x%08lx at 0x%llx", DWORD(faultCode),
            static_cast<unsigned long long>(faultAddress));
    }
    // Not an orderly end: the modules' detach and the C runtime's end take
    // locks that a stuck thread, or one that the end kills, may hold.
    // (TerminateProcess of this process does not return; ExitProcess after
    // it is never reached.)
    TerminateProcess(GetCurrentProcess(), kStuckRunCode);
    ExitProcess(kStuckRunCode);
}

} // namespace helioscribe::testing
