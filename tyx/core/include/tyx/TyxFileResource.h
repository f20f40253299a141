#pragma once
// The framework resource file (".rb"): a self-describing binary file of
// typed records. Every int32 has the byte order the header names; offsets
// are absolute; a name is an int32 length n, n bytes of UTF-8 and zero
// bytes up to the next multiple of 4.
//
//   header      "TRC", byte order (0 big-endian, else little-endian), int32 T
//   type table  T x {int32 id, name, int32 attribute count A, int32 parent
//               id (0: none; must come earlier), A x {int32 kind, name}}
//               kinds: 200 string, 201 long, 202 short, 203 binary, or the
//               id of a type (a nested record)
//   groups      int32 G, G x {int32 type id, entry count, directory offset,
//               directory size}
//   directory   entries {NUL-terminated name, zeros to a multiple of 4 from
//               the directory start, int32 record offset}; a resource
//               addressed by number is named by its decimal digits
//   record      one int32 slot per attribute position (long and short: the
//               value; string: offset of {int32 n, n bytes}; binary: offset
//               of {int32 size, size bytes}; nested: offset of a record),
//               then children {int32 type id, name, record in place} ended
//               by int32 -1
//
// The file is outside input: every size, offset and name length is checked
// against the file's size; an unknown child or nested type and nesting or
// work beyond fixed bounds are refused, and so is a lookup that would copy
// more than four times the file's size (slots, names, strings and blobs
// that many references share are copied for each), and a group table whose
// directories together claim more than that (groups that all claim the
// same large block would make opening quadratic). A malformed header or table is
// treated like a wrong magic (traced, file null, no types beyond the
// built-in kinds); a malformed record gives null. Only the type table and
// the directories are read at open; each lookup reads its record afresh
// into a new template owned by the caller. GUI thread only.

#include "tyx/Resources.h"

#include <cstdio>
#include <map>
#include <string>

namespace tyx {

class TYX_API TyxFileResource : public TyxResourceContainer {
public:
    // Opens and reads the tables; on failure traces and leaves the file null.
    explicit TyxFileResource(const char* path);
    ~TyxFileResource() override;
    TyxFileResource(const TyxFileResource&) = delete;
    TyxFileResource& operator=(const TyxFileResource&) = delete;

    // Null when the file was not opened or not accepted.
    std::FILE* GetFile() const { return file_; }

    ResourceTemplate* FindTemplate(const char* typeName, const char* resourceName) override;
    // The entry named by the number's decimal digits.
    ResourceTemplate* FindTemplate(const char* typeName, unsigned number) override;

    // The value with its bytes reversed when swap is set.
    static int32_t SwapInt(int32_t value, bool swap);

private:
    struct Reader;
    bool ReadTables(Reader& reader);
    TyxResourceTemplate* ReadTemplate(Reader& reader, TyxResourceType* type, const char* name, int depth);
    TyxResourceTemplate* ReadAttributes(Reader& reader, TyxResourceType* type, const char* name, int depth);

    std::FILE* file_ = nullptr;
    uint64_t fileSize_ = 0;
    bool swap_ = false;
    // Per type id: resource name -> record offset.
    std::map<int32_t, std::map<std::string, int32_t>> groups_;
};

} // namespace tyx
