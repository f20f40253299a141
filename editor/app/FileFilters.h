#pragma once
// The filter texts of the editor's file dialogs, built from the format
// descriptions the image-format plug-in publishes.
//
// Filter text: lines separated by '\n' (none after the last). Each line is
// a display text without blanks ('_' stands for a blank), one blank, and the
// pattern list. A format line reads
//     Portable_Float_Map_(*.PFM) *.PFM
// for a format named "Portable Float Map" with the extensions "pfm": the
// name with '_' for blanks, "_(", the patterns, ") " and the patterns again;
// the patterns are "*." and the ';'-separated extensions with ";*." between
// them, upper-cased. A format without extensions gives "name_() ".
//
// Open filters use each description's first extension list and start with
// the all-formats line; save filters use the second lists, leave out
// descriptions of kind 3 (read-only formats) and have no all-formats line.
//
// Pure; any thread.

#include "hssdk/ImageFormatRegistry.h"

#include <string>
#include <vector>

// Kind of a format description that can be read but not written.
inline constexpr uint64_t readOnlyFormatKind = 3;

struct FilterEntry {
    std::string line;      // the format line
    std::string patterns;  // its patterns alone
    const hssdk::FormatDescription* description;  // the source, not owned
};

// One entry per description, in order, skipping descriptions without a name
// or without the chosen extension list. Blanks and line breaks inside an
// extension list are left out, so they cannot break the line format.
std::vector<FilterEntry> buildFilterEntries(const std::vector<const hssdk::FormatDescription*>& descriptions,
                                            bool useFirstList);

// The all-formats line: the name, one blank, and the non-empty patterns of
// the entries joined by ';'.
std::string joinFilterPatterns(const std::vector<FilterEntry>& entries, const std::string& name);

// An open filter of the descriptions (first lists): the all-formats line
// named allName, then each format line. The registry's full list gives the
// filter of all formats ("read.all.filter"), its writable formats for the
// 8-bit RGB reference directory the 8-bit one ("read.all.8.filter").
std::string buildOpenFilter(const std::vector<const hssdk::FormatDescription*>& descriptions,
                            const std::string& allName);

// The save filter of the descriptions the registry lists as writable for an
// image: the format lines (second lists) of every description but the
// read-only ones.
std::string buildSaveFilter(const std::vector<const hssdk::FormatDescription*>& writable);
