#pragma once
// The rules of the SDK's numeric edit field, apart from its window: which
// typed characters may enter the text, and how the text reads as a number.
//
// Modes: 0 integer, 1 fraction or decimal (1/250 or 0.004), 2 decimal; any
// other value applies no mode rule. The decimal point is the field's own
// character, whatever the process locale says.

#include <cstdint>
#include <string>

namespace hssdk {

// Judged on the text as the character leaves it, typed over the selection
// [start, end) of the text (UTF-16 positions, as the edit reports them):
// digits and backspace always; '-' while that text holds one at most; '/'
// in mode 1 while it holds one point or '/' at most (never in modes 0 and
// 2); the point in mode 1 likewise, in mode 2 while it holds one point at
// most (never in mode 0); both in any other mode. Everything else is
// refused.
bool acceptNumberChar(int32_t mode, char decimalPoint, const std::string& text, int32_t start, int32_t end,
                      uint32_t code);

// Modes 0 and 2: the leading number of the text. Other modes: numerator /
// denominator of the digits, points and '-' before and after the first '/'
// (a second '/' ends the text; a denominator that is missing, 0, negative
// or no number counts as 1). Read in single precision; 0 for an empty text
// or a text without a leading number.
double readNumberField(int32_t mode, char decimalPoint, const std::string& text);

} // namespace hssdk
