#pragma once
// The C runtime's own bounded formatters, called by name from msvcrt.dll.
// The compiler's default C99 stdio replaces them with versions whose
// truncation results differ: msvcrt's return -1 when the output is longer
// than the limit, write no terminator when it cuts, and return the limit
// when the output fills it exactly. They also read %s and %S by the format's
// own width (%S in a narrow format is a wide string), as the framework's
// size estimates expect.

#include "tyx/Tyx.h"

#include <cstdarg>
#include <cstddef>

namespace tyx::crt {

// _vsnprintf and _vsnwprintf.
int vformat(char* buffer, size_t limit, const char* format, va_list arguments);
int vformat(wchar_t* buffer, size_t limit, const wchar_t* format, va_list arguments);
// The same with the arguments given here (_snprintf, _snwprintf).
template <typename Ch>
int format(Ch* buffer, size_t limit, const Ch* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int result = vformat(buffer, limit, format, arguments);
    va_end(arguments);
    return result;
}

} // namespace tyx::crt
