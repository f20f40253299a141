#pragma once
// TIFF image file directories: the walker that reads a TIFF header and its
// directories from any byte source, and the encoder that lays directories
// out for writing. The TIFF codec reads its images through it; a JPEG
// reader hands it the TIFF block of an APP1 "Exif" segment (as a
// MemorySource over the block, whose offsets count from the block's start)
// and takes the image, EXIF and GPS fields from readMetadata.
//
// Field values are kept in host byte order at their type's width (rationals
// as two 32-bit words, numerator first), ASCII values as their texts split
// at the NULs. Fields of types outside TIFF 6.0's 1 to 12 are skipped (the
// IFD type 13 is read as LONG). Every count and offset read from the source
// is checked against the source's size before anything is allocated for it.

#include "byte_io.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hsimageio::codec {

enum FieldType : uint16_t {
    typeByte = 1,
    typeAscii = 2,
    typeShort = 3,
    typeLong = 4,
    typeRational = 5,
    typeSByte = 6,
    typeUndefined = 7,
    typeSShort = 8,
    typeSLong = 9,
    typeSRational = 10,
    typeFloat = 11,
    typeDouble = 12,
};

// Bytes of one value of the type; 0 for types outside 1 to 12.
unsigned fieldTypeSize(uint16_t type);

enum class ByteOrder { little, big };

constexpr uint16_t tagExifIfd = 34665;
constexpr uint16_t tagGpsIfd = 34853;
constexpr uint16_t tagInteroperabilityIfd = 40965;

struct Field {
    uint16_t tag = 0;
    uint16_t type = 0;
    std::vector<uint8_t> values;     // every type but ASCII
    std::vector<std::string> texts;  // ASCII

    uint64_t count() const;
    bool isInteger() const;
    // Value index of an integer type; CodecError for other types or a
    // missing value.
    int64_t integer(uint64_t index) const;
    double real(uint64_t index) const;  // integers, rationals, floats

    static Field integers(uint16_t tag, uint16_t type, const std::vector<int64_t>& values);
    static Field ascii(uint16_t tag, const std::string& text);
};

// Fields in ascending tag order.
using FieldList = std::vector<Field>;

const Field* findField(const FieldList& fields, uint16_t tag);
// Adds the field, replacing one of the same tag, keeping the tag order.
void putField(FieldList& fields, Field field);
void removeField(FieldList& fields, uint16_t tag);

// A TIFF header and the directories it leads to.
class TiffStructure {
public:
    // Reads the 8-byte header; a BigTIFF header is refused with a clear text.
    explicit TiffStructure(ByteSource& source);

    ByteOrder order() const { return order_; }
    uint64_t firstIfd() const { return firstIfd_; }
    ByteSource& source() { return source_; }

    // The fields of the directory at offset, and the offset of the next one.
    FieldList readIfd(uint64_t offset, uint64_t* next = nullptr, const char* what = "image directory");

    uint16_t u16(const uint8_t* bytes) const;
    uint32_t u32(const uint8_t* bytes) const;

private:
    ByteSource& source_;
    ByteOrder order_ = ByteOrder::little;
    uint64_t firstIfd_ = 0;
};

struct Metadata {
    FieldList image;
    FieldList exif;
    FieldList gps;
    bool hasExif = false;
    bool hasGps = false;
};

// The first directory and the EXIF and GPS directories it points to. The
// pointer fields themselves, and the EXIF directory's interoperability
// pointer (its offsets would not survive a rewrite), are left out.
Metadata readMetadata(TiffStructure& structure);

// Bytes a directory of these fields takes when encoded (entries, next
// pointer and the values that do not fit an entry), a multiple of 2.
uint64_t encodedIfdSize(const FieldList& fields);
// The directory laid out to be written at offset (an even number), with
// next as the offset of the next directory (0: none).
std::vector<uint8_t> encodeIfd(const FieldList& fields, ByteOrder order, uint64_t offset, uint32_t next);

void putU16(uint8_t* at, uint16_t value, ByteOrder order);
void putU32(uint8_t* at, uint32_t value, ByteOrder order);
constexpr ByteOrder hostOrder() { return ByteOrder::little; }

} // namespace hsimageio::codec
