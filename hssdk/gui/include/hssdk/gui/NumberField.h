#pragma once
// The rules of the SDK's numeric edit field, apart from its window: the
// kind of number each mode takes (the key filter and the reading of one
// number follow the number boxes' shared rules of that kind,
// helioscribe/system/NumberEntry.h), and how the text reads as a value.
//
// Modes: 0 integer, 1 fraction or decimal (1/250 or 0.004), 2 decimal; any
// other value takes any text. The decimal point is the field's own
// character, whatever the process locale says.

#include "helioscribe/system/NumberEntry.h"

#include <cstdint>
#include <string>

namespace hssdk {

// The kind of number of a mode: 0 whole, 1 fraction, 2 decimal, any other
// value any text.
helioscribe::system::NumberKind numberFieldKind(int32_t mode);

// Modes 0 and 2: the leading number of the text. Other modes: numerator /
// denominator of the digits, points and '-' before and after the first '/'
// (a second '/' ends the text; a denominator that is missing, 0, negative
// or no number counts as 1). Read in single precision; 0 for an empty text
// or a text without a leading number.
double readNumberField(int32_t mode, char decimalPoint, const std::string& text);

} // namespace hssdk
