#include "helioscribe/pelora/FormValues.h"

#include "helioscribe/system/NumberEntry.h"
#include "hssdk/NumberText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace helioscribe::pelora {

namespace {

// The shortest text that reads back as the number, with '.' and without an
// exponent, which no number box reads.
std::string shortestText(double number) {
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, number);
    return helioscribe::system::withoutExponent(std::string(text, written.ptr));
}

} // namespace

std::string initialNumberText(const PlugInArgument& argument, char decimalPoint) {
    const double number = hssdk::parseDouble(argument.value.c_str());
    if (argument.type == Integer) return integerValue(number);
    std::string text = shortestText(number);
    std::replace(text.begin(), text.end(), '.', decimalPoint);
    return text;
}

std::string initialFileText(const PlugInArgument& argument) { return argument.value == "X" ? "" : argument.value; }

std::string integerValue(double number) {
    if (std::isnan(number)) return "0";
    const double truncated = std::trunc(number);
    if (truncated >= double(INT_MAX)) return hssdk::formatInt(INT_MAX);
    if (truncated <= double(INT_MIN)) return hssdk::formatInt(INT_MIN);
    return hssdk::formatInt(int(truncated));
}

std::string floatValue(double number) { return shortestText(number); }

int32_t headerLineCount(std::string_view text, const std::vector<int32_t>& positions, int32_t width) {
    if (text.empty()) return 0;
    if (width <= 0 || positions.size() < text.size()) return 1;
    int32_t lines = 0;
    int64_t cut = width;
    size_t lineStart = 0;  // the first character of the current line
    size_t i = 0;
    while (i < text.size()) {
        if (positions[i] <= cut) {
            ++i;
            continue;
        }
        // Character i passes the cut: the line ends behind the last blank
        // before it, or at the cut.
        size_t end = i;
        for (size_t j = i; j > lineStart; --j)
            if (text[j - 1] == ' ' || text[j - 1] == '\t') {
                end = j;
                break;
            }
        ++lines;
        lineStart = end;
        cut += width;
        i = std::max(i, lineStart);
    }
    // A text that ended inside a line needs that line too.
    if (lineStart < text.size()) ++lines;
    return lines;
}

} // namespace helioscribe::pelora
