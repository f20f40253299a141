#pragma once
// Files mapped into memory. MemoryMappedFile owns an open file, opened
// without sharing, and one mapping object over all of it; MemoryMappedView
// maps any byte range of such a file, hiding the allocation-granularity
// alignment MapViewOfFile demands. A view keeps its own duplicate of the
// mapping handle, so it stays valid after its file object is gone.
//
// Every failure is an IoException with the Win32 error code (87 for a bad
// mode or name). An object whose constructor or map threw holds no handles.
// Each object belongs to one thread at a time; views of one file may be
// mapped and unmapped on different threads.

#include <cstdint>
#include <string>

namespace helioscribe::system {

// Access modes of both classes.
enum MappingMode : int32_t {
    mappingReadOnly = 0,
    mappingReadWrite = 1,
    mappingCopyOnWrite = 2,
};

class MemoryMappedFile {
public:
    MemoryMappedFile();
    // Opens an existing file and maps all of it.
    MemoryMappedFile(const char* name, int32_t mode);
    // Creates the file, failing with ERROR_FILE_EXISTS (80) when the name is
    // taken, gives it `size` bytes (64-bit) and maps it through the handle
    // that created it, so no other opener can truncate or share it between
    // creation and mapping. A file this constructor created is deleted again
    // when a later step fails.
    struct CreateNew {};
    MemoryMappedFile(const char* name, int32_t mode, uint64_t size, CreateNew);
    ~MemoryMappedFile();

    // Closes both handles now; the object is then empty.
    void close();

    const std::string& getName() const { return name; }
    int32_t getMode() const { return mode; }
    void* getFileHandle() const { return fileHandle; }
    void* getMappingHandle() const { return mappingHandle; }

    MemoryMappedFile(const MemoryMappedFile&) = delete;
    MemoryMappedFile& operator=(const MemoryMappedFile&) = delete;

private:
    void open(const char* name, int32_t mode, bool createNew, uint64_t size);

    std::string name;
    int32_t mode;
    void* fileHandle;     // INVALID_HANDLE_VALUE while no file is open
    void* mappingHandle;  // null while there is no mapping
};

class MemoryMappedView {
public:
    MemoryMappedView();
    ~MemoryMappedView();

    // Maps `size` bytes from `offset` (0 = to the end of the file) and
    // returns the byte at `offset`. An earlier mapping is released first.
    void* map(const MemoryMappedFile& file, int32_t mode, uint64_t offset, uint64_t size);
    void unmap();
    // Writes [offset, offset + length) of the view back (length 0: to the
    // end); false for a range outside the view or a failed flush.
    bool flush(uint64_t offset, uint64_t length);

    void* getData() const { return data; }
    uint64_t getSize() const { return size; }
    uint64_t getOffset() const { return offset; }
    uint64_t getDelta() const { return delta; }

    MemoryMappedView(const MemoryMappedView&) = delete;
    MemoryMappedView& operator=(const MemoryMappedView&) = delete;

private:
    int32_t mode;
    uint64_t offset;
    uint64_t delta;
    uint64_t size;
    void* data;
    void* mappingHandle;
};

// dwAllocationGranularity of GetSystemInfo.
uint64_t allocationGranularity();

} // namespace helioscribe::system
