#pragma once
// Where the codecs read their bytes from and write them to: a file of the
// plug-in, a block of memory (tests, fuzzing, an APP1 segment of a JPEG
// file). Readers ask for byte ranges by offset and check every range
// against size() first, so a source never has to deal with a range past its
// end; a sink is written at offsets and may be written out of order.
//
// Threads: one source or sink is used by one thread at a time.

#include "codec_error.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hsimageio::codec {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly length bytes at offset; the range lies inside size().
    virtual void read(uint64_t offset, void* data, size_t length) = 0;

    // The range checked against the size first: CodecError naming what was
    // read when it does not fit.
    void readChecked(uint64_t offset, void* data, uint64_t length, const char* what) {
        if (offset > size() || length > size() - offset)
            throw CodecError(std::string(what) + " lies outside the file");
        if (length) read(offset, data, size_t(length));
    }
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(uint64_t offset, const void* data, size_t length) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, size_t length) : data_(static_cast<const uint8_t*>(data)), length_(length) {}
    uint64_t size() const override { return length_; }
    void read(uint64_t offset, void* data, size_t length) override { std::memcpy(data, data_ + offset, length); }

private:
    const uint8_t* data_;
    size_t length_;
};

class MemorySink : public ByteSink {
public:
    void write(uint64_t offset, const void* data, size_t length) override {
        if (offset + length > bytes.size()) bytes.resize(size_t(offset + length));
        if (length) std::memcpy(bytes.data() + offset, data, length);
    }
    std::vector<uint8_t> bytes;
};

} // namespace hsimageio::codec
