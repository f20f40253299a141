#pragma once
// Converters between UTF-8 (all narrow text of the system), UTF-16 (the
// Win32 wide calls) and UTF-32. Stateless; any thread. Every failure is a
// Utf8Exception with code 87 and a fixed text.
//
// utf8ToWide turns well-formed four-byte sequences into surrogate pairs;
// wideToUtf8 writes each 16-bit unit on its own (a surrogate pair becomes two
// three-byte sequences), and utf8ToWide gives such sequences back unchanged.

#include <cstdint>
#include <string>

namespace helioscribe::system {

struct DecodedChar {
    uint32_t codePoint;
    const char* next;  // first byte after the decoded sequence
};

// Number of code points: every byte that is not a continuation byte counts.
int64_t utf8Length(const char* text);
// Decodes one character; never reads past a terminator.
DecodedChar decodeUtf8Char(const char* text);
std::wstring utf8ToWide(const char* text);
inline std::wstring utf8ToWide(const std::string& text) { return utf8ToWide(text.c_str()); }
std::string wideToUtf8(const wchar_t* text);
inline std::string wideToUtf8(const std::wstring& text) { return wideToUtf8(text.c_str()); }
std::string utf32ToUtf8(const uint32_t* text);

} // namespace helioscribe::system
