/*
 * Converts text between UTF-8, UTF-16 held in wchar_t, and UTF-32, and counts UTF-8 characters.
 * Decoding goes through one function that reads a single character and returns where the next
 * begins; encoding goes through one helper that appends a single value. All inputs are
 * zero-terminated, so a zero unit ends the text. A null pointer throws Utf8Exception, as do
 * malformed bytes met while decoding.
 */
#include "helioscribe/system/Utf.h"

#include "helioscribe/system/Exceptions.h"

namespace helioscribe::system {
namespace {

// Indexed by sequence length, then by the 1-based position of the bad byte; the empty slots are
// combinations the decoder never looks up.
const char* const followerTexts[5][5] = {
    {}, {}, {nullptr, nullptr, "system : UTF-8 to UTF-32 : illegal follower byte : 2/2"},
    {nullptr, nullptr, "system : UTF-8 to UTF-32 : illegal follower byte : 2/3",
     "system : UTF-8 to UTF-32 : illegal follower byte : 3/3"},
    {nullptr, nullptr, "system : UTF-8 to UTF-32 : illegal follower byte : 2/4",
     "system : UTF-8 to UTF-32 : illegal follower byte : 3/4",
     "system : UTF-8 to UTF-32 : illegal follower byte : 4/4"},
};

void appendUnit(std::string& out, uint32_t v) {
    if (v <= 0x7F) {
        out += char(v);
    } else if (v <= 0x7FF) {
        out += char(0xC0 | (v >> 6));
        out += char(0x80 | (v & 0x3F));
    } else if (v <= 0xFFFF) {
        // U+20AC takes this branch and becomes E2 82 AC. Surrogate values pass through it
        // unchecked, which wideToUtf8 relies on for lone ones.
        out += char(0xE0 | (v >> 12));
        out += char(0x80 | ((v >> 6) & 0x3F));
        out += char(0x80 | (v & 0x3F));
    } else {
        out += char(0xF0 | ((v >> 18) & 0x07));
        out += char(0x80 | ((v >> 12) & 0x3F));
        out += char(0x80 | ((v >> 6) & 0x3F));
        out += char(0x80 | (v & 0x3F));
    }
}

} // namespace

int64_t utf8Length(const char* text) {
    if (!text) throw Utf8Exception("system : strlen UTF-8 : null pointer");
    int64_t n = 0;
    // Counts the bytes that are not followers (10xxxxxx) and validates nothing, so malformed text
    // gets a count rather than an exception.
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if ((*p & 0xC0) != 0x80) ++n;
    return n;
}

DecodedChar decodeUtf8Char(const char* text) {
    if (!text) throw Utf8Exception("system : UTF-8 to UTF-32 : null pointer");
    auto p = reinterpret_cast<const unsigned char*>(text);
    unsigned b0 = p[0];
    if (b0 < 0x80) return {b0, text + 1};
    int length = 0;
    // The leading one bits give the length: E2 gives 3. A stray follower byte gives 1 and F8 or
    // above at least 5, both refused below.
    for (unsigned mask = 0x80; mask && (b0 & mask); mask >>= 1) ++length;
    if (length < 2 || length > 4) throw Utf8Exception("system : UTF-8 to UTF-32 : illegal start byte");
    // Stops at the first bad byte. The terminator is no follower either, so a sequence cut short
    // throws before anything beyond the terminator is read.
    for (int i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) throw Utf8Exception(followerTexts[length][i + 1]);
    uint32_t cp;
    if (length == 2)
        cp = (b0 & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    else if (length == 3)
        cp = (b0 & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    else
        cp = (b0 & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    return {cp, text + length};
}

std::wstring utf8ToWide(const char* text) {
    if (!text) throw Utf8Exception("system : UTF-8 to wchar_t : null pointer");
    std::wstring out;
    const char* p = text;
    while (*p) {
        bool fourByte = (static_cast<unsigned char>(*p) & 0xF8) == 0xF0;
        DecodedChar c = decodeUtf8Char(p);
        // Four bytes can encode more than Unicode allows: F4 90 80 80 decodes to 0x110000 and
        // throws here.
        if (c.codePoint > 0xFFFF) {
            // Only a well-formed four-byte sequence of a real supplementary
            // character becomes a surrogate pair; anything else is too big.
            if (!fourByte || c.codePoint < 0x10000 || c.codePoint > 0x10FFFF)
                throw Utf8Exception("system : utf32_t -> wchar_t : char too big");
            // For U+1F600, v is 0xF600, giving the pair D83D DE00.
            uint32_t v = c.codePoint - 0x10000;
            out += wchar_t(0xD800 | (v >> 10));
            out += wchar_t(0xDC00 | (v & 0x3FF));
        } else {
            out += wchar_t(c.codePoint);
        }
        p = c.next;
    }
    return out;
}

std::string wideToUtf8(const wchar_t* text) {
    if (!text) throw Utf8Exception("system : UTF-16 to UTF-8 : null pointer");
    std::string out;
    for (const wchar_t* p = text; *p; ++p) {
        const uint32_t unit = uint16_t(*p);
        // At the last unit this reads the terminator, which is no low surrogate, so a trailing
        // high surrogate counts as lone.
        const uint32_t next = uint16_t(p[1]);
        // A surrogate pair is one character and gets its one standard
        // spelling; a lone surrogate keeps its three-byte form.
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            appendUnit(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++p;
        } else {
            appendUnit(out, unit);
        }
    }
    return out;
}

std::string utf32ToUtf8(const uint32_t* text) {
    if (!text) throw Utf8Exception("system : UTF-32 to UTF-8 : null pointer");
    std::string out;
    // Each element is encoded by itself; unlike in wideToUtf8, two neighbouring surrogates are not
    // joined.
    for (const uint32_t* p = text; *p; ++p) appendUnit(out, *p);
    return out;
}

} // namespace helioscribe::system
