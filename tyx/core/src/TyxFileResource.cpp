/*
 * Reads a binary resource file and builds template trees from it on request. Opening checks the
 * header, then ReadTables adds the file's types and fills groups_, which maps a type id and a
 * resource name to a record's offset; no record is read yet. FindTemplate looks up that offset,
 * and ReadTemplate and ReadAttributes build the tree by recursion. Tables and records are read
 * through a Reader, which carries the position and the limits of one opening or one lookup. A
 * refused file leaves file_ null, and lookups then return null.
 */
#include "tyx/TyxFileResource.h"

#include "tyx/Trace.h"
#include "tyx/WideString.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace tyx {

namespace {

constexpr int kMaxDepth = 64;            // nested records and children
constexpr int kMaxRecordsPerLookup = 1 << 16;
// A lookup copies at most this many times the file's size (slots, names,
// strings and blobs): records and slots may point at the same bytes, and
// each reference would be a copy of its own. Opening the file reads the
// directories within the same share, however many groups claim the same
// bytes, so that any file opens in time linear in its size.
constexpr uint64_t kCopyFactor = 4;

} // namespace

// Bounded reads at a file position; any read beyond the file fails.
struct TyxFileResource::Reader {
    // The first three members are filled by brace initialisation in this order. The others start
    // at zero, so a new Reader has its full limits again.
    std::FILE* file;
    uint64_t size;
    bool swap;
    uint64_t position = 0;
    int records = 0;
    uint64_t copied = 0;

    // Counts bytes about to be copied; false beyond the lookup's share.
    bool Spend(uint64_t count) {
        // A 1000-byte file allows 4000 bytes per Reader. Callers compare lengths taken from the
        // file with its size first, which keeps a single count from overflowing the sum.
        copied += count;
        return copied <= kCopyFactor * size;
    }

    bool Seek(uint64_t offset) {
        // Keeps position at or below size, so size - position cannot wrap around. Seeking to the
        // very end is allowed; the next non-empty read then fails.
        if (offset > size || _fseeki64(file, int64_t(offset), SEEK_SET) != 0) return false;
        position = offset;
        return true;
    }
    bool Bytes(void* out, uint64_t count) {
        if (count > size - position) return false;
        if (count && std::fread(out, 1, size_t(count), file) != count) return false;
        position += count;
        return true;
    }
    bool Int(int32_t& value) {
        if (!Bytes(&value, 4)) return false;
        value = SwapInt(value, swap);
        return true;
    }
    // A name: int32 length, the text, padding to a multiple of 4.
    bool Name(std::string& name) {
        int32_t length = 0;
        if (!Int(length) || length < 0 || uint64_t(length) > size - position || !Spend(uint64_t(length)))
            return false;
        name.assign(size_t(length), '\0');
        if (!Bytes(name.data(), uint64_t(length))) return false;
        // The padding depends on the length alone, not on the file position: a length of 5 skips 3
        // bytes and a length of 8 skips none. Padding that would run past the end of the file
        // fails the read.
        return Seek(position + ((-uint64_t(length)) & 3));
    }
    // An int32 length or size at offset, then that many bytes.
    bool Blob(uint64_t offset, std::unique_ptr<char[]>& data, int32_t& length, bool terminate) {
        // The length is checked against the rest of the file before memory is allocated, so a
        // false length cannot cause a huge allocation. The position ends up after the data, and
        // the caller has to seek back.
        if (!Seek(offset) || !Int(length) || length < 0 || uint64_t(length) > size - position ||
            !Spend(uint64_t(length)))
            return false;
        data.reset(new (std::nothrow) char[size_t(length) + (terminate ? 1 : 0)]);
        if (!data || !Bytes(data.get(), uint64_t(length))) return false;
        if (terminate) data[size_t(length)] = 0;
        return true;
    }
};

int32_t TyxFileResource::SwapInt(int32_t value, bool swap) {
    if (!swap) return value;
    uint32_t v = uint32_t(value);
    // Reverses the four bytes: 0x01020304 becomes 0x04030201. The unsigned copy keeps the right
    // shifts from dragging in the sign bit.
    return int32_t((v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24));
}

