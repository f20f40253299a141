#pragma once
// Image metadata as TIFF-style directories: a directory holds entries keyed
// by tag number; an entry holds a TIFF field type (1 to 12) and a counted
// list of values of that type. A loaded or saved image carries the
// directories "image", "exif" and "gps".
//
// The objects live in the image-format plug-in behind counted handles and
// are reached through its tables "hssdk::ImageDirectory" and
// "hssdk::ImageDirectoryEntry". Every holder of a handle owns one reference:
// a client takes one when it is made (also right after create) or assigned
// and gives it back when destroyed, so clients copy by taking a reference.
// Handles returned by lookups (find, getEntryAt) are borrowed until a client
// is made from them.
//
// Failures: operations that build or change something throw
// ImageDirectoryException (with the texts listed at the members, or with the
// format error text); lookups answer a null handle or false instead.
// Threads: a directory or entry is used by one thread at a time.

#include "hssdk/Exceptions.h"
#include "hssdk/PlugIn.h"

#include <cstdint>
#include <string>

namespace hssdk {

// TIFF field types.
enum ImageDirectoryEntryType : uint32_t {
    entryByte = 1,
    entryAscii = 2,
    entryShort = 3,
    entryLong = 4,
    entryRational = 5,
    entrySByte = 6,
    entryUndefined = 7,
    entrySShort = 8,
    entrySLong = 9,
    entrySRational = 10,
    entryFloat = 11,
    entryDouble = 12,
};

// "hssdk::ImageDirectory", in slot order.
struct ImageDirectoryServices {
    // Non-zero once the entry is in the directory (it replaces an entry of
    // the same tag); the directory takes its own reference to the entry.
    int32_t (*add)(void* directory, void* entry);
    // Non-zero when an entry with the tag was removed.
    int32_t (*remove)(void* directory, uint32_t tag);
    uint64_t (*getCount)(void* directory);
    // Borrowed entry at the index (ascending tag order), or null.
    void* (*getEntryAt)(void* directory, uint64_t index);
    // Borrowed entry with the tag, or null.
    void* (*find)(void* directory, uint32_t tag);
    int32_t (*contains)(void* directory, uint32_t tag);
    // A new empty directory that nobody references yet.
    void* (*create)();
    void* (*addRef)(void* directory);
    void (*release)(void* directory);
};

// "hssdk::ImageDirectoryEntry", in slot order. Every entry answering int32_t
// returns non-zero on success; a failing entry leaves the format error text.
struct ImageDirectoryEntryServices {
    uint32_t (*getTag)(void* entry);
    uint32_t (*getType)(void* entry);
    uint64_t (*getCount)(void* entry);
    int32_t (*clear)(void* entry);
    // Resizes the value list; new values are zero or empty texts.
    int32_t (*setCount)(void* entry, uint64_t count);
    int32_t (*append)(void* entry, int32_t value);
    int32_t (*appendDouble)(void* entry, double value);
    int32_t (*appendString)(void* entry, const char* text);
    // Copies the value out in the entry's own type (see setValue); for ASCII
    // the pointer receives a const char* owned by the entry.
    int32_t (*getValue)(void* entry, uint64_t index, void* value);
    // Stores the value read from the pointer in the entry's own type: 1, 2,
    // 4 bytes for the 8-, 16-, 32-bit integer types, a float, a double, two
    // 32-bit integers (numerator, denominator) for the rationals, and the
    // pointer itself as the text for ASCII.
    int32_t (*setValue)(void* entry, uint64_t index, const void* value);
    int32_t (*setInt)(void* entry, uint64_t index, int32_t value);
    int32_t (*setString)(void* entry, uint64_t index, const char* text);
    int32_t (*setDouble)(void* entry, uint64_t index, double value);
    // The text of an ASCII value, owned by the entry; null on failure.
    const char* (*getString)(void* entry, uint64_t index);
    int32_t (*getInt)(void* entry, uint64_t index);
    double (*getDouble)(void* entry, uint64_t index);
    // A new entry with count zero values that nobody references yet; the
    // first argument is reserved and null.
    void* (*create)(void* reserved, uint32_t tag, uint32_t type, uint64_t count);
    void* (*addRef)(void* entry);
    void (*release)(void* entry);
};

// Bound by bindFormatServices; null while the tables are not registered.
extern const ImageDirectoryServices* imageDirectoryServices;
extern const ImageDirectoryEntryServices* imageDirectoryEntryServices;

class ImageDirectoryEntry : public Object {
public:
    // A new entry of count values; throws "can't create directory entry"
    // when the plug-in cannot make it.
    ImageDirectoryEntry(uint32_t tag, uint32_t type, uint64_t count);
    // Takes a reference to the handle (null gives a null client).
    explicit ImageDirectoryEntry(void* entryHandle);
    ImageDirectoryEntry(const ImageDirectoryEntry& other);
    ImageDirectoryEntry& operator=(const ImageDirectoryEntry& other);
    ~ImageDirectoryEntry() override;

