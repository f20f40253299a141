/*
 * Sends printf-style messages to a separate viewer program through a handle duplicated from it.
 * The first enabled trace call connects, starting the viewer if none has announced itself, and
 * later calls reuse the handle. A failure to connect, format or write clears enabled, so tracing
 * stays off until setTraceEnabled turns it on again. The state is shared by the whole process and
 * has no lock.
 */
#include "tyx/Trace.h"

#include "Crt.h"
#include "tyx/MessageBox.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace tyx {

namespace {

int enabled = 0;
bool connected = false;

// This process's duplicate of the viewer's handle; closed at process exit.
struct ViewerHandle {
    // Holds INVALID_HANDLE_VALUE after a failed connect, so the destructor tests for that as well
    // as null.
    HANDLE handle = nullptr;
    ~ViewerHandle() {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
} viewer;

struct Announcement {
    // A handle value in the viewer's own process, meaningless here until duplicated. Its fixed 64
    // bits keep the layout independent of the pointer size.
    uint64_t handle;
    DWORD processId;
};

HANDLE connect() {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"_tyx_trace_");
    if (!mapping) return INVALID_HANDLE_VALUE;
    // Stays invalid if any later step fails, while the mapping, view and process handle are still
    // released.
    HANDLE duplicate = INVALID_HANDLE_VALUE;
    if (void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) {
        Announcement announcement;
        std::memcpy(&announcement, view, sizeof(announcement));
        if (HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, announcement.processId)) {
            HANDLE copy = nullptr;
            if (DuplicateHandle(process, reinterpret_cast<HANDLE>(uintptr_t(announcement.handle)),
                                GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
                duplicate = copy;
            CloseHandle(process);
        }
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return duplicate;
}

// Starts tyxTrace.exe from the program's own folder (never along the search
// path) and waits until it is ready for input.
bool startViewer() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return false;
        // A truncated path returns the full buffer size, so only a smaller length is a complete
        // path. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash + 1);
    path += L"tyxTrace.exe";
    // CreateProcessW may write to the command line, so it needs a modifiable string. The quotes
    // keep a path with spaces as one argument.
    std::wstring commandLine = L"\"" + path + L"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &process))
        return false;
    WaitForInputIdle(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void reportFailure(const wchar_t* text) {
    // Cleared before the box opens, because the box dispatches messages and a trace call made from
    // one of them would otherwise fail and open another.
    enabled = 0;
    showMessageBox(nullptr, text ? text : L"", L"tyxTrace", MB_OK);
}

// The system allocates the message text with LocalAlloc, so it must be released with LocalFree and
// not delete[].
int32_t freeLocal(void* text) {
    LocalFree(text);
    return 0;
}

} // namespace

void setTraceEnabled(int value) { enabled = value; }

CountedRef<wchar_t> systemErrorMessage(DWORD errorCode) {
    wchar_t* text = nullptr;
    // There are no arguments for inserts such as %1: they stay as written.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    return CountedRef<wchar_t>(text, freeLocal);
}

void trace(const char* format, ...) {
    if (!enabled || !format) return;
    if (!connected) {
        viewer.handle = connect();
        if (viewer.handle == INVALID_HANDLE_VALUE) {
            // After starting the viewer there is one more attempt to connect; if that fails too,
            // connected stays false and a later re-enabling begins from here.
            if (!startViewer() || (viewer.handle = connect()) == INVALID_HANDLE_VALUE) {
                enabled = 0;
                return;
            }
        }
        connected = true;
    }

    char text[kTraceLimit];
    va_list arguments;
    va_start(arguments, format);
    int length = crt::vformat(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (length < 0) {
        reportFailure(L"Message too long!");
        return;
    }
    DWORD written = 0;
    if (!WriteFile(viewer.handle, text, DWORD(length), &written, nullptr)) {
        // The error code is read straight after the failed write, before another system call can
        // replace it.
        CountedRef<wchar_t> message = systemErrorMessage(GetLastError());
        reportFailure(message.get());
    }
}

} // namespace tyx
