// The file-dialog filter texts from format descriptions: line format,
// blanks, upper-cased patterns, empty lists, the all-formats line, and the
// read-only kind that no save filter lists.

#include "app/FileFilters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hssdk::FormatDescription;

// The two lists are the extensions for opening and for saving: the open filter is built from the
// first, the save filter from the second.
const FormatDescription pfm{1, "Portable Float Map", "pfm", "pfm", nullptr};
const FormatDescription radiance{1, "Radiance HDR", "hdr;pic", "hdr", nullptr};
const FormatDescription tiff{1, "TIFF", "tif;tiff", "tif;tiff", nullptr};
// The save list is filled in on purpose: only the kind can keep this format out of the save
// filter.
const FormatDescription raw{readOnlyFormatKind, "Camera RAW", "cr2;nef", "cr2", nullptr};
// Empty lists differ from null ones: this format keeps its line, with empty parentheses, but adds
// no pattern to the all-formats line.
const FormatDescription blank{1, "No Extension", "", "", nullptr};
// With a null or an empty name a format is dropped even though its lists are usable, so neither
// *.X nor *.Y may turn up, not even in the all-formats line.
const FormatDescription unnamed{1, nullptr, "x", "x", nullptr};
const FormatDescription emptyName{1, "", "y", "y", nullptr};
const FormatDescription noLists{1, "No Lists", nullptr, nullptr, nullptr};
const FormatDescription openOnly{1, "Open Only", "oo", nullptr, nullptr};

// The expected texts below list the formats in this order.
const std::vector<const FormatDescription*> all = {&pfm,     &radiance,  &tiff,    &raw,     &blank,
                                                   &unnamed, &emptyName, &noLists, &openOnly};

TEST(FileFiltersTest, OpenFilter) {
    EXPECT_EQ(buildOpenFilter(all, "All_formats"),
              "All_formats *.PFM;*.HDR;*.PIC;*.TIF;*.TIFF;*.CR2;*.NEF;*.OO\n"
              "Portable_Float_Map_(*.PFM) *.PFM\n"
              "Radiance_HDR_(*.HDR;*.PIC) *.HDR;*.PIC\n"
              "TIFF_(*.TIF;*.TIFF) *.TIF;*.TIFF\n"
              "Camera_RAW_(*.CR2;*.NEF) *.CR2;*.NEF\n"
              "No_Extension_() \n"
              "Open_Only_(*.OO) *.OO");
    EXPECT_EQ(buildOpenFilter({}, "All_formats"), "All_formats ") << "no format: the all-formats line alone";
}

TEST(FileFiltersTest, SaveFilter) {
    EXPECT_EQ(buildSaveFilter(all),
              "Portable_Float_Map_(*.PFM) *.PFM\n"
              "Radiance_HDR_(*.HDR) *.HDR\n"
              "TIFF_(*.TIF;*.TIFF) *.TIF;*.TIFF\n"
              "No_Extension_() ")
        << "second lists; kind 3 and formats without a second list left out";
    EXPECT_EQ(buildSaveFilter({}), "");
    EXPECT_EQ(buildSaveFilter({&raw}), "");
}

TEST(FileFiltersTest, EntriesAndAllFormatsLine) {
    // With true the entries take the opening lists, hence *.PIC for Radiance, which its save list
    // lacks.
    const std::vector<FilterEntry> entries = buildFilterEntries({&radiance, &tiff}, true);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].patterns, "*.HDR;*.PIC");
    // An entry points at the caller's own description, which must therefore outlive it.
    EXPECT_EQ(entries[0].description, &radiance);
    EXPECT_EQ(joinFilterPatterns(entries, "All_formats"), "All_formats *.HDR;*.PIC;*.TIF;*.TIFF");
    // Formats without patterns on either side of a real one must leave no stray semicolon.
    EXPECT_EQ(joinFilterPatterns(buildFilterEntries({&blank, &pfm, &blank}, true), "All"), "All *.PFM");
}

TEST(FileFiltersTest, TheFirstBlankOfALineSeparatesItsPatterns) {
    // Blanks and line breaks from a format plug-in cannot split a line or
    // move its separator.
    const FormatDescription spaced{1, "Wide  Gamut\nFormat", "wg; wgx\n", "wg", nullptr};
    // In the name each blank or line break becomes one underscore, so two blanks give two; in the
    // patterns they are dropped.
    const std::vector<FilterEntry> entries = buildFilterEntries({&spaced}, true);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].line, "Wide__Gamut_Format_(*.WG;*.WGX) *.WG;*.WGX");
    const std::string filter = buildOpenFilter({&spaced, &pfm}, "All_formats");
    size_t lines = 0;
    // The last line has no line break, so its end is capped at the size and the next start lies
    // past it. A trailing break would yield an empty line, which fails the separator check.
    for (size_t start = 0; start <= filter.size();) {
        const size_t end = std::min(filter.find('\n', start), filter.size());
        const std::string line = filter.substr(start, end - start);
        const size_t separator = line.find(' ');
        ASSERT_NE(separator, std::string::npos) << line;
        EXPECT_EQ(line.find(' ', separator + 1), std::string::npos) << line;
        ++lines;
        start = end + 1;
    }
    // The all-formats line and one for each of the two formats.
    EXPECT_EQ(lines, 3u);
}

} // namespace
