/*
 * Converts numbers to text and back without depending on the locale. The parsers skip leading
 * blanks, accept one sign and ignore whatever follows the number, so parseInt reads "12px" as 12.
 */
#include "hssdk/NumberText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

namespace hssdk {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string formatInt(int value) {
    // The longest int, -2147483648, takes 11 characters, so to_chars can't run out of room.
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatDouble(double value) {
    char buffer[64];
    // Six significant digits, as with printf's %g: 0.1234567 becomes 0.123457 and 1000000 becomes
    // 1e+06.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

int parseInt(const char* text) {
    if (!text) return 0;
    while (isBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Holding the value at 2147483648 stops long inputs from overflowing int64_t, yet leaves
        // room for INT_MIN once negated. The positive case is cut to 2147483647 below.
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return int(value);
}

double parseDouble(const char* text, bool* isNumber) {
    if (isNumber) *isNumber = false;
    if (!text) return 0.0;
    while (isBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // from_chars would take a second minus sign itself.
    if (*text == '+' || *text == '-') return 0.0;
    const char* end = text;
    while (*end) ++end;
    double value = 0.0;
    auto result = std::from_chars(text, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; scanf gives the limit instead.
        value = 0.0;
        const char* p = text;
        while ((*p >= '0' && *p <= '9') || *p == '.') ++p;
        // "1e-999" gives 0 and "1e999" gives infinity.
        bool tiny = (*p == 'e' || *p == 'E') && p[1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    if (isNumber) *isNumber = true;
    return negative ? -value : value;
}

} // namespace hssdk
