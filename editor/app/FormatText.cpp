/*
 * Formats twice, first to measure and then to write; a null format or a failed measurement gives
 * an empty string.
 */
#include "app/FormatText.h"

#include <cstdarg>
#include <cstdio>

std::string formatText(const char* format, ...) {
    if (!format) return std::string();
    va_list args;
    va_start(args, format);
    va_list measure;
    // vsnprintf uses up its argument list, so measuring takes a copy.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        text.resize(size_t(length));
        std::vsnprintf(text.data(), size_t(length) + 1, format, args);
    }
    va_end(args);
    return text;
}
