// One reader for every number the console programs take from text.

#include "helioscribe/programs/NumberText.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace helioscribe::programs {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A number with one sign at most that fills the text; from_chars alone
// would take a '-' but no '+'.
std::optional<double> readSigned(std::string_view text, bool whole) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A second sign is refused here because from_chars would accept the '-' left over from "+-5".
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    const char* const end = text.data() + text.size();
    if (whole) {
        // The magnitude unsigned, so that the most negative int fits.
        uint64_t magnitude = 0;
        const std::from_chars_result result = std::from_chars(text.data(), end, magnitude);
        // The comparison with end refuses leftovers such as the ".5" of "1.5". Adding negative
        // raises the limit by one for negative numbers: "-2147483648" passes, "2147483648" does
        // not.
        if (result.ec != std::errc() || result.ptr != end || magnitude > uint64_t(INT32_MAX) + negative)
            return std::nullopt;
        return negative ? -double(magnitude) : double(magnitude);
    }
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return negative ? -value : value;
}

} // namespace

std::optional<double> readWholeNumber(std::string_view text, NumberForm form) {
    text = trimBlanks(text);
    // Only the fraction form looks for a '/'; in the other forms it stays in the text and fails as
    // a leftover. A fraction without one is read as a plain real number.
    const size_t bar = form == NumberForm::fraction ? text.find('/') : std::string_view::npos;
    if (bar == std::string_view::npos) return readSigned(text, form == NumberForm::whole);
    const std::string_view below = text.substr(bar + 1);
    // The sign belongs in front of the whole fraction: "-1/4" gives -0.25, "1/-4" is refused.
    // Blanks are trimmed only at the outer ends, so "1 / 4" fails too.
    if (below.empty() || below.front() == '+' || below.front() == '-') return std::nullopt;
    const std::optional<double> numerator = readSigned(text.substr(0, bar), false);
    const std::optional<double> denominator = readSigned(below, false);
    // Written as a negation so that a denominator that is not a number is refused along with zero.
    if (!numerator || !denominator || !(*denominator > 0.0)) return std::nullopt;
    return *numerator / *denominator;
}

} // namespace helioscribe::programs
