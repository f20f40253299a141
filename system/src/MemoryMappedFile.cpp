/*
 * Maps files into memory. MemoryMappedFile opens or creates a file and holds a mapping over its
 * whole length; MemoryMappedView maps a stretch of it at any byte offset. A view keeps its own
 * duplicate of the mapping handle, so it stays usable after the file object is closed. Opening and
 * mapping report failure by throwing IoException with the system's error code, while flush returns
 * false.
 */
#include "helioscribe/system/MemoryMappedFile.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "helioscribe/system/Exceptions.h"

namespace helioscribe::system {

namespace {

// The three values of a mode must fit together: the file access must permit the page protection,
// and that the view.
struct ModeAccess {
    DWORD file;
    DWORD protection;
    DWORD view;
};

bool validMode(int32_t mode) { return mode >= 0 && mode <= 2; }

ModeAccess accessOf(int32_t mode) {
    switch (mode) {
    case mappingReadOnly: return {GENERIC_READ, PAGE_READONLY, FILE_MAP_READ};
    case mappingReadWrite: return {GENERIC_READ | GENERIC_WRITE, PAGE_READWRITE, FILE_MAP_WRITE};
    // Copy on write: changes made through the view stay private to the process and never reach the
    // file.
    default: return {GENERIC_READ | GENERIC_WRITE, PAGE_WRITECOPY, FILE_MAP_COPY};
    }
}

std::wstring widePath(const char* name) {
    std::string path(name);
    for (char& c : path)
        if (c == '/') c = '\\';
    // A length of -1 counts the terminating null too, so "ab" gives 3 units; the last resize drops
    // it.
    int units = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (units <= 0) throw IoException(GetLastError());
    std::wstring wide;
    try {
        wide.resize(static_cast<size_t>(units));
    } catch (const std::bad_alloc&) {
        throw IoException(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), units) <= 0)
        throw IoException(GetLastError());
    wide.resize(static_cast<size_t>(units - 1));
    return wide;
}

} // namespace

MemoryMappedFile::MemoryMappedFile()
    : mode(0), fileHandle(INVALID_HANDLE_VALUE), mappingHandle(nullptr) {}

// The delegated constructor has finished before open runs, so if open throws, the destructor still
// runs and must find the handles in their empty state.
MemoryMappedFile::MemoryMappedFile(const char* name, int32_t mode) : MemoryMappedFile() {
    open(name, mode, false, 0);
}

MemoryMappedFile::MemoryMappedFile(const char* name, int32_t mode, uint64_t size, CreateNew)
    : MemoryMappedFile() {
    open(name, mode, true, size);
}

