// Command files: the same lines written in every supported encoding, with
// and without a byte-order mark, give the same argument vector; malformed
// text and missing files fail with their texts.

#include "helioscribe/system/CommandLine.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace helioscribe::system;
using helioscribe::testing::TempFolder;

namespace {

struct FreeBlock {
    void operator()(char** block) const { std::free(block); }
};
using ArgumentBlock = std::unique_ptr<char*[], FreeBlock>;

std::vector<std::string> argumentsOf(const std::string& path) {
    ArgumentBlock block(readArgumentFile(path.c_str()));
    std::vector<std::string> arguments;
    for (int i = 0; i < countArguments(block.get()); ++i) arguments.push_back(block[i]);
    return arguments;
}

std::string failureOf(const char* path) {
    try {
        std::free(readArgumentFile(path));
    } catch (const CommandLineException& e) {
        return e.what();
    }
    return "(no failure)";
}

// The lines of the job, with every kind of line end and blank lines between
// them. U+041A holds a 1A byte in UTF-16, the end of a file in text mode;
// U+1F600 takes a surrogate pair.
const std::u32string job = U"\r\n-f32\r\n\r\n-out:C:\\Bilder\\\u00DCber \u041A.tif\n"
                           U"a.jpg,5.6,0.01,0\r  spaced \U0001F600 value \n\n";
const std::vector<std::string> jobArguments = {
    "<file>", "-f32", "-out:C:\\Bilder\\\xC3\x9C" "ber \xD0\x9A.tif", "a.jpg,5.6,0.01,0",
    "  spaced \xF0\x9F\x98\x80 value "};

std::string encode(const std::u32string& text, int unitSize, bool bigEndian, bool mark) {
    std::u32string units = mark ? U"\uFEFF" + text : text;
    std::string bytes;
    auto put = [&](uint32_t unit) {
        for (int k = 0; k < unitSize; ++k) {
            const int shift = 8 * (bigEndian ? unitSize - 1 - k : k);
            bytes += char((unit >> shift) & 0xFF);
        }
    };
    for (char32_t c : units) {
        if (unitSize == 2 && c > 0xFFFF) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return bytes;
}

std::string utf8(const std::u32string& text, bool mark) {
    std::vector<uint32_t> codePoints(text.begin(), text.end());
    codePoints.push_back(0);
    return (mark ? "\xEF\xBB\xBF" : "") + utf32ToUtf8(codePoints.data());
}

TEST(ArgumentFile, EveryEncodingGivesTheSameVector) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"utf8-mark", utf8(job, true)},
        {"utf8-plain", utf8(job, false)},  // read as 8-bit text: the same bytes
        {"utf16le-mark", encode(job, 2, false, true)},
        {"utf16be-mark", encode(job, 2, true, true)},
        {"utf16le-plain", encode(job, 2, false, false)},
        {"utf16be-plain", encode(job, 2, true, false)},
        {"utf32le-mark", encode(job, 4, false, true)},
        {"utf32be-mark", encode(job, 4, true, true)},
        {"utf32le-plain", encode(job, 4, false, false)},
        {"utf32be-plain", encode(job, 4, true, false)},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        folder.write(c.name, c.bytes);
        EXPECT_EQ(argumentsOf(folder.file(c.name)), jobArguments) << c.name;
    }

    // One-character lines in UTF-16 without a mark also read as four-byte
    // units that decode (to unassigned planes); they are still UTF-16.
    folder.write("short", encode(U"a\nb\n", 2, false, false));
    EXPECT_EQ(argumentsOf(folder.file("short")), (std::vector<std::string>{"<file>", "a", "b"}));
    // Nothing but a mark and blank lines.
    folder.write("empty", "\xEF\xBB\xBF\r\n\r\n");
    EXPECT_EQ(argumentsOf(folder.file("empty")), std::vector<std::string>{"<file>"});
}

