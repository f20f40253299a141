/*
 * Converts between the bytes of a TIFF directory and a tag-sorted list of fields whose values sit
 * in host order. On the way in, the TiffStructure constructor settles the byte order that u16, u32
 * and readIfd depend on, and readMetadata then follows the pointer fields of the first directory.
 * On the way out, encodedIfdSize tells a caller how much room a directory takes, so offsets can be
 * fixed before encodeIfd produces the bytes; both rely on outOfLine for the same padding. The host
 * is taken to be little-endian, so values are reversed only for big-endian files.
 */
#include "ifd.h"

#include <algorithm>
#include <cstring>

namespace hsimageio::codec {

unsigned fieldTypeSize(uint16_t type) {
    switch (type) {
    case typeByte:
    case typeAscii:
    case typeSByte:
    case typeUndefined: return 1;
    case typeShort:
    case typeSShort: return 2;
    case typeLong:
    case typeSLong:
    case typeFloat: return 4;
    case typeRational:
    case typeSRational:
    case typeDouble: return 8;
    default: return 0;
    }
}

// For ASCII this is the number of texts, not the byte count that TIFF stores; fileCount gives that
// one. For other types the division drops a trailing partial value: 7 bytes of SHORT give 3.
uint64_t Field::count() const {
    if (type == typeAscii) return texts.size();
    const unsigned size = fieldTypeSize(type);
    return size ? values.size() / size : 0;
}

bool Field::isInteger() const {
    switch (type) {
    case typeByte:
    case typeShort:
    case typeLong:
    case typeSByte:
    case typeUndefined:
    case typeSShort:
    case typeSLong: return true;
    default: return false;
    }
}

int64_t Field::integer(uint64_t index) const {
    if (!isInteger()) throw CodecError("tag " + std::to_string(tag) + " does not hold integers");
    if (index >= count()) throw CodecError("tag " + std::to_string(tag) + " has no value " + std::to_string(index));
    // The byte vector promises no alignment for wider types, hence the memcpy into a local in the
    // multi-byte cases below.
    const uint8_t* at = values.data() + index * fieldTypeSize(type);
    switch (type) {
    case typeByte:
    case typeUndefined: return *at;
    case typeSByte: return int8_t(*at);
    case typeShort: {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
    case typeSShort: {
        int16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
    case typeLong: {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    default: {
        int32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    }
}

double Field::real(uint64_t index) const {
    if (isInteger()) return double(integer(index));
    if (index >= count()) throw CodecError("tag " + std::to_string(tag) + " has no value " + std::to_string(index));
    const uint8_t* at = values.data() + index * fieldTypeSize(type);
    switch (type) {
    case typeRational: {
        uint32_t v[2];
        std::memcpy(v, at, 8);
        // A zero denominator gives 0.0 instead of an infinity or NaN.
        return v[1] ? double(v[0]) / v[1] : 0.0;
    }
    case typeSRational: {
        int32_t v[2];
        std::memcpy(v, at, 8);
        return v[1] ? double(v[0]) / v[1] : 0.0;
    }
    case typeFloat: {
        float v;
        std::memcpy(&v, at, 4);
        return v;
    }
    case typeDouble: {
        double v;
        std::memcpy(&v, at, 8);
        return v;
    }
    // ASCII ends up here when it has a text at index; an unknown type has a count() of 0 and has
    // thrown above.
    default: throw CodecError("tag " + std::to_string(tag) + " does not hold numbers");
    }
}

// Keeps the low bytes of each value, so 65537 as SHORT is stored as 1 and -2 as SSHORT as the
// bytes FE FF. The type must be at most 4 bytes wide, because the copy is made from a 32-bit word.
Field Field::integers(uint16_t tag, uint16_t type, const std::vector<int64_t>& values) {
    Field field;
    field.tag = tag;
    field.type = type;
    const unsigned size = fieldTypeSize(type);
    field.values.resize(values.size() * size);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t word = uint32_t(values[i]);
        std::memcpy(field.values.data() + i * size, &word, size);  // little-endian host: low bytes first
    }
    return field;
}

Field Field::ascii(uint16_t tag, const std::string& text) {
    Field field;
    field.tag = tag;
    field.type = typeAscii;
    field.texts.push_back(text);
    return field;
}

// A binary search, so the list must be in ascending tag order. The pointer leads into the list and
// should not be kept across a putField or removeField on it.
const Field* findField(const FieldList& fields, uint16_t tag) {
    auto at = std::lower_bound(fields.begin(), fields.end(), tag,
                               [](const Field& field, uint16_t t) { return field.tag < t; });
    return at != fields.end() && at->tag == tag ? &*at : nullptr;
}

void putField(FieldList& fields, Field field) {
    // The first field whose tag is not below the new one is both where a duplicate would be and
    // where to insert: with tags 256 and 258 present, 257 goes before 258.
    auto at = std::lower_bound(fields.begin(), fields.end(), field.tag,
                               [](const Field& f, uint16_t t) { return f.tag < t; });
    if (at != fields.end() && at->tag == field.tag)
        *at = std::move(field);
    else
        fields.insert(at, std::move(field));
}

// Does not rely on the tag order, and remove_if keeps the order of the remaining fields, so
// findField still works afterwards. An absent tag changes nothing.
void removeField(FieldList& fields, uint16_t tag) {
    fields.erase(std::remove_if(fields.begin(), fields.end(), [tag](const Field& f) { return f.tag == tag; }),
                 fields.end());
}

void putU16(uint8_t* at, uint16_t value, ByteOrder order) {
    if (order == ByteOrder::big) {
        at[0] = uint8_t(value >> 8);
        at[1] = uint8_t(value);
    } else {
        at[0] = uint8_t(value);
        at[1] = uint8_t(value >> 8);
    }
}

void putU32(uint8_t* at, uint32_t value, ByteOrder order) {
    // Byte i, counted from the lowest, goes to place i or to its mirror 3 - i: 0x12345678 in big
    // order puts 0x78 in at[3].
    for (int i = 0; i < 4; ++i) at[order == ByteOrder::big ? 3 - i : i] = uint8_t(value >> (8 * i));
}

// --- Reading ------------------------------------------------------------------------

TiffStructure::TiffStructure(ByteSource& source) : source_(source) {
    uint8_t header[8];
    if (source.size() < 8) throw CodecError("not a TIFF file: too short for a header");
    source.read(0, header, 8);
    if (header[0] == 'I' && header[1] == 'I')
        order_ = ByteOrder::little;
    else if (header[0] == 'M' && header[1] == 'M')
        order_ = ByteOrder::big;
    else
        throw CodecError("not a TIFF file: no byte order mark");
    // order_ has to be set by now, since u16 and u32 go by it: the bytes 00 2A are 42 in big order
    // but 10752 in little.
    const uint16_t magic = u16(header + 2);
    if (magic == 43) throw CodecError("BigTIFF files are not supported");
    if (magic != 42) throw CodecError("not a TIFF file: wrong magic number " + std::to_string(magic));
    firstIfd_ = u32(header + 4);
}

uint16_t TiffStructure::u16(const uint8_t* b) const {
    return order_ == ByteOrder::big ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[1] << 8 | b[0]);
}

uint32_t TiffStructure::u32(const uint8_t* b) const {
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would be
    // shifted by 24 into the sign bit.
    return order_ == ByteOrder::big ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                                    : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

// Reads the entry count, then all 12-byte entries and the next offset behind them in one go, and
// turns each entry into a field. A null next is allowed; otherwise it receives the stored offset,
// which is not followed here.
FieldList TiffStructure::readIfd(uint64_t offset, uint64_t* next, const char* what) {
    const std::string name = what;
    if (offset < 8) throw CodecError(name + " at offset " + std::to_string(offset) + " overlaps the header");
    uint8_t countBytes[2];
    source_.readChecked(offset, countBytes, 2, name.c_str());
    const uint64_t entries = u16(countBytes);
    // The count has 16 bits, so the table takes at most 65535 * 12 + 4 = 786424 bytes.
    std::vector<uint8_t> table(size_t(entries * 12 + 4));
    source_.readChecked(offset + 2, table.data(), table.size(), name.c_str());
    if (next) *next = u32(table.data() + entries * 12);

    FieldList fields;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* entry = table.data() + i * 12;
        Field field;
        field.tag = u16(entry);
        field.type = u16(entry + 2);
        if (field.type == 13) field.type = typeLong;
        const unsigned size = fieldTypeSize(field.type);
        if (!size) continue;
        const uint64_t count = u32(entry + 4);
        const uint64_t bytes = count * size;
        // A count can claim gigabytes, so the buffer is capped at the source's size. It may then
        // be shorter than bytes, which is why readChecked is passed the full length: it has to
        // refuse that before writing.
        std::vector<uint8_t> raw(size_t(std::min<uint64_t>(bytes, source_.size())));
        if (bytes <= 4) {
            // Values of up to 4 bytes sit in the entry itself, starting at its first value byte in
            // either byte order, so they are copied as they are and swapped below like the others.
            if (bytes) std::memcpy(raw.data(), entry + 8, size_t(bytes));
        } else {
            const std::string place = "the values of tag " + std::to_string(field.tag);
            source_.readChecked(u32(entry + 8), raw.data(), bytes, place.c_str());
        }
        if (field.type == typeAscii) {
            // Texts end at NULs; a last one without its NUL still counts.
            size_t start = 0;
            // k runs one past the last byte to catch a text without its NUL: "AB", NUL, "CD" gives
            // "AB" at k = 2 and "CD" at k = 5.
            for (size_t k = 0; k <= raw.size(); ++k) {
                if (k == raw.size() ? k > start : raw[k] == 0) {
                    field.texts.emplace_back(reinterpret_cast<const char*>(raw.data()) + start, k - start);
                    start = k + 1;
                }
            }
        } else {
            // To host order, value by value (rationals word by word).
            const unsigned word = field.type == typeRational || field.type == typeSRational ? 4 : size;
            if (order_ == ByteOrder::big && word > 1)
                for (size_t k = 0; k + word <= raw.size(); k += word) std::reverse(raw.begin() + k, raw.begin() + k + word);
            field.values = std::move(raw);
        }
        // Entries the file holds out of order are sorted here, and of two with the same tag the
        // later one stays.
        putField(fields, std::move(field));
    }
    return fields;
}

namespace {

// The offset held by a pointer field, or 0 when the field is absent.
uint64_t pointerOf(const FieldList& fields, uint16_t tag) {
    const Field* field = findField(fields, tag);
    // A field of another type or without values counts as absent, since integer(0) would throw on
    // it. 0 is free to mean that because the header lies at offset 0.
    if (!field || !field->isInteger() || field->count() == 0) return 0;
    return uint64_t(field->integer(0));
}

} // namespace

Metadata readMetadata(TiffStructure& structure) {
    Metadata metadata;
    metadata.image = structure.readIfd(structure.firstIfd());
    if (const uint64_t exif = pointerOf(metadata.image, tagExifIfd)) {
        metadata.exif = structure.readIfd(exif, nullptr, "EXIF directory");
        removeField(metadata.exif, tagInteroperabilityIfd);
        metadata.hasExif = true;
    }
    if (const uint64_t gps = pointerOf(metadata.image, tagGpsIfd)) {
        metadata.gps = structure.readIfd(gps, nullptr, "GPS directory");
        metadata.hasGps = true;
    }
    // The pointers go only now, as pointerOf had to find them above.
    removeField(metadata.image, tagExifIfd);
    removeField(metadata.image, tagGpsIfd);
    return metadata;
}

// --- Writing ------------------------------------------------------------------------

namespace {

// The field's values as they go into the file (file order, ASCII texts each
// with its NUL).
std::vector<uint8_t> fileBytes(const Field& field, ByteOrder order) {
    if (field.type == typeAscii) {
        std::vector<uint8_t> bytes;
        for (const std::string& text : field.texts) {
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.push_back(0);
        }
        return bytes;
    }
    std::vector<uint8_t> bytes = field.values;
    const unsigned size = fieldTypeSize(field.type);
    const unsigned word = field.type == typeRational || field.type == typeSRational ? 4 : size;
    if (order == ByteOrder::big && word > 1)
        for (size_t k = 0; k + word <= bytes.size(); k += word) std::reverse(bytes.begin() + k, bytes.begin() + k + word);
    return bytes;
}

// The count as TIFF stores it, which for ASCII is bytes with a NUL per text: "AB" and "C" count 5,
// where Field::count gives 2.
uint64_t fileCount(const Field& field) {
    if (field.type != typeAscii) return field.count();
    uint64_t count = 0;
    for (const std::string& text : field.texts) count += text.size() + 1;
    return count;
}

// Room the values need outside their entry: 0 when they fit its 4 bytes, else rounded up to even
// so that the next values start on an even offset. 4 bytes give 0, 5 give 6.
uint64_t outOfLine(const Field& field) {
    const uint64_t bytes = fileCount(field) * fieldTypeSize(field.type);
    return bytes > 4 ? (bytes + 1) & ~uint64_t(1) : 0;
}

} // namespace

// Depends on the types and counts but not on the numbers stored, so a pointer field can be given
// its value later. A LONG and a 5-byte text take 2 + 24 + 4 + 6 = 36 bytes.
uint64_t encodedIfdSize(const FieldList& fields) {
    uint64_t size = 2 + 12 * uint64_t(fields.size()) + 4;
    for (const Field& field : fields) size += outOfLine(field);
    return size;
}

// Entries are written in list order, so the fields must already be sorted by tag, as TIFF
// requires.
std::vector<uint8_t> encodeIfd(const FieldList& fields, ByteOrder order, uint64_t offset, uint32_t next) {
    if (fields.size() > 0xFFFF) throw CodecError("too many fields for one directory");
    const uint64_t size = encodedIfdSize(fields);
    // With this bound the cast of offset + values below loses nothing.
    if (offset + size > 0xFFFFFFFFull) throw CodecError("the file would pass 4 GiB, which TIFF cannot address");
    // The zero fill supplies the pad bytes and the unused value bytes of short entries.
    std::vector<uint8_t> out(size_t(size), 0);
    putU16(out.data(), uint16_t(fields.size()), order);
    // Where the next out-of-line values go, counted from the directory's start; offset is added
    // when the place is stored in an entry.
    uint64_t values = 2 + 12 * uint64_t(fields.size()) + 4;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& field = fields[i];
        uint8_t* entry = out.data() + 2 + 12 * i;
        const uint64_t count = fileCount(field);
        if (count > 0xFFFFFFFFull) throw CodecError("tag " + std::to_string(field.tag) + " has too many values");
        putU16(entry, field.tag, order);
        putU16(entry + 2, field.type, order);
        putU32(entry + 4, uint32_t(count), order);
        const std::vector<uint8_t> bytes = fileBytes(field, order);
        if (bytes.size() <= 4) {
            std::copy(bytes.begin(), bytes.end(), entry + 8);
        } else {
            putU32(entry + 8, uint32_t(offset + values), order);
            std::copy(bytes.begin(), bytes.end(), out.begin() + ptrdiff_t(values));
            values += outOfLine(field);
        }
    }
    putU32(out.data() + 2 + 12 * fields.size(), next, order);
    return out;
}

} // namespace hsimageio::codec
