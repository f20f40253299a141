/*
 * Turns format descriptions into filter text in two stages. Each usable description first becomes
 * an entry with its finished line and its bare patterns; the entries are then joined by line
 * breaks. The open filter reuses the bare patterns for the combined line it starts with, while the
 * save filter removes read-only formats before any entry is built.
 */
#include "app/FileFilters.h"

namespace {

bool isBreak(char c) { return c == ' ' || c == '\n' || c == '\r'; }

std::string displayName(const char* name) {
    std::string text = name;
    for (char& c : text)
        if (isBreak(c)) c = '_';
    return text;
}

// "jpg;jp eg" becomes "*.JPG;*.JPEG". Only a to z are changed, so the result does not depend on
// the locale.
std::string patternsOf(const char* extensions) {
    std::string patterns;
    // Returns before the prefix is added; otherwise an empty list would give a lone "*.".
    if (!*extensions) return patterns;
    patterns = "*.";
    for (const char* p = extensions; *p; ++p) {
        if (*p == ';')
            patterns += ";*.";
        else if (!isBreak(*p))
            patterns += (*p >= 'a' && *p <= 'z') ? char(*p - 'a' + 'A') : *p;
    }
    return patterns;
}

std::string joinLines(const std::vector<FilterEntry>& entries, std::string text) {
    for (const FilterEntry& entry : entries) {
        // Tests the text so far, so the save filter, which starts empty, gets no leading line
        // break.
        if (!text.empty()) text += '\n';
        text += entry.line;
    }
    return text;
}

} // namespace

std::vector<FilterEntry> buildFilterEntries(const std::vector<const hssdk::FormatDescription*>& descriptions,
                                            bool useFirstList) {
    std::vector<FilterEntry> entries;
    for (const hssdk::FormatDescription* description : descriptions) {
        if (!description || !description->name || !*description->name) continue;
        const char* extensions = useFirstList ? description->extensions : description->extensions2;
        // A null list drops the format, while an empty one keeps it with empty patterns.
        if (!extensions) continue;
        const std::string patterns = patternsOf(extensions);
        entries.push_back({displayName(description->name) + "_(" + patterns + ") " + patterns, patterns, description});
    }
    return entries;
}

std::string joinFilterPatterns(const std::vector<FilterEntry>& entries, const std::string& name) {
    std::string line = name + " ";
    // The line already holds the name, so its length cannot tell whether a ';' is due.
    bool first = true;
    for (const FilterEntry& entry : entries) {
        // Skipped so that no empty pattern stands between two ';'.
        if (entry.patterns.empty()) continue;
        if (!first) line += ';';
        line += entry.patterns;
        first = false;
    }
    return line;
}

std::string buildOpenFilter(const std::vector<const hssdk::FormatDescription*>& descriptions,
                            const std::string& allName) {
    const std::vector<FilterEntry> entries = buildFilterEntries(descriptions, true);
    return joinLines(entries, joinFilterPatterns(entries, allName));
}

std::string buildSaveFilter(const std::vector<const hssdk::FormatDescription*>& writable) {
    std::vector<const hssdk::FormatDescription*> savable;
    for (const hssdk::FormatDescription* description : writable)
        if (description && description->kind != readOnlyFormatKind) savable.push_back(description);
    return joinLines(buildFilterEntries(savable, false), std::string());
}