TyxFileResource::TyxFileResource(const char* path) {
    WideString widePath(path);
    file_ = _wfopen(widePath.CStr(), L"rb");
    if (!file_) {
        trace("TyxFileResource : warning : can't open file %s\n", path ? path : "");
        return;
    }
    if (_fseeki64(file_, 0, SEEK_END) == 0) fileSize_ = uint64_t(_ftelli64(file_));
    Reader reader{file_, fileSize_, false};
    char header[4];
    bool accepted = reader.Seek(0) && reader.Bytes(header, 4) && header[0] == 'T' && header[1] == 'R' &&
                    header[2] == 'C';
    if (accepted) {
        // A zero fourth byte marks integers stored in the opposite byte order. The flag must be
        // set before ReadTables reads its first integer, and swap_ keeps it for the Readers of
        // later lookups.
        swap_ = reader.swap = header[3] == 0;
        accepted = ReadTables(reader);
    }
    if (!accepted) {
        trace("TyxFileResource : warning : file %s is not a TYX Resource File\n", path ? path : "");
        std::fclose(file_);
        file_ = nullptr;
        groups_.clear();
    }
}

TyxFileResource::~TyxFileResource() {
    if (file_) std::fclose(file_);
}

bool TyxFileResource::ReadTables(Reader& reader) {
    // Read into a scratch container first, so a table that turns out
    // malformed leaves this one with the built-in kinds only.
    struct Type {
        int32_t id, parent;
        std::string name;
        std::vector<std::pair<int32_t, std::string>> attributes;
    };
    std::vector<Type> types;
    int32_t typeCount = 0;
    // A type takes at least 16 bytes (id, name length, attribute count and parent), so a larger
    // count cannot be true. The limits on attributes (8 bytes) and groups (16 bytes) work the same
    // way.
    if (!reader.Int(typeCount) || typeCount < 0 || uint64_t(typeCount) > reader.size / 16) return false;
    for (int32_t t = 0; t < typeCount; ++t) {
        Type type;
        int32_t attributeCount = 0;
        if (!reader.Int(type.id) || !reader.Name(type.name) || !reader.Int(attributeCount) ||
            !reader.Int(type.parent) || attributeCount < 0 || uint64_t(attributeCount) > reader.size / 8)
            return false;
        for (int32_t a = 0; a < attributeCount; ++a) {
            std::pair<int32_t, std::string> attribute;
            if (!reader.Int(attribute.first) || !reader.Name(attribute.second)) return false;
            type.attributes.push_back(std::move(attribute));
        }
        types.push_back(std::move(type));
    }

    int32_t groupCount = 0;
    if (!reader.Int(groupCount) || groupCount < 0 || uint64_t(groupCount) > reader.size / 16) return false;
    std::map<int32_t, std::map<std::string, int32_t>> groups;
    for (int32_t g = 0; g < groupCount; ++g) {
        int32_t typeId = 0, entries = 0, offset = 0, size = 0;
        if (!reader.Int(typeId) || !reader.Int(entries) || !reader.Int(offset) || !reader.Int(size)) return false;
        // The group headers follow one another, but each directory lies elsewhere in the file; the
        // loop returns here after reading it.
        uint64_t next = reader.position;
        if (offset < 0 || size < 0 || entries < 0 || uint64_t(size) > reader.size || !reader.Spend(uint64_t(size)))
            return false;
        std::vector<char> block(size_t(size), 0);
        if (!reader.Seek(uint64_t(offset)) || !reader.Bytes(block.data(), block.size())) return false;
        // Groups with the same type id share one directory.
        std::map<std::string, int32_t>& directory = groups[typeId];
        size_t at = 0;
        for (int32_t e = 0; e < entries; ++e) {
            size_t end = at;
            while (end < block.size() && block[end]) ++end;
            // The record offset sits at the next multiple of 4 after the name's NUL. A name of 3
            // characters at 0 has its offset at 4, one of 4 characters has it at 8.
            size_t slot = (end + 1 + 3) & ~size_t(3);
            // Also bounds the entry count: each entry moves at forward by at least 8 bytes, so a
            // count too large for the block fails here.
            if (end >= block.size() || slot + 4 > block.size()) return false;
            int32_t record = 0;
            std::memcpy(&record, block.data() + slot, 4);
            record = SwapInt(record, reader.swap);
            if (record < 0 || uint64_t(record) >= reader.size) return false;
            // emplace keeps the first record when a name occurs twice.
            directory.emplace(std::string(block.data() + at, end - at), record);
            at = slot + 4;
        }
        if (!reader.Seek(next)) return false;
    }

    // Ids and names must be new (the built-in kinds included); -1 ends a
    // child list and cannot be a type.
    std::map<int32_t, bool> ids;
    std::map<std::string, bool> names;
    for (const Type& type : types) {
        // FindType sees only the kinds present before this file, since nothing is added until this
        // loop has passed every type. The ids and names maps catch duplicates within the file.
        if (type.id == -1 || FindType(type.id) || FindType(type.name.c_str()) || !ids.emplace(type.id, true).second ||
            !names.emplace(type.name, true).second)
            return false;
    }
    for (const Type& type : types) {
        // A parent not read before this type gives no parent.
        TyxResourceType* parent = type.parent ? FindType(type.parent) : nullptr;
        TyxResourceType* added = AddType(type.id, type.name.c_str(), parent);
        for (const auto& attribute : type.attributes) added->AddAttribute(attribute.first, attribute.second.c_str());
    }
    // Set last, so groups_ is filled only when the whole table was accepted.
    groups_ = std::move(groups);
    return true;
}

