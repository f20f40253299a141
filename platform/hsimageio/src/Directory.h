#pragma once
// The plug-in's image directories and their entries, the objects behind the
// "hssdk::ImageDirectory" and "hssdk::ImageDirectoryEntry" handles. Formats
// use these classes directly when they read or write a file's metadata.
//
// Ownership: both live in counted handles (newDirectoryHandle,
// newEntryHandle); a directory holds one reference to each of its entries,
// and gives them back when it is destroyed.
//
// Values: an entry keeps its values in one of four forms chosen by its TIFF
// field type: integers (BYTE, SHORT, LONG, SBYTE, UNDEFINED, SSHORT, SLONG,
// kept at the type's width, so storing 70000 in a SHORT keeps 4464),
// rationals (RATIONAL, SRATIONAL as numerator and denominator), reals
// (FLOAT, narrowed to float precision, and DOUBLE) and texts (ASCII). An
// entry of any other type keeps only its tag, type and count. Every failing
// operation throws FormatFailure.
//
// Threads: one directory or entry is used by one thread at a time.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hsimageio {

// Tags of the "image" directory every format fills after a read.
constexpr uint32_t tagWidth = 256;
constexpr uint32_t tagHeight = 257;
constexpr uint32_t tagBitsPerSample = 258;
constexpr uint32_t tagPhotometric = 262;
constexpr uint32_t tagSamplesPerPixel = 277;
constexpr uint32_t tagSampleFormat = 339;

class DirectoryEntry {
public:
    DirectoryEntry(uint32_t tag, uint32_t type, uint64_t count);

    uint32_t tag() const { return tag_; }
    uint32_t type() const { return type_; }
    uint64_t count() const;

    // Resizes the value list; new values are 0 (0/1 for rationals) or "".
    void setCount(uint64_t count);

    void setInteger(uint64_t index, int64_t value);
    void setReal(uint64_t index, double value);
    void setText(uint64_t index, const char* text);
    // Reads the value from memory in the entry's own layout (see the
    // ImageDirectoryEntryServices::setValue comment); getValue writes it.
    void setValue(uint64_t index, const void* value);
    void getValue(uint64_t index, void* value) const;

    // Integer and real values convert into each other; an integer read of a
    // real or rational truncates toward zero and must fit 32 bits.
    int32_t getInteger(uint64_t index) const;
    double getReal(uint64_t index) const;
    const std::string& getText(uint64_t index) const;

private:
    struct Rational {
        int64_t numerator;
        int64_t denominator;
    };
    enum class Form { integers, rationals, reals, texts, opaque };

    void checkIndex(uint64_t index) const;
    [[noreturn]] void wrongForm(const char* operation) const;
    int64_t narrowed(int64_t value) const;
    Rational rationalOf(double value) const;

    uint32_t tag_;
    uint32_t type_;
    Form form_;
    std::vector<int64_t> integers_;
    std::vector<Rational> rationals_;
    std::vector<double> reals_;
    std::vector<std::string> texts_;
    uint64_t opaqueCount_ = 0;
};

class Directory {
public:
    Directory() = default;
    // Gives back the references to the entries.
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // Takes a reference to the entry handle and keeps it under the entry's
    // tag, giving back the reference to an entry held there before.
    void add(void* entryHandle);
    // False when no entry has the tag.
    bool remove(uint32_t tag);
    uint64_t count() const { return entries_.size(); }
    // Borrowed handles, null when absent; entries run in ascending tag order.
    void* find(uint32_t tag) const;
    void* at(uint64_t index) const;

private:
    std::map<uint32_t, void*> entries_;
};

// New handles with count 0.
void* newEntryHandle(uint32_t tag, uint32_t type, uint64_t count);
void* newDirectoryHandle();

DirectoryEntry& entryOf(void* handle);
Directory& directoryOf(void* handle);

} // namespace hsimageio