void MemoryMappedFile::open(const char* fileName, int32_t fileMode, bool createNew, uint64_t size) {
    if (!validMode(fileMode) || !fileName || !*fileName) throw IoException(ERROR_INVALID_PARAMETER);
    name = fileName;
    mode = fileMode;
    std::wstring path = widePath(fileName);
    ModeAccess access = accessOf(fileMode);
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    // Share mode 0: while this handle is open, any other open of the file for reading or writing
    // fails, even from this process.
    HANDLE file = CreateFileW(path.c_str(), access.file, 0, &security,
                              createNew ? CREATE_NEW : OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw IoException(GetLastError());
    // The code is an argument so that it is read before CloseHandle can change it. The file is
    // closed before it is deleted, since its share mode would refuse the deletion. A file that
    // existed before is left alone.
    auto fail = [&](DWORD code) {
        CloseHandle(file);
        if (createNew) DeleteFileW(path.c_str());
        throw IoException(code);
    };
    if (createNew) {
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        if (size > static_cast<uint64_t>(INT64_MAX)) fail(ERROR_INVALID_PARAMETER);
        // The length must be set before mapping, because Windows refuses to map an empty file. A
        // new file of size 0 therefore fails below and is deleted again.
        if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
            fail(GetLastError());
    }
    // A maximum size of 0, 0 takes the file's current length.
    HANDLE mapping = CreateFileMappingA(file, reinterpret_cast<LPSECURITY_ATTRIBUTES>(&security),
                                        access.protection, 0, 0, nullptr);
    if (!mapping) fail(GetLastError());
    // Stored once both handles exist, so a failed open leaves nothing for close to release twice.
    fileHandle = file;
    mappingHandle = mapping;
}

void MemoryMappedFile::close() {
    if (mappingHandle) CloseHandle(mappingHandle);
    if (fileHandle != INVALID_HANDLE_VALUE) CloseHandle(fileHandle);
    mappingHandle = nullptr;
    fileHandle = INVALID_HANDLE_VALUE;
}

MemoryMappedFile::~MemoryMappedFile() { close(); }

MemoryMappedView::MemoryMappedView()
    : mode(0), offset(0), delta(0), size(0), data(nullptr), mappingHandle(nullptr) {}

MemoryMappedView::~MemoryMappedView() { unmap(); }

void* MemoryMappedView::map(const MemoryMappedFile& file, int32_t viewMode, uint64_t viewOffset,
                            uint64_t viewSize) {
    // The earlier view goes first, so a map that throws leaves this object empty.
    unmap();
    if (!validMode(viewMode)) throw IoException(ERROR_INVALID_PARAMETER);
    // Size 0 means from the offset to the end of the file. An offset at or past the end is
    // refused, as the subtraction would wrap.
    if (viewSize == 0) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(file.getFileHandle(), &info)) throw IoException(GetLastError());
        uint64_t fileSize = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (viewOffset >= fileSize) throw IoException(ERROR_INVALID_PARAMETER);
        viewSize = fileSize - viewOffset;
    }
    // Windows maps only from multiples of the granularity. With 65536, offset 100000 gives delta
    // 34464 and start 65536, and data points 34464 bytes into the mapping.
    uint64_t viewDelta = viewOffset % allocationGranularity();
    // Wrapped, the sum would map a small view reported with the huge size.
    if (viewSize > SIZE_MAX - viewDelta) throw IoException(ERROR_INVALID_PARAMETER);
    uint64_t start = viewOffset - viewDelta;
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), file.getMappingHandle(), GetCurrentProcess(), &duplicate, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        throw IoException(GetLastError());
    void* base = MapViewOfFile(duplicate, accessOf(viewMode).view, static_cast<DWORD>(start >> 32),
                               static_cast<DWORD>(start), static_cast<SIZE_T>(viewDelta + viewSize));
    if (!base) {
        DWORD code = GetLastError();
        CloseHandle(duplicate);
        throw IoException(code);
    }
    mode = viewMode;
    offset = viewOffset;
    delta = viewDelta;
    size = viewSize;
    mappingHandle = duplicate;
    data = static_cast<char*>(base) + viewDelta;
    return data;
}

void MemoryMappedView::unmap() {
    if (mappingHandle) {
        // UnmapViewOfFile needs the address that MapViewOfFile returned, so delta is taken off
        // again.
        if (data) UnmapViewOfFile(static_cast<char*>(data) - delta);
        CloseHandle(mappingHandle);
    }
    mode = 0;
    offset = delta = size = 0;
    data = nullptr;
    mappingHandle = nullptr;
}

// Offsets count from the start of the view, and length 0 means up to its end: from 900 in a view
// of 1000 flushes 100 bytes. Testing from first keeps size - from from wrapping.
bool MemoryMappedView::flush(uint64_t from, uint64_t length) {
    if (!data || from >= size || length > size - from) return false;
    if (length == 0) length = size - from;
    return FlushViewOfFile(static_cast<char*>(data) + from, static_cast<SIZE_T>(length)) == TRUE;
}

uint64_t allocationGranularity() {
    static const uint64_t granularity = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<uint64_t>(info.dwAllocationGranularity);
    }();
    return granularity;
}

} // namespace helioscribe::system