// A file without a mark that is not UTF-8 is text in the ANSI code page.
TEST(ArgumentFile, TextThatIsNotUtf8IsAnsi) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are Western European";
    TempFolder folder;
    folder.write("ansi", "caf\xE9\r\n\x80 \xDC" "ber\n");
    EXPECT_EQ(argumentsOf(folder.file("ansi")),
              (std::vector<std::string>{"<file>", "caf\xC3\xA9", "\xE2\x82\xAC \xC3\x9C" "ber"}));
}

// The vector is one block: the pointers, their null, then the texts in order.
TEST(ArgumentFile, PointersAndTextsAreOneBlock) {
    TempFolder folder;
    folder.write("job", "\xEF\xBB\xBF-f32\n-out:x.tif\na.jpg,5.6,0.01,0\n");
    ArgumentBlock block(readArgumentFile(folder.file("job").c_str()));
    ASSERT_EQ(countArguments(block.get()), 4);
    EXPECT_EQ(block[4], nullptr);
    const char* text = reinterpret_cast<const char*>(block.get() + 5);
    const char* const expected[] = {"<file>", "-f32", "-out:x.tif", "a.jpg,5.6,0.01,0"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(block[i], text) << i;
        EXPECT_STREQ(block[i], expected[i]);
        text += std::strlen(expected[i]) + 1;
    }
    EXPECT_EQ(countArguments(nullptr), 0);
}

TEST(ArgumentFile, FailuresNameTheFile) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
        const char* fault;  // the text before " in argument file '<path>'"
    };
    const Case cases[] = {
        {"truncated-utf8", "\xEF\xBB\xBF-a\n\xC3", "malformed UTF-8 text"},
        {"stray-follower", "\xEF\xBB\xBF-a\x80\n", "malformed UTF-8 text"},
        {"overlong", "\xEF\xBB\xBF\xC0\xAF", "malformed UTF-8 text"},
        {"encoded-surrogate", "\xEF\xBB\xBF\xED\xA0\x80", "malformed UTF-8 text"},
        {"nul-utf8", std::string("\xEF\xBB\xBF-a\0b", 7), "malformed UTF-8 text"},
        {"lone-high", encode(U"-a", 2, false, true) + std::string("\x00\xD8", 2), "malformed UTF-16 text"},
        {"lone-low", encode(U"-a", 2, true, true) + std::string("\xDC\x00", 2), "malformed UTF-16 text"},
        {"odd-utf16", encode(U"-a", 2, false, true) + "b", "malformed UTF-16 text"},
        {"nul-utf16", encode(std::u32string(U"-a\0b", 4), 2, false, true), "malformed UTF-16 text"},
        {"beyond-utf32", encode(U"-a", 4, false, true) + std::string("\x00\x00\x11\x00", 4), "malformed UTF-32 text"},
        {"short-utf32", encode(U"-a", 4, true, true) + "b", "malformed UTF-32 text"},
        {"nul-plain", std::string("-a\0", 3), "malformed UTF-16 text"},
    };
    for (const Case& c : cases) {
        folder.write(c.name, c.bytes);
        const std::string path = folder.file(c.name);
        EXPECT_EQ(failureOf(path.c_str()), std::string(c.fault) + " in argument file '" + path + "'") << c.name;
    }

    const std::string missing = folder.file("missing.txt");
    EXPECT_EQ(failureOf(missing.c_str()), "can't open argument file '" + missing + "'");
    EXPECT_EQ(failureOf(folder.path().c_str()), "can't open argument file '" + folder.path() + "'");
    EXPECT_EQ(failureOf(nullptr), "PRECONDITION FAILED: argument file name != 0");
    // The text is cut to its 1024-byte buffer.
    const std::string longName = folder.file(std::string(1100, 'x'));
    EXPECT_EQ(failureOf(longName.c_str()), ("can't open argument file '" + longName).substr(0, 1023));
}

} // namespace
