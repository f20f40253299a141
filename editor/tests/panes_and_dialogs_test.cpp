// The output pane's line breaks, the about box's processor line and the
// text-file dialog's decoding of files in every usual encoding.

#include "views/AboutDlg.h"
#include "views/OutputDlg.h"
#include "views/TextDlg.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A line feed gains a carriage return only when none stands right before it, so "a\r\r\nb" passes
// unchanged, while "\n\n" grows from two bytes to four because the second line feed follows
// another line feed. A carriage return inside the text stays, but one at the very end is dropped.
TEST(OutputDlgTest, LineBreaksBecomeCrLf) {
    const struct {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"line feed", "a\nb", "a\r\nb"},
        {"carriage return and line feed", "a\r\nb", "a\r\nb"},
        {"lone carriage return", "a\rb", "a\rb"},
        {"final carriage return dropped", "a\r", "a"},
        {"final line feed", "a\n", "a\r\n"},
        {"carriage returns before a line feed", "a\r\r\nb", "a\r\r\nb"},
        {"line feeds only", "\n\n", "\r\n\r\n"},
        {"UTF-8 passes", "\xC3\xA4\n\xE2\x82\xAC", "\xC3\xA4\r\n\xE2\x82\xAC"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OutputDlg::ConvertLineBreaks(c.text), c.shown) << c.what;
}

// A set counts as present only when its property is exactly "1"; "1 " with a blank and "true"
// count as off. Each set adds a blank and its name after "Edition ", hence the two blanks before
// SSE and the one left at the end when both are off. A null count adds nothing, which leaves three
// blanks before "64".
TEST(AboutDlgTest, CpuText) {
    const struct {
        const char* what;
        const char *count, *sse, *sse2;
        const char* text;
    } cases[] = {
        {"both instruction sets", "8", "1", "1", "CPU count: 8  64 Bit Edition  SSE SSE2"},
        {"SSE2 off", "8", "1", "0", "CPU count: 8  64 Bit Edition  SSE"},
        {"SSE off", "8", "0", "1", "CPU count: 8  64 Bit Edition  SSE2"},
        {"not exactly 1", "4", "1 ", "true", "CPU count: 4  64 Bit Edition "},
        {"properties not set", nullptr, nullptr, nullptr, "CPU count:   64 Bit Edition "},
    };
    for (const auto& c : cases) EXPECT_EQ(AboutDlg::CpuText("CPU count: ", c.count, c.sse, c.sse2), c.text) << c.what;
}

// The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the longer one must be
// recognised first. The joined pair is D83D DE00: 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600. A half
// without its partner, and the value 0x110000, become U+FFFD. In the malformed row 0xC3 takes the
// "(" after it along into one U+FFFD.
TEST(TextDlgTest, DecodesEveryUsualEncoding) {
    const std::string lines = "License\r\n\xC3\xA4 \xE2\x82\xAC\r\n";  // "License", CR LF, a-umlaut, euro sign
    const struct {
        const char* what;
        // Rows with zero bytes give their length, since a string made from a bare literal would
        // end at the first zero: 2 bytes of mark and 14 units of 2 bytes make 30. Literals are
        // split after a hex escape because a following "a" or "b" would be read as another hex
        // digit.
        std::string bytes;
        std::string text;
    } cases[] = {
        {"UTF-8 with mark and CR LF", "\xEF\xBB\xBF" + lines, lines},
        {"UTF-16LE with mark",
         std::string("\xFF\xFE" "L\0i\0c\0e\0n\0s\0e\0\r\0\n\0\xE4\0 \0\xAC\x20\r\0\n\0", 30), lines},
        {"UTF-16BE with mark",
         std::string("\xFE\xFF\0L\0i\0c\0e\0n\0s\0e\0\r\0\n\0\xE4\0 \x20\xAC\0\r\0\n", 30), lines},
        {"UTF-32LE with mark", std::string("\xFF\xFE\0\0" "A\0\0\0\x00\xF6\x01\0", 12), "A\xF0\x9F\x98\x80"},
        {"8-bit: bytes as Latin-1", "caf\xE9 \xFF\x80", "caf\xC3\xA9 \xC3\xBF\xC2\x80"},
        {"surrogate pair joined", std::string("\xFF\xFE" "=\xD8\0\xDE", 6), "\xF0\x9F\x98\x80"},
        {"lone high surrogate", std::string("\xFF\xFE" "=\xD8" "a\0", 6), "\xEF\xBF\xBD" "a"},
        {"lone low surrogate", std::string("\xFF\xFE\0\xDE" "a\0", 6), "\xEF\xBF\xBD" "a"},
        {"high surrogate at the end", std::string("\xFF\xFE" "a\0=\xD8", 6), "a\xEF\xBF\xBD"},
        {"code point 0 adds nothing", std::string("\xFF\xFE" "a\0\0\0b\0", 8), "ab"},
        {"malformed UTF-8", "\xEF\xBB\xBF" "a\xC3(b\x80" "c", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"},
        {"UTF-32 beyond U+10FFFF", std::string("\xFF\xFE\0\0\0\0\x11\0z\0\0\0", 12), "\xEF\xBF\xBDz"},
        {"empty file", "", ""},
        {"mark alone", "\xEF\xBB\xBF", ""},
    };
    helioscribe::testing::TempFolder folder;
    for (const auto& c : cases) {
        folder.write("license_en.txt", c.bytes);
        EXPECT_EQ(TextDlg::LoadText(folder.file("license_en.txt")), c.text) << c.what;
    }
}

// The licence and the credits delivered where "licenses.dir" points, as
// the Help menu shows them: the project's licence, and each library the
// binaries contain with its licence.
TEST(TextDlgTest, DeliveredLicenceAndCreditsNameTheProjectAndEveryLibrary) {
    const std::string delivered = HELIO_LICENSES_DIR;
    // A leading slash marks a Unix path, which Wine shows under drive Z:, so "/x/y" becomes
    // "Z:/x/y"; other paths stay as given.
    const std::string folder = (delivered[0] == '/' ? "Z:" : "") + delivered;
    const std::string license = TextDlg::LoadText(folder + "/license_en.txt");
    EXPECT_NE(license.find("MIT License"), std::string::npos);
    EXPECT_NE(license.find("Copyright (c) 2026 The Helioscribe developers"), std::string::npos);
    EXPECT_NE(license.find("\r\n"), std::string::npos) << "lines end as the edit control breaks them";
    const std::string credits = TextDlg::LoadText(folder + "/credits_en.txt");
    for (const char* named : {"GCC Runtime Library Exception", "libstdc++", "mingw-w64 runtime", "Zope Public License",
                              "winpthreads", "MIT", "zlib licence", "OpenEXR", "BSD 3-clause",
                              "public domain"})
        EXPECT_NE(credits.find(named), std::string::npos) << named;
    EXPECT_EQ(credits.find("GoogleTest"), std::string::npos) << "only the tests link it";
}

// A missing file, a folder and a null name all give "", as an empty file does, so a caller cannot
// tell these cases apart by the text.
TEST(TextDlgTest, MissingFileGivesEmptyText) {
    helioscribe::testing::TempFolder folder;
    EXPECT_EQ(TextDlg::LoadText(folder.file("credits_xx.txt")), "");
    EXPECT_EQ(TextDlg::LoadText(folder.path()), "") << "a folder";
    EXPECT_EQ(TextDlg::ReadText(nullptr), "");
}

} // namespace
