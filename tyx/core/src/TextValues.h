#pragma once
// What String and WideString share: formatting, trims and case mapping over
// either character width.
//
// The size estimate behind String::Vformat and WideString::Vformat: the
// number of characters a printf-style format needs, found by walking the
// format with a copy of the arguments. The result buffer is allocated once
// from it, and output beyond it is cut. Known conversions: c C s S d i o u
// x X p e f g G n, with the flags # * + - space 0, a width, a precision and
// one of the size prefixes h l L. A conversion outside that set ('E', 'a',
// "I64", "ll", "hh" and the like) abandons the estimate (-1), as does a width
// or precision of more than ten digits: the estimate could not know what
// such a conversion takes from the arguments, so every later one would be
// read with the wrong type. An abandoned format reads no argument and gives
// the empty text. A '%' that ends the format is kept as one character.

#include "Crt.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace tyx::detail {

// Enough for every floating conversion of a double: %f of the largest
// double has 309 integer digits, plus sign, point and the precision.
constexpr size_t kLongestFixedDigits = 311;

template <typename Ch>
bool readCount(const Ch*& p, size_t& value) {
    value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 10) return false;
        value = value * 10 + size_t(*p - '0');
        ++p;
    }
    return true;
}

template <typename Ch>
ptrdiff_t estimateFormat(const Ch* format, va_list arguments) {
    va_list args;
    va_copy(args, arguments);
    size_t total = 0;
    bool abandoned = false;
    const Ch* p = format;
    while (*p && !abandoned) {
        if (*p != '%') {
            ++total;
            ++p;
            continue;
        }
        ++p;
        if (*p == '%' || *p == 0) {
            ++total;
            if (*p) ++p;
            continue;
        }
        size_t width = 0;
        bool starWidth = false;
        for (;; ++p) {
            if (*p == '#') {
                total += 2;
            } else if (*p == '*') {
                int w = va_arg(args, int);
                width = size_t(w < 0 ? -int64_t(w) : w);
                starWidth = true;
            } else if (!(*p == '+' || *p == '-' || *p == ' ' || *p == '0')) {
                break;
            }
        }
        if (!starWidth && !readCount(p, width)) {
            abandoned = true;
            break;
        }
        bool hasPrecision = false;
        size_t precision = 0;
        if (*p == '.') {
            ++p;
            hasPrecision = true;
            if (*p == '*') {
                int q = va_arg(args, int);
                precision = q < 0 ? 0 : size_t(q);
                hasPrecision = q >= 0;
                ++p;
            } else if (!readCount(p, precision)) {
                abandoned = true;
                break;
            }
        }
        int prefix = 0;  // 1 narrow, 2 wide
        if (*p == 'h') {
            prefix = 1;
            ++p;
        } else if (*p == 'l') {
            prefix = 2;
            ++p;
        } else if (*p == 'L') {
            ++p;
        }
        Ch conversion = *p;
        if (!conversion) {
            ++total;  // a conversion cut off by the end of the format
            break;
        }
        ++p;
        size_t item = 1;
        switch (conversion) {
        case 'c':
        case 'C':
        case 's':
        case 'S': {
            if (conversion == 'c' || conversion == 'C') {
                (void)va_arg(args, int);
            } else {
                bool ownWidth = conversion == 's';
                bool wide = prefix == 2 || (prefix == 0 && (ownWidth == (sizeof(Ch) == sizeof(wchar_t))));
                if (wide) {
                    const wchar_t* s = va_arg(args, const wchar_t*);
                    item = s ? std::wcslen(s) : 6;
                } else {
                    const char* s = va_arg(args, const char*);
                    item = s ? std::strlen(s) : 6;
                }
            }
            item = std::max(item, width);
            if (hasPrecision && precision > width) item = std::min(item, precision);
            break;
        }
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'p':
            if (conversion == 'p')
                (void)va_arg(args, void*);
            else
                (void)va_arg(args, int);
            item = conversion == 'p' ? 16 : (conversion == 'x' || conversion == 'X') ? 8 : 11;
            item = std::max({item, width, precision});
            break;
        case 'e':
        case 'f':
        case 'g':
        case 'G':
            (void)va_arg(args, double);
            item = std::max({size_t(90), width + precision + 1, width,
                             kLongestFixedDigits + (hasPrecision ? precision : 6)});
            break;
        case 'n':
            (void)va_arg(args, void*);
            item = 0;
            break;
        default:
            abandoned = true;
            break;
        }
        total += item;
    }
    va_end(args);
    return abandoned ? -1 : ptrdiff_t(total);
}

// Formats into one new[] buffer of the estimated size plus the terminator,
// cutting output beyond the estimate; null without memory. Shared by
// String::Vformat and WideString::Vformat.
template <typename Ch>
Ch* formatWithEstimate(const Ch* format, va_list arguments) {
    ptrdiff_t estimate = format ? estimateFormat(format, arguments) : 0;
    size_t total = estimate < 0 ? 0 : size_t(estimate);
    Ch* buffer = new (std::nothrow) Ch[total + 1];
    if (!buffer) return nullptr;
    buffer[total] = 0;
    if (total) crt::vformat(buffer, total, format, arguments);
    return buffer;
}

// A string value made from a new[] buffer (null: empty), which is then freed.
template <typename S, typename Ch>
S takeText(Ch* text) {
    S result(text);
    delete[] text;
    return result;
}

// A loaded text used as the format of the arguments; an empty text gives the
// empty result without reading them.
template <typename S>
S formatLoaded(const S& format, va_list arguments) {
    if (format.IsEmpty()) return format;
    return takeText<S>(S::Vformat(format.CStr(), arguments));
}

// The one-character trims and the case mappings of String and WideString.
template <typename Text, typename Ch>
void trimLeft(Text& text, Ch ch) {
    text.erase(0, std::min(text.find_first_not_of(ch), text.size()));
}

template <typename Text, typename Ch>
void trimRight(Text& text, Ch ch) {
    size_t last = text.find_last_not_of(ch);
    text.erase(last == Text::npos ? 0 : last + 1);
}

// Maps each character up to the first NUL.
template <typename Text, typename Map>
void mapUntilNul(Text& text, Map map) {
    for (auto& c : text) {
        if (!c) break;
        c = map(c);
    }
}

} // namespace tyx::detail
