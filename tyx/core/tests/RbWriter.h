#pragma once
// Writes framework resource files (".rb") for the tests, in either byte
// order: types, then one group per type that has resources, the
// directories, and each record with its children in place and its strings,
// binaries and nested records after it. Tests build fixtures with it at run
// time and can damage the bytes afterwards.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tyx::testing {

struct RbRecord;

// One attribute slot of a record.
struct RbSlot {
    enum Kind { Value, Text, Binary, Nested } kind = Value;
    int32_t value = 0;
    std::string bytes;                 // Text and Binary
    std::shared_ptr<RbRecord> nested;  // Nested

    static RbSlot Long(int32_t v) { return {Value, v, {}, {}}; }
    static RbSlot String(std::string text) { return {Text, 0, std::move(text), {}}; }
    static RbSlot Blob(std::string data) { return {Binary, 0, std::move(data), {}}; }
    static RbSlot Record(RbRecord record);
};

struct RbChild;

struct RbRecord {
    std::vector<RbSlot> slots;
    std::vector<RbChild> children;
};

struct RbChild {
    int32_t typeId;
    std::string name;
    RbRecord record;
};

inline RbSlot RbSlot::Record(RbRecord record) { return {Nested, 0, {}, std::make_shared<RbRecord>(std::move(record))}; }

class RbWriter {
public:
    struct Attribute {
        int32_t kind;
        std::string name;
    };

    explicit RbWriter(bool bigEndian) : bigEndian_(bigEndian) {}

    RbWriter& Type(int32_t id, std::string name, int32_t parent, std::vector<Attribute> attributes) {
        types_.push_back({id, std::move(name), parent, std::move(attributes)});
        return *this;
    }
    // Resources of one type share a group, in the order added.
    RbWriter& Resource(int32_t typeId, std::string name, RbRecord record) {
        if (!groups_.count(typeId)) groupOrder_.push_back(typeId);
        groups_[typeId].push_back({std::move(name), std::move(record)});
        return *this;
    }

    std::string Bytes() const {
        std::string out = "TRC";
        out += char(bigEndian_ ? 0 : 1);
        Int(out, int32_t(types_.size()));
        for (const TypeEntry& type : types_) {
            Int(out, type.id);
            Name(out, type.name);
            Int(out, int32_t(type.attributes.size()));
            Int(out, type.parent);
            for (const Attribute& attribute : type.attributes) {
                Int(out, attribute.kind);
                Name(out, attribute.name);
            }
        }
        Int(out, int32_t(groupOrder_.size()));
        std::vector<size_t> groupSlots;
        for (int32_t typeId : groupOrder_) {
            Int(out, typeId);
            Int(out, int32_t(groups_.at(typeId).size()));
            groupSlots.push_back(out.size());
            Int(out, 0);  // directory offset
            Int(out, 0);  // directory size
        }
        // Directories, with the record offsets patched in later.
        std::vector<std::pair<size_t, const RbRecord*>> recordSlots;
        for (size_t g = 0; g < groupOrder_.size(); ++g) {
            Align(out);
            size_t start = out.size();
            for (const auto& entry : groups_.at(groupOrder_[g])) {
                out += entry.first;
                out += '\0';
                while ((out.size() - start) % 4) out += '\0';
                recordSlots.push_back({out.size(), &entry.second});
                Int(out, 0);
            }
            Patch(out, groupSlots[g], int32_t(start));
            Patch(out, groupSlots[g] + 4, int32_t(out.size() - start));
        }
        offsets_.clear();
        for (const auto& [slot, record] : recordSlots) {
            Align(out);
            Patch(out, slot, int32_t(out.size()));
            offsets_.push_back(int32_t(out.size()));
            WriteRecord(out, *record);
        }
        return out;
    }

    // The record offsets of the last Bytes(), in the order of the directories.
    const std::vector<int32_t>& RecordOffsets() const { return offsets_; }

private:
    struct TypeEntry {
        int32_t id;
        std::string name;
        int32_t parent;
        std::vector<Attribute> attributes;
    };
    using Pending = std::deque<std::pair<size_t, const RbSlot*>>;

    // The record in place, then whatever its slots point at.
    void WriteRecord(std::string& out, const RbRecord& record) const {
        Pending pending;
        InPlace(out, record, pending);
        while (!pending.empty()) {
            auto [slot, data] = pending.front();
            pending.pop_front();
            if (data->kind == RbSlot::Nested) {
                Align(out);
                Patch(out, slot, int32_t(out.size()));
                InPlace(out, *data->nested, pending);
            } else {
                Patch(out, slot, int32_t(out.size()));
                Int(out, int32_t(data->bytes.size()));
                out += data->bytes;
            }
        }
    }
    void InPlace(std::string& out, const RbRecord& record, Pending& pending) const {
        for (const RbSlot& slot : record.slots) {
            if (slot.kind != RbSlot::Value) pending.push_back({out.size(), &slot});
            Int(out, slot.value);
        }
        for (const RbChild& child : record.children) {
            Int(out, child.typeId);
            Name(out, child.name);
            InPlace(out, child.record, pending);
        }
        Int(out, -1);
    }
    void Int(std::string& out, int32_t value) const {
        out.append(4, '\0');
        Patch(out, out.size() - 4, value);
    }
    void Patch(std::string& out, size_t at, int32_t value) const {
        uint32_t v = uint32_t(value);
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char(bigEndian_ ? v >> (24 - 8 * i) : v >> (8 * i));
    }
    void Name(std::string& out, const std::string& name) const {
        Int(out, int32_t(name.size()));
        out += name;
        while (out.size() % 4) out += '\0';
    }
    static void Align(std::string& out) {
        while (out.size() % 4) out += '\0';
    }

    bool bigEndian_;
    mutable std::vector<int32_t> offsets_;
    std::vector<TypeEntry> types_;
    std::vector<int32_t> groupOrder_;
    std::map<int32_t, std::vector<std::pair<std::string, RbRecord>>> groups_;
};

} // namespace tyx::testing
