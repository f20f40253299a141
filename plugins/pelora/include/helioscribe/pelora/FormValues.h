#pragma once
// The values of the parameter form's rows as texts: what a row shows when
// the form opens and what OK writes back into its argument, and the line
// count of the form's header. No conversion consults or changes the
// run-time locale: the user's decimal separator is passed in, values are
// written with '.', so the executable always reads the same number.
//
// Pure; any thread.

#include "helioscribe/pelora/PlugInDescription.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace helioscribe::pelora {

// The text a numeric row (Integer or Float) shows at first: the value read
// as a number with '.' ("X" and other non-numbers read 0), an integer
// written in full ("1000000", truncated towards zero), a float as the
// shortest text that reads back as it, written out (0.00001, not 1e-05),
// with the user's decimal separator.
std::string initialNumberText(const PlugInArgument& argument, char decimalPoint);

// The text a file-name row shows at first: nothing for the placeholder "X".
std::string initialFileText(const PlugInArgument& argument);

// What OK writes for the number an Integer row reads: truncated towards
// zero, "%d" (clamped to the int range).
std::string integerValue(double number);
// What OK writes for the number a Float row reads: the shortest text that
// reads back as the same double, with '.' and without an exponent
// ("1.2345678", "1234567", "0.00001"), so the filter gets the number typed.
std::string floatValue(double number);

// The number of lines the header label needs for the text, cut at the
// multiples of the label's width: at each cut the line ends behind the last
// blank or tab before the first character that passes the cut (at the cut
// when there is none). positions[i] is the width of the text's first i + 1
// characters. An empty text has no line.
int32_t headerLineCount(std::string_view text, const std::vector<int32_t>& positions, int32_t width);

} // namespace helioscribe::pelora
