/*
 * Converts text between a code page and UTF-16 and makes heap copies of either kind. Both
 * conversions ask the system for the length first, then convert into the caller's buffer if it is
 * large enough and into a new[] array otherwise. The caller must therefore compare the result with
 * its own buffer to know whether there is an array to delete[]. Null text gives null from the
 * conversions but a new empty string from the duplicate functions.
 */
#include "tyx/TextConversion.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace tyx {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the first maximum UTF-8 characters of text: each character is its
// lead byte and the continuation bytes after it; stops at the NUL.
size_t utf8Span(const char* text, size_t maximum) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t bytes = 0;
    for (size_t characters = 0; p[bytes] && characters < maximum; ++characters) {
        // The first byte is taken whatever it is, so a stray continuation byte counts as a
        // character. For C3 A9 41 and a maximum of 1 the result is 2 bytes.
        ++bytes;
        while (p[bytes] && isContinuation(p[bytes])) ++bytes;
    }
    return bytes;
}

} // namespace

size_t boundedLength(const char* text, size_t maximum) {
    size_t length = 0;
    while (length < maximum && text[length]) ++length;
    return length;
}

wchar_t* multiByteToWide(const char* text, UINT codePage, wchar_t* buffer, size_t bufferLength, size_t* length,
                         size_t maximum) {
    if (!text || codePage == CP_UTF7) return nullptr;
    size_t bytes = codePage == CP_UTF8 ? utf8Span(text, maximum) : boundedLength(text, maximum);
    if (bytes > size_t(INT_MAX)) return nullptr;
    // The system call rejects a length of 0, so empty text skips it. With an explicit byte count
    // the result has no terminator, hence the extra unit in needed.
    int units = bytes ? MultiByteToWideChar(codePage, 0, text, int(bytes), nullptr, 0) : 0;
    size_t needed = size_t(units) + 1;
    wchar_t* out = buffer;
    if (!out || bufferLength < needed) {
        out = new (std::nothrow) wchar_t[needed];
        if (!out) return nullptr;
    }
    if (units > 0) units = MultiByteToWideChar(codePage, 0, text, int(bytes), out, units);
    out[units] = 0;
    if (length) *length = size_t(units);
    return out;
}

char* wideToMultiByte(const wchar_t* text, UINT codePage, char* buffer, size_t bufferLength, int count) {
    if (!text) return nullptr;
    // For "ab", a count of 2 gives query 2 and a count of -1 gives query 3; needed is 3 both
    // times, and the last char is set to 0 below.
    int query = count != 0 ? WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, nullptr, nullptr) : 0;
    // A positive count leaves the terminator out of the query; -1 counts it.
    size_t needed = query == 0 ? 1 : size_t(query) + (count > 0 ? 1 : 0);
    char* out = buffer;
    if (!out || bufferLength < needed) {
        out = new (std::nothrow) char[needed];
        if (!out) return nullptr;
    }
    if (query > 0) WideCharToMultiByte(codePage, 0, text, count, out, int(needed), nullptr, nullptr);
    out[needed - 1] = 0;
    return out;
}

namespace {

template <typename Char>
Char* duplicate(const Char* text, size_t length) {
    auto* copy = new (std::nothrow) Char[length + 1];
    if (!copy) return nullptr;
    if (length) std::memcpy(copy, text, length * sizeof(Char));
    copy[length] = 0;
    return copy;
}

} // namespace

char* duplicateText(const char* text) { return duplicate(text ? text : "", text ? std::strlen(text) : 0); }

wchar_t* duplicateWideText(const wchar_t* text) { return duplicate(text ? text : L"", text ? std::wcslen(text) : 0); }

} // namespace tyx
