#pragma once
// Text conversion between a code page (in practice UTF-8, 65001) and UTF-16
// into a buffer the caller offers, with a new[] array when that buffer is
// missing or too short: the caller deletes the result with delete[] when it
// is not its own buffer. Failures (a null text, UTF-7, no memory) give null;
// nothing here throws. Pure functions, any thread.
//
// UTF-8 is measured in characters, each a lead byte with its continuation
// bytes; the walk never passes the first NUL, also inside a truncated
// sequence. The room for the result is what the conversion really needs, so
// characters outside the BMP (two UTF-16 units each) fit.

#include "tyx/Tyx.h"

#include <cstddef>

namespace tyx {

// Bytes before the first NUL, at most maximum.
TYX_API size_t boundedLength(const char* text, size_t maximum);

// Converts at most maximum characters of text (up to its NUL) to UTF-16.
// length, when given, receives the number of units written (terminator not
// counted). Null for a null text, code page 65000 or no memory.
TYX_API wchar_t* multiByteToWide(const char* text, UINT codePage, wchar_t* buffer, size_t bufferLength,
                                 size_t* length, size_t maximum);

// Converts count units of text (-1: up to and including its terminator);
// the result is always NUL-terminated, empty when nothing converts. Null for
// a null text or no memory.
TYX_API char* wideToMultiByte(const wchar_t* text, UINT codePage, char* buffer, size_t bufferLength, int count);

// The library's one way of keeping a copy of a text (window titles, class
// and menu names, template names): a new[] array with the text and its
// terminator, freed with delete[]. Null is copied as the empty text; null
// comes back only when there is no memory. Used inside the library, not
// exported.
char* duplicateText(const char* text);
wchar_t* duplicateWideText(const wchar_t* text);

} // namespace tyx