    uint32_t getTag() const;
    uint32_t getType() const;
    uint64_t getCount() const;
    // The getters do not check the index; a failure reads as 0.
    int32_t getInt(uint64_t index) const;
    double getDouble(uint64_t index) const;
    // Throws with the format error text when the value is not a text.
    std::string getString(uint64_t index) const;

    // The setters throw ImageDirectoryException with the format error text
    // when the plug-in refuses (index out of range, a type mismatch).
    void clear();
    void append(int32_t value);
    void setInt(uint64_t index, int32_t value);
    void setDouble(uint64_t index, double value);
    void setString(uint64_t index, const char* text);
    static void setValue(void* entryHandle, uint64_t index, const void* value);
};

class ImageDirectory : public Object {
public:
    // A new empty directory; a null client when the table is not bound.
    // Throws with the format error text when the plug-in cannot make one.
    ImageDirectory();
    // Takes a reference to the handle (null gives a null client).
    explicit ImageDirectory(void* directoryHandle);
    ImageDirectory(const ImageDirectory& other);
    ImageDirectory& operator=(const ImageDirectory& other);
    ~ImageDirectory() override;

    // Puts the entry into the directory, replacing one of the same tag; an
    // entry with a null handle is ignored. Throws "can't add directory entry".
    void add(const ImageDirectoryEntry& entry);
    // Builds an entry of count values from the variadic arguments and adds
    // it: int for the integer types (narrowed to the type's width), double
    // for RATIONAL, SRATIONAL, FLOAT and DOUBLE, const char* for ASCII.
    // Throws "can't create directory entry", "unsupported directory entry
    // type" (at the first value of a type outside 1 to 12) or "can't add
    // directory entry"; the directory is unchanged unless the add succeeded.
    void addEntry(uint32_t tag, uint32_t type, uint64_t count, ...);

    // True when an entry with the tag was removed.
    bool remove(uint32_t tag);
    uint64_t getCount() const;
    bool contains(uint32_t tag) const;
    // The entry (a null client when there is none).
    ImageDirectoryEntry find(uint32_t tag) const;
    ImageDirectoryEntry getEntryAt(uint64_t index) const;
};

// The directory's entry of the tag, with a reference of its own. A missing
// Orientation (274) reads as a new entry holding 1 (the directory is not
// changed); any other missing tag throws ImageIoException "Mandatory
// directory entry missing!\n".
ImageDirectoryEntry requireDirectoryEntry(const ImageDirectory& directory, uint32_t tag);
// Value 0 of requireDirectoryEntry; ImageIoException "directory entry has no
// values" when the entry is empty.
int32_t requireDirectoryValue(const ImageDirectory& directory, uint32_t tag);

// The samples of the rows a line-based format delivers for the image its
// "image" directory describes, as the load action takes them: LogL and
// LogLuv (262 = 32844, 32845) as one or three 32-bit floats, a palette
// (262 = 3) as 16-bit RGB followed by its extra samples widened to 16 bits,
// floats of 16, 24 or 64 bits as 32-bit floats, every other image as its
// 258 and 339 say.
struct DeliveredSamples {
    uint64_t channels = 0;
    int32_t bitsPerSample = 0;  // of the first channel
    int32_t sampleFormat = 1;   // of the first channel: 3 float, others integer
    int32_t photometric = 0;    // of the rows: 2 for LogLuv and palettes, 1 for LogL
    bool mixed = false;         // channels of different bits or formats
};
// ImageIoException as requireDirectoryEntry for a missing 258, 262 or 339,
// "directory entry has no values" when 258 is empty or 339 shorter.
DeliveredSamples deliveredSamples(const ImageDirectory& image);

} // namespace hssdk
