/*
 * Pins down the conversions between UTF-8, UTF-16 and UTF-32: accepted input must give exact
 * output, and refused input must raise Utf8Exception with an exact text. The decoder's leniency is
 * fixed here too, so tightening it breaks tests. Failure cases go through failureOf, which turns
 * the exception into a string to compare.
 */
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Utf.h"

#include <gtest/gtest.h>

#include <string>

using namespace helioscribe::system;

namespace {

std::string failureOf(auto&& f) {
    try {
        f();
    } catch (const Utf8Exception& e) {
        EXPECT_EQ(e.code, 87u);
        return e.what();
    }
    // Matches none of the expected texts, so a call that wrongly succeeds fails the comparison.
    return "no failure";
}

} // namespace

TEST(Utf, RoundTripsAndEncodings) {
    struct Case { std::wstring wide; std::string utf8; };
    // U+07FF, U+0800 and U+FFFF are the last two-byte, first three-byte and last three-byte
    // characters, the edges where the encoded length changes.
    const Case cases[] = {
        {L"", ""},
        {L"A", "A"},
        {L"\u00E9", "\xC3\xA9"},
        {L"\u20AC", "\xE2\x82\xAC"},
        {L"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        // A surrogate pair is one four-byte character; lone surrogates keep
        // their three-byte form.
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {std::wstring{L'a', wchar_t(0xDBFF), wchar_t(0xDFFF), L'b'}, "a\xF4\x8F\xBF\xBF" "b"},
        {std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, "\xED\xB8\x80\xED\xA0\xBD"},
        {std::wstring{wchar_t(0xD83D), L'x'}, "\xED\xA0\xBDx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wideToUtf8(c.wide), c.utf8);
        EXPECT_EQ(utf8ToWide(c.utf8), c.wide);
    }
}

TEST(Utf, FourByteInputBecomesASurrogatePair) {
    // The older spelling of a pair, two three-byte surrogates, still reads.
    EXPECT_EQ(utf8ToWide("\xED\xA0\xBD\xED\xB8\x80"), (std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}));
    // Beyond U+10FFFF there is no UTF-16 form.
    EXPECT_EQ(failureOf([] { utf8ToWide("\xF4\x90\x80\x80"); }), "system : utf32_t -> wchar_t : char too big");

    // The payload bits are 0, 0x1F, 0x18 and 0: 0x1F << 12 plus 0x18 << 6 is 0x1F600. The '!'
    // shows that next lands just past the four bytes.
    DecodedChar c = decodeUtf8Char("\xF0\x9F\x98\x80!");
    EXPECT_EQ(c.codePoint, 0x1F600u);
    EXPECT_EQ(*c.next, '!');
}

TEST(Utf, DecoderAcceptsWhatItDoesNotCheck) {
    // The payloads are 1 and 1, so 1 << 6 | 1 gives 0x41, although one byte would do for that
    // character.
    EXPECT_EQ(decodeUtf8Char("\xC1\x81").codePoint, 0x41u);  // overlong
    EXPECT_EQ(decodeUtf8Char("\xC0\x80").codePoint, 0u);
    EXPECT_EQ(decodeUtf8Char("\xED\xA0\x80").codePoint, 0xD800u);
    EXPECT_EQ(decodeUtf8Char("").codePoint, 0u);
}

TEST(Utf, EveryFailureText) {
    struct Case { const char* input; const char* text; };
    // In "2/3" the first number is the position of the bad byte and the second the length that the
    // start byte announces. A truncated sequence fails on the terminating zero, which is no
    // follower byte. Literals are split before "A" because it would otherwise be read as another
    // hex digit.
    const Case cases[] = {
        {"\x80", "system : UTF-8 to UTF-32 : illegal start byte"},
        {"\xFF", "system : UTF-8 to UTF-32 : illegal start byte"},
        {"\xF8\x80\x80\x80\x80", "system : UTF-8 to UTF-32 : illegal start byte"},
        {"\xC3" "A", "system : UTF-8 to UTF-32 : illegal follower byte : 2/2"},
        {"\xC3", "system : UTF-8 to UTF-32 : illegal follower byte : 2/2"},
        {"\xE2" "A", "system : UTF-8 to UTF-32 : illegal follower byte : 2/3"},
        {"\xE2\x82", "system : UTF-8 to UTF-32 : illegal follower byte : 3/3"},
        {"\xF0" "A", "system : UTF-8 to UTF-32 : illegal follower byte : 2/4"},
        {"\xF0\x9F" "A", "system : UTF-8 to UTF-32 : illegal follower byte : 3/4"},
        {"\xF0\x9F\x98", "system : UTF-8 to UTF-32 : illegal follower byte : 4/4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { decodeUtf8Char(c.input); }), c.text) << c.input;
        EXPECT_EQ(failureOf([&] { utf8ToWide(c.input); }), c.text) << c.input;
    }
    EXPECT_EQ(failureOf([] { utf8Length(nullptr); }), "system : strlen UTF-8 : null pointer");
    EXPECT_EQ(failureOf([] { wideToUtf8(static_cast<const wchar_t*>(nullptr)); }),
              "system : UTF-16 to UTF-8 : null pointer");
    EXPECT_EQ(failureOf([] { utf32ToUtf8(nullptr); }), "system : UTF-32 to UTF-8 : null pointer");
    EXPECT_EQ(failureOf([] { utf8ToWide(static_cast<const char*>(nullptr)); }),
              "system : UTF-8 to wchar_t : null pointer");
    EXPECT_EQ(failureOf([] { decodeUtf8Char(nullptr); }), "system : UTF-8 to UTF-32 : null pointer");
}

TEST(Utf, Utf32AndLength) {
    const uint32_t max[] = {0x10FFFF, 0};
    EXPECT_EQ(utf32ToUtf8(max), "\xF4\x8F\xBF\xBF");
    // Bits from 21 upwards are lost: the value takes the four-byte form for its size, but only
    // 0x41 remains, as payloads 0, 0, 1 and 1.
    const uint32_t wide[] = {(1u << 21) + 0x41, 0};
    EXPECT_EQ(utf32ToUtf8(wide), "\xF0\x80\x81\x81");
    const uint32_t mixed[] = {'a', 0xE9, 0x20AC, 0xD800, 0};
    EXPECT_EQ(utf32ToUtf8(mixed), "a\xC3\xA9\xE2\x82\xAC\xED\xA0\x80");

    EXPECT_EQ(utf8Length(""), 0);
    EXPECT_EQ(utf8Length("a\xC3\xA9\xE2\x82\xAC"), 3);
    // Counting does not validate: the decoder refuses 0xFF as a start byte, yet each one counts as
    // a character here.
    EXPECT_EQ(utf8Length("\xFF\xFF"), 2);
}
