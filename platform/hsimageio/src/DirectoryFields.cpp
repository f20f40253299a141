/*
 * Copies values one at a time between reference-counted directory entries and the codec's fields.
 * Both directions step through a field's packed bytes by codec::fieldTypeSize, while ASCII values
 * travel as strings instead. Building a directory counts references by hand; reading one only
 * borrows its handles.
 */
#include "DirectoryFields.h"

#include "Directory.h"

#include "helioscribe/system/CountedRef.h"

namespace hsimageio {

using helioscribe::system::addRefCountedHandle;
using helioscribe::system::releaseCountedHandle;

void* directoryFromFields(const codec::FieldList& fields) {
    void* directory = newDirectoryHandle();
    try {
        for (const codec::Field& field : fields) {
            const uint64_t count = field.count();
            // This reference keeps the entry alive while it is filled; add takes the directory's
            // own, so the release after it leaves one.
            void* entry = addRefCountedHandle(newEntryHandle(field.tag, field.type, count));
            try {
                DirectoryEntry& values = entryOf(entry);
                const unsigned size = codec::fieldTypeSize(field.type);
                for (uint64_t i = 0; i < count; ++i) {
                    if (field.type == codec::typeAscii)
                        values.setText(i, field.texts[size_t(i)].c_str());
                    else
                        values.setValue(i, field.values.data() + i * size);
                }
                // When two fields share a tag, the later one replaces the earlier.
                directoryOf(directory).add(entry);
            } catch (...) {
                releaseCountedHandle(entry);
                throw;
            }
            releaseCountedHandle(entry);
        }
    } catch (...) {
        // The first reference and its release destroy the unfinished directory.
        releaseCountedHandle(addRefCountedHandle(directory));
        throw;
    }
    return directory;
}

codec::FieldList fieldsOfDirectory(void* directoryHandle) {
    codec::FieldList fields;
    const Directory& directory = directoryOf(directoryHandle);
    for (uint64_t i = 0; i < directory.count(); ++i) {
        const DirectoryEntry& entry = entryOf(directory.at(i));
        const unsigned size = codec::fieldTypeSize(uint16_t(entry.type()));
        // The type is tested at full width because the cast above wraps: 65537 would pass as 1.
        if (!size || entry.tag() > 0xFFFF || entry.type() > 12) continue;
        codec::Field field;
        field.tag = uint16_t(entry.tag());
        field.type = uint16_t(entry.type());
        if (field.type == codec::typeAscii) {
            for (uint64_t k = 0; k < entry.count(); ++k) field.texts.push_back(entry.getText(k));
        } else {
            // Values lie back to back: with a size of 2, three values take 6 bytes and the last
            // starts at offset 4.
            field.values.resize(size_t(entry.count() * size));
            for (uint64_t k = 0; k < entry.count(); ++k) entry.getValue(k, field.values.data() + k * size);
        }
        codec::putField(fields, std::move(field));
    }
    return fields;
}

} // namespace hsimageio