namespace {

using Owned = std::unique_ptr<TyxResourceTemplate>;

} // namespace

// One record at the reader's position and its children; null when the
// record is malformed or the bounds are reached.
TyxResourceTemplate* TyxFileResource::ReadTemplate(Reader& reader, TyxResourceType* type, const char* name, int depth) {
    // A record is its attribute slots followed by its child list. ReadAttributes leaves the
    // position just after the slots, where the first child id stands.
    Owned made(ReadAttributes(reader, type, name, depth));
    if (!made) return nullptr;
    int32_t childId = 0;
    if (!reader.Int(childId)) return nullptr;
    // Each child is a type id, a name and then its whole record in place, so reading one child to
    // its end leads to the next id. An unknown type fails the whole record, as its length cannot
    // be known.
    while (childId != -1) {
        TyxResourceType* childType = FindType(childId);
        std::string childName;
        if (!childType || !reader.Name(childName)) return nullptr;
        TyxResourceTemplate* child = ReadTemplate(reader, childType, childName.c_str(), depth + 1);
        if (!child) return nullptr;
        made->AddChild(child);
        if (!reader.Int(childId)) return nullptr;
    }
    return made.release();
}

TyxResourceTemplate* TyxFileResource::ReadAttributes(Reader& reader, TyxResourceType* type, const char* name,
                                                     int depth) {
    // A nested slot may point back at an enclosing record; the depth limit ends such a loop. The
    // record limit stops trees that stay shallow but branch widely.
    if (depth > kMaxDepth || ++reader.records > kMaxRecordsPerLookup) return nullptr;
    Owned made(new (std::nothrow) TyxResourceTemplate(type, name ? name : ""));
    if (!made) return nullptr;
    int count = type->GetAttributeCount();
    if (!reader.Spend(uint64_t(count) * sizeof(int32_t))) return nullptr;
    for (int i = 0; i < count; ++i) {
        int32_t slot = 0;
        if (!reader.Int(slot)) return nullptr;
        // The kind decides what the slot means: a number is stored in the slot itself, while for
        // the other kinds the slot is a file offset to a string, a blob or a nested record.
        int32_t kind = type->GetAttributeKind(i);
        if (kind == kKindLong || kind == kKindShort) {
            made->AddValue(slot);
            continue;
        }
        // Following an offset moves the position away, so it is restored before the next slot is
        // read.
        uint64_t back = reader.position;
        if (slot < 0) return nullptr;
        if (kind == kKindString || kind == kKindBinary) {
            std::unique_ptr<char[]> data;
            int32_t length = 0;
            // Only strings get a terminator; binary data carries its length instead.
            if (!reader.Blob(uint64_t(slot), data, length, kind == kKindString)) return nullptr;
            if (kind == kKindString)
                made->AddString(data.release());
            else
                made->AddBinary(length, data.release());
        } else {
            TyxResourceType* nestedType = FindType(kind);
            if (!nestedType || !reader.Seek(uint64_t(slot))) return nullptr;
            // A nested record has no name in the file but does have its own child list, so it goes
            // through ReadTemplate too.
            TyxResourceTemplate* nested = ReadTemplate(reader, nestedType, "", depth + 1);
            if (!nested) return nullptr;
            made->AddNested(nested);
        }
        if (!reader.Seek(back)) return nullptr;
    }
    return made.release();
}

ResourceTemplate* TyxFileResource::FindTemplate(const char* typeName, const char* resourceName) {
    if (!file_ || !resourceName) return nullptr;
    TyxResourceType* type = GetTypeByName(typeName);
    if (!type) return nullptr;
    auto group = groups_.find(type->GetId());
    if (group == groups_.end()) return nullptr;
    auto entry = group->second.find(resourceName);
    if (entry == group->second.end()) return nullptr;
    // Each lookup reads the file again and builds a new tree with fresh limits. Lookups share
    // file_ and its position, so two must not run at once on the same object.
    Reader reader{file_, fileSize_, swap_};
    if (!reader.Seek(uint64_t(entry->second))) return nullptr;
    return ReadTemplate(reader, type, resourceName, 0);
}

ResourceTemplate* TyxFileResource::FindTemplate(const char* typeName, unsigned number) {
    // Numbered resources are stored under their decimal text: 12 is looked up as "12".
    return FindTemplate(typeName, std::to_string(number).c_str());
}

} // namespace tyx
