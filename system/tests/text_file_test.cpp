/*
 * Checks the text reader and writer against files whose bytes are spelled out in the tests. Reader
 * tests put a mark and encoded text into a temporary folder, open the stream, let TextFileReader
 * settle the encoding in open, and then compare code points from readChar or UTF-8 lines from
 * readLine. Writer tests go the other way, from UTF-8 text to the exact bytes on disk. The stream
 * belongs to the caller throughout: open comes before reading or writing, and the test closes it
 * afterwards.
 */
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/TextFile.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <io.h>

#include <string>
#include <vector>

using namespace helioscribe::system;
using helioscribe::testing::TempFolder;

namespace {

// Every character of the reader, through readChar, until -1.
// -1 ends the input for the caller; after a true end a further read is -1 again.
std::vector<int32_t> readAllChars(const TempFolder& tmp, const std::string& name, int32_t* encoding = nullptr,
                                  bool* swapped = nullptr) {
    std::FILE* f = openFile(tmp.file(name), "rb");
    EXPECT_NE(f, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
    // above and the null stream is kept from the reader here.
    if (!f) return {};
    TextFileReader reader;
    reader.open(f);
    // The encoding and byte order are settled by open, so they can be taken before the first
    // character is read.
    if (encoding) *encoding = reader.encoding;
    if (swapped) *swapped = reader.swapBytes;
    std::vector<int32_t> chars;
    for (int32_t c; (c = reader.readChar()) != -1;) chars.push_back(c);
    // -1 can also come from a stray continuation byte, with bytes still unread behind it, so the
    // repeated read is checked just at a true end of the stream.
    if (std::feof(f)) {
        EXPECT_EQ(reader.readChar(), -1);
    }
    std::fclose(f);
    return chars;
}

std::vector<std::string> readAllLines(const TempFolder& tmp, const std::string& name) {
    std::FILE* f = openFile(tmp.file(name), "rb");
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    TextFileReader reader;
    reader.open(f);
    std::vector<std::string> lines;
    for (;;) {
        std::string line = reader.readLine();
        // A last line without a line end comes back with the end already reached, so it is stored
        // before the loop tests for the end. An empty string means that no text was left.
        if (!line.empty()) lines.push_back(line);
        // A read error does not set the end flag; without the ferror test the loop could run
        // forever.
        if (std::feof(f) || std::ferror(f)) break;
    }
    std::fclose(f);
    return lines;
}

// Low byte first, whatever the byte order of the host: U+041A becomes 1A 04.
std::string utf16le(const std::u16string& s) {
    std::string out;
    for (char16_t u : s) { out += char(u & 0xFF); out += char(u >> 8); }
    return out;
}
// High byte first: U+041A becomes 04 1A, which the reader has to swap.
std::string utf16be(const std::u16string& s) {
    std::string out;
    for (char16_t u : s) { out += char(u >> 8); out += char(u & 0xFF); }
    return out;
}
// The shift grows from 0 to 24, so U+1F600 becomes 00 F6 01 00.
std::string utf32le(const std::u32string& s) {
    std::string out;
    for (char32_t u : s)
        for (int i = 0; i < 4; ++i) out += char((u >> (8 * i)) & 0xFF);
    return out;
}
// The shift falls from 24 to 0, so U+1F600 becomes 00 01 F6 00.
std::string utf32be(const std::u32string& s) {
    std::string out;
    for (char32_t u : s)
        for (int i = 3; i >= 0; --i) out += char((u >> (8 * i)) & 0xFF);
    return out;
}

std::vector<int32_t> codes(const std::u32string& s) { return std::vector<int32_t>(s.begin(), s.end()); }

} // namespace

TEST(TextFile, DetectsEveryMarkTheReaderAccepts) {
    TempFolder tmp;
    // 0x1A and the 0D 0A byte pair inside units: U+041A (1A 04), U+0A0D (0D 0A), U+1A0D.
    const std::u32string text = U"A\u041A\u0A0D\u1A0Dz\u00E4";
    const std::u16string text16 = u"A\u041A\u0A0D\u1A0Dz\u00E4";
    // Literals with zero bytes are given a length, because a string made from a plain pointer
    // stops at the first 00. The split literals keep a following letter such as A from being read
    // as part of the hex escape.
    struct Case { const char* name; std::string bytes; int32_t encoding; bool swapped; };
    const Case cases[] = {
        {"utf8", "\xEF\xBB\xBF" "A\xD0\x9A\xE0\xA8\x8D\xE1\xA8\x8Dz\xC3\xA4", TextEncodingUtf8, false},
        {"utf16le", "\xFF\xFE" + utf16le(text16), TextEncodingUtf16, false},
        {"utf16be", std::string("\xFE\xFF") + utf16be(text16), TextEncodingUtf16, true},
        {"utf32le", std::string("\xFF\xFE\x00\x00", 4) + utf32le(text), TextEncodingUtf32, false},
        {"utf32be", std::string("\x00\x00\xFE\xFF", 4) + utf32be(text), TextEncodingUtf32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmp.write(c.name, c.bytes);
        int32_t encoding = 0;
        bool swapped = true;
        EXPECT_EQ(readAllChars(tmp, c.name, &encoding, &swapped), codes(text));
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_EQ(swapped, c.swapped);
        // Lines come out as UTF-8 whatever the file's encoding. The bytes 0D 0A inside U+0A0D must
        // not split the line, so line ends have to be looked for in decoded characters.
        EXPECT_EQ(readAllLines(tmp, c.name),
                  std::vector<std::string>{"A\xD0\x9A\xE0\xA8\x8D\xE1\xA8\x8Dz\xC3\xA4"});
    }

    // Unmarked text is 8-bit: each byte is a code point.
    tmp.write("plain", "a\xE4\x1A" "b");
    int32_t encoding = 0;
    bool swapped = true;
    EXPECT_EQ(readAllChars(tmp, "plain", &encoding, &swapped), (std::vector<int32_t>{'a', 0xE4, 0x1A, 'b'}));
    EXPECT_EQ(encoding, TextEncoding8Bit);
    EXPECT_FALSE(swapped);
}

// A text-mode stream on Windows takes 1A as the end of input and turns 0D 0A into 0A. Either would
// cut the text short or shift the two-byte units behind it.
TEST(TextFile, Utf16WithByte1AIsReadWhole) {
    TempFolder tmp;
    // U+001A itself, U+1A1A, and a CR LF line end inside the text.
    std::u16string units = u"x\u001A\u1A1Ay\r\nsecond\u0A0D";
    tmp.write("f", "\xFF\xFE" + utf16le(units));
    std::vector<int32_t> expected(units.begin(), units.end());
    EXPECT_EQ(readAllChars(tmp, "f"), expected);
    EXPECT_EQ(readAllLines(tmp, "f"),
              (std::vector<std::string>{"x\x1A\xE1\xA8\x9Ay", "second\xE0\xA8\x8D"}));

    // A caller that opened the stream in text mode still gets every unit.
    std::FILE* f = openFile(tmp.file("f"), "r");
    ASSERT_NE(f, nullptr);
    TextFileReader reader;
    reader.open(f);
    std::vector<int32_t> got;
    for (int32_t c; (c = reader.readChar()) != -1;) got.push_back(c);
    std::fclose(f);
    // The expected list still holds both the CR and the LF, so the reader has to work around the
    // translation of the stream it was given.
    EXPECT_EQ(got, expected);
}

TEST(TextFile, ShortAndEmptyFiles) {
    TempFolder tmp;
    // FF FE also begins the UTF-32 mark, but with nothing behind it the file is UTF-16.
    tmp.write("ffe", "\xFF\xFE");
    int32_t encoding = 0;
    EXPECT_TRUE(readAllChars(tmp, "ffe", &encoding).empty());
    EXPECT_EQ(encoding, TextEncodingUtf16);

    // With 00 00 behind it, FF FE is the UTF-32 mark, not a UTF-16 mark followed by U+0000.
    tmp.write("ffe00", std::string("\xFF\xFE\x00\x00", 4));
    EXPECT_TRUE(readAllChars(tmp, "ffe00", &encoding).empty());
    EXPECT_EQ(encoding, TextEncodingUtf32);

    // Looking for a mark must not swallow text: the one byte read in the search still comes out as
    // a character.
    tmp.write("one", "Q");
    EXPECT_EQ(readAllChars(tmp, "one", &encoding), std::vector<int32_t>{'Q'});
    EXPECT_EQ(encoding, TextEncoding8Bit);

    tmp.write("bom", "\xEF\xBB\xBF");
    EXPECT_TRUE(readAllChars(tmp, "bom", &encoding).empty());
    EXPECT_EQ(encoding, TextEncodingUtf8);

    tmp.write("empty", "");
    EXPECT_TRUE(readAllChars(tmp, "empty", &encoding).empty());
    EXPECT_EQ(encoding, TextEncoding8Bit);
    std::FILE* f = openFile(tmp.file("empty"), "rb");
    ASSERT_NE(f, nullptr);
    TextFileReader reader;
    reader.open(f);
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_TRUE(std::feof(f));
    std::fclose(f);

    // An odd last byte of a UTF-16 file is no unit.
    tmp.write("odd", std::string("\xFF\xFE" "a\x00" "b", 5));
    // After the mark, 61 00 gives 'a' and the lone 62 is dropped without an error.
    EXPECT_EQ(readAllChars(tmp, "odd"), std::vector<int32_t>{'a'});
}

TEST(TextFile, Utf16SurrogatesComeOneByOne) {
    TempFolder tmp;
    tmp.write("f", "\xFF\xFE" + utf16le(u"\U0001F600"));
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give D83D, its lower ten 0x200 give
    // DE00. readChar hands out these units without joining them.
    EXPECT_EQ(readAllChars(tmp, "f"), (std::vector<int32_t>{0xD83D, 0xDE00}));
    // readLine gives the pair its one UTF-8 spelling, as a UTF-32 file does.
    EXPECT_EQ(readAllLines(tmp, "f"), std::vector<std::string>{"\xF0\x9F\x98\x80"});

    tmp.write("g", std::string("\xFF\xFE\x00\x00", 4) + utf32le(U"\U0001F600"));
    EXPECT_EQ(readAllChars(tmp, "g"), std::vector<int32_t>{0x1F600});
    EXPECT_EQ(readAllLines(tmp, "g"), std::vector<std::string>{"\xF0\x9F\x98\x80"});
}

TEST(TextFile, LinesSkipEmptyOnesAndLineEnds) {
    TempFolder tmp;
    tmp.write("f", "\xEF\xBB\xBF" "a\r\n\r\nb\r\n");
    std::FILE* f = openFile(tmp.file("f"), "rb");
    ASSERT_NE(f, nullptr);
    TextFileReader reader;
    reader.open(f);
    EXPECT_EQ(reader.readLine(), "a");
    // This call first passes over what is left of the line end and the empty line, then collects
    // b.
    EXPECT_EQ(reader.readLine(), "b");
    // The end flag is set when a read runs past the last byte, so it is still clear after b and a
    // caller needs one more call, which returns an empty string.
    EXPECT_FALSE(std::feof(f));
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_TRUE(std::feof(f));
    std::fclose(f);

    tmp.write("last", "one\rtwo\n\nthree");
    // A lone CR and a lone LF end a line just as the pair does, and the last line needs no line
    // end.
    EXPECT_EQ(readAllLines(tmp, "last"), (std::vector<std::string>{"one", "two", "three"}));
    tmp.write("w", "\xFF\xFE" + utf16le(u"\r\n\nA\r\r\nB"));
    EXPECT_EQ(readAllLines(tmp, "w"), (std::vector<std::string>{"A", "B"}));
}

TEST(TextFile, Utf8AndEightBitCharacters) {
    TempFolder tmp;
    tmp.write("u", "\xEF\xBB\xBF\xC3\xA4");
    EXPECT_EQ(readAllChars(tmp, "u"), std::vector<int32_t>{0xE4});
    EXPECT_EQ(readAllLines(tmp, "u"), std::vector<std::string>{"\xC3\xA4"});
    tmp.write("b", "\xE4");
    EXPECT_EQ(readAllChars(tmp, "b"), std::vector<int32_t>{0xE4});
    // An 8-bit line keeps its raw byte: E4 is not turned into C3 A4, so such a line need not be
    // valid UTF-8.
    EXPECT_EQ(readAllLines(tmp, "b"), std::vector<std::string>{"\xE4"});

    // A stray continuation byte ends the input; so does a sequence cut by the end.
    tmp.write("stray", "\xEF\xBB\xBF" "a\x80" "b");
    EXPECT_EQ(readAllChars(tmp, "stray"), std::vector<int32_t>{'a'});
    tmp.write("cut", "\xEF\xBB\xBF" "a\xE2\x82");
    EXPECT_EQ(readAllChars(tmp, "cut"), std::vector<int32_t>{'a'});
    tmp.write("four", "\xEF\xBB\xBF\xF0\x9F\x98\x80");
    EXPECT_EQ(readAllChars(tmp, "four"), std::vector<int32_t>{0x1F600});

    // Other malformed sequences throw.
    tmp.write("bad", "\xEF\xBB\xBF\xC3\x41");
    std::FILE* f = openFile(tmp.file("bad"), "rb");
    ASSERT_NE(f, nullptr);
    TextFileReader reader;
    reader.open(f);
    // C3 calls for one continuation byte, and 41 is not one.
    EXPECT_THROW(reader.readChar(), Utf8Exception);
    std::fclose(f);
}

TEST(TextFile, WriterRoundTripsEveryEncoding) {
    TempFolder tmp;
    struct Case { int32_t encoding; std::string bytes; };
    // The 8-bit case passes the UTF-8 bytes through with no mark, and the wide ones are
    // little-endian. An encoding that is none of the four, here 7, writes nothing and does not
    // throw.
    const Case cases[] = {
        {TextEncoding8Bit, "k=v\xC3\xA4\n\n"},
        {TextEncodingUtf8, "\xEF\xBB\xBF" "k=v\xC3\xA4\n\n"},
        {TextEncodingUtf16, "\xFF\xFE" + utf16le(u"k=v\u00E4\n\n")},
        {TextEncodingUtf32, std::string("\xFF\xFE\x00\x00", 4) + utf32le(U"k=v\u00E4\n\n")},
        {7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        std::FILE* f = openFile(tmp.file("w.txt"), "wb");
        ASSERT_NE(f, nullptr);
        TextFileWriter writer;
        writer.open(f, c.encoding);
        writer.write("k=");
        writer.writeLine("v\xC3\xA4");
        writer.writeLine("");
        std::fclose(f);
        EXPECT_EQ(tmp.read("w.txt"), c.bytes);
        if (c.encoding >= TextEncodingUtf8 && c.encoding <= TextEncodingUtf32) {
            // Two lines were written, but readLine skips the empty one.
            EXPECT_EQ(readAllLines(tmp, "w.txt"), std::vector<std::string>{"k=v\xC3\xA4"});
        }
    }
}

TEST(TextFile, Utf16WriterTakesWhatTheConverterTakes) {
    TempFolder tmp;
    std::FILE* f = openFile(tmp.file("w.txt"), "wb");
    ASSERT_NE(f, nullptr);
    TextFileWriter writer;
    writer.open(f, TextEncodingUtf16);
    writer.write("a\xF0\x9F\x98\x80" "b\xED\xA0\xBD");  // a pair, and a lone surrogate in three bytes
    // The bytes stand for 0x110000. The text is converted as a whole before output, so even the
    // valid c in front is missing from the file.
    EXPECT_THROW(writer.write("c\xF4\x90\x80\x80"), Utf8Exception);  // past U+10FFFF: nothing written
    std::fclose(f);
    // The lone surrogate D83D is added as the raw bytes 3D D8, since a u"" literal cannot spell
    // it.
    EXPECT_EQ(tmp.read("w.txt"), "\xFF\xFE" + utf16le(u"a\U0001F600b") + std::string("\x3D\xD8", 2));

    // UTF-32 takes it.
    f = openFile(tmp.file("w32.txt"), "wb");
    ASSERT_NE(f, nullptr);
    // The same writer serves a second stream: open sets it up anew, even after a write that threw.
    writer.open(f, TextEncodingUtf32);
    writer.write("\xF0\x9F\x98\x80");
    std::fclose(f);
    EXPECT_EQ(tmp.read("w32.txt"), std::string("\xFF\xFE\x00\x00", 4) + utf32le(U"\U0001F600"));
}

TEST(TextFile, WriteErrorsThrow) {
    TempFolder tmp;
    tmp.write("r.txt", "x");
    std::FILE* f = openFile(tmp.file("r.txt"), "rb");
    ASSERT_NE(f, nullptr);
    TextFileWriter writer;
    // The stream is open for reading alone, so the failure already shows in open, when the mark is
    // written.
    EXPECT_THROW(writer.open(f, TextEncodingUtf16), IoException);
    std::fclose(f);
}

TEST(TextFile, OpenFileAndPositions) {
    TempFolder tmp;
    EXPECT_EQ(openFile(tmp.file("missing.txt"), "rb"), nullptr);
    // C3 followed by a dot is not valid UTF-8. Such a name gives null, like a missing file, and
    // not an exception.
    EXPECT_EQ(openFile(tmp.file("bad\xC3.txt"), "wb"), nullptr);

    const std::string name = tmp.file("\xC3\xA4\xE2\x82\xAC.txt");
    std::FILE* f = openFile(name, "w+b");
    ASSERT_NE(f, nullptr);
    // The handle is not inherited by child processes.
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);

    EXPECT_EQ(filePosition(f), 0);
    std::fputs("0123456789", f);
    EXPECT_EQ(filePosition(f), 10);
    // C demands a repositioning between a write and a read on the same stream, so this call also
    // makes the fgetc below valid.
    EXPECT_EQ(setFilePosition(f, 4), 0);
    EXPECT_EQ(filePosition(f), 4);
    EXPECT_EQ(std::fgetc(f), '4');
    std::fclose(f);
    EXPECT_EQ(tmp.read("\xC3\xA4\xE2\x82\xAC.txt"), "0123456789");
    EXPECT_EQ(filePosition(nullptr), -1);
}
