// The record a save's mark holds: what a later program needs to settle the
// save once it has ended.
#include <windows.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helioscribe/system/Utf.h"

#include "ScratchParts.h"

namespace helioscribe::system::scratch {

namespace {

// A mark is a few lines; more is not one of ours.
constexpr DWORD markLimit = 64 * 1024;

// The first line of a mark; marks of earlier versions have it without the
// version, and no state or end line.
constexpr char header[] = "helioscribe save 2";
constexpr char earlierHeader[] = "helioscribe save";

// Each state, the word that names it in a mark and what a program that
// meets an ended save's mark in that state does with its files.
struct StateRow {
    MarkState state;
    const char* word;
    Settling settling;
};
constexpr StateRow states[] = {
    {MarkState::made, "made", Settling::removeFiles},
    {MarkState::makingCopy, "making", Settling::removeEmptyCopy},
    {MarkState::copying, "copying", Settling::removeFiles},
    {MarkState::writing, "writing", Settling::tell},
    {MarkState::written, "written", Settling::removeFiles},
    {MarkState::told, "told", Settling::removeMark},
};

const StateRow& rowOf(MarkState state) {
    for (const StateRow& row : states)
        if (row.state == state) return row;
    return states[0];
}

// A whole unsigned number of the base; none for anything else.
std::optional<uint64_t> number(const std::string& text, int base) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string hex(const uint8_t* bytes, size_t size) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// The file of a "file <volume> <id>" line: a volume serial of up to 16 hex
// digits and an id of 32.
std::optional<TornSave::Recorded::File> fileOf(const std::string& value) {
    const size_t space = value.find(' ');
    if (space == std::string::npos || value.size() - space - 1 != 32) return std::nullopt;
    const std::optional<uint64_t> volume = number(value.substr(0, space), 16);
    if (!volume) return std::nullopt;
    TornSave::Recorded::File file;
    file.volume = *volume;
    for (size_t i = 0; i < sizeof file.id; ++i) {
        const std::optional<uint64_t> byte = number(value.substr(space + 1 + 2 * i, 2), 16);
        if (!byte) return std::nullopt;
        file.id[i] = uint8_t(*byte);
    }
    return file;
}

} // namespace

Settling settlingOf(MarkState state) { return rowOf(state).settling; }

void Record::namingCopy(std::wstring name) {
    old = std::move(name);
    state = MarkState::makingCopy;
}

void Record::copyMade() { state = MarkState::copying; }

void Record::writingInto(const TornSave::Recorded& recorded) {
    kept = recorded;
    if (recorded.file) file = recorded.file;
    state = MarkState::writing;
}

void Record::written() {
    kept.reset();
    state = MarkState::written;
}

void Record::noCopy() {
    old.clear();
    kept.reset();
    state = MarkState::made;
}

void Record::tell() { state = MarkState::told; }

std::optional<TornSave::Recorded> Record::recorded() const {
    if (!kept) return std::nullopt;
    TornSave::Recorded recorded = *kept;
    if (file) recorded.file = file;
    return recorded;
}

std::string Record::text() const {
    std::string lines = std::string(header) + "\nprocess " + process + "\ntarget " + wideToUtf8(target) + "\n";
    if (!scratch.empty()) lines += "scratch " + wideToUtf8(scratch) + "\n";
    if (!old.empty()) lines += "old " + wideToUtf8(old) + "\n";
    if (file) {
        char volume[17];
        std::snprintf(volume, sizeof volume, "%llx", static_cast<unsigned long long>(file->volume));
        lines += "file " + std::string(volume) + " " + hex(file->id, sizeof file->id) + "\n";
    }
    if (kept) {
        char check[17];
        std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(kept->oldCheck));
        lines += "old-size " + std::to_string(kept->oldSize) + "\nold-check " + check + "\nnew-size " +
                 std::to_string(kept->newSize) + "\n";
        if (kept->links > 0) lines += "links " + std::to_string(kept->links) + "\n";
    }
    if (!teller.empty()) lines += "teller " + teller + "\n";
    return lines + "state " + rowOf(state).word + "\nend\n";
}

std::optional<Record> Record::parse(const std::string& text) {
    Record record;
    size_t at = 0;
    bool first = true, earlier = false, ended = false;
    std::optional<MarkState> state;
    bool making = false, writing = false, told = false;  // the earlier versions' states
    // What the save kept, known only when all of it is there and readable.
    std::optional<uint64_t> oldSize, oldCheck, newSize, links;
    while (at < text.size() && !ended) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != header && line != earlierHeader) return std::nullopt;
            earlier = line == earlierHeader;
            first = false;
            continue;
        }
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        try {
            if (key == "process") record.process = value;
            else if (key == "target") record.target = utf8ToWide(value);
            else if (key == "scratch") record.scratch = utf8ToWide(value);
            else if (key == "old") record.old = utf8ToWide(value);
            else if (key == "old-size") oldSize = number(value, 10);
            else if (key == "old-check") oldCheck = number(value, 16);
            else if (key == "new-size") newSize = number(value, 10);
            else if (key == "links") links = number(value, 10);
            else if (key == "file") record.file = fileOf(value);
            else if (key == "teller") record.teller = value;
            else if (earlier) {
                if (key == "writing") writing = true;
                else if (key == "told") told = true;
                else if (key == "making") making = true;
            } else if (key == "state") {
                for (const StateRow& row : states)
                    if (value == row.word) state = row.state;
                if (!state) return std::nullopt;
            } else if (line == "end") {
                ended = true;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // Made, but killed before its text was written whole.
    if (first || (!earlier && (!ended || !state))) return Record{};
    if (oldSize && oldCheck && newSize)
        record.kept = TornSave::Recorded{*oldSize, *oldCheck, *newSize, record.file,
                                         uint32_t(std::min<uint64_t>(links.value_or(0), UINT32_MAX))};
    if (earlier)
        state = told                  ? MarkState::told
                : writing             ? MarkState::writing
                : making              ? MarkState::makingCopy
                : !record.old.empty() ? MarkState::copying
                                      : MarkState::made;
    record.state = *state;
    // A name with a folder in it is not one this file gives.
    for (const std::wstring* name : {&record.scratch, &record.old})
        if (name->find_first_of(L"\\/:") != std::wstring::npos) return std::nullopt;
    return record;
}

std::string readAll(HANDLE file) {
    std::string text(std::min<uint64_t>(sizeOf(file), markLimit), '\0');
    DWORD got = 0;
    if (!text.empty() && (!ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr))) got = 0;
    text.resize(got);
    return text;
}

} // namespace helioscribe::system::scratch
