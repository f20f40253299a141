#pragma once
// The numbers of the console programs' texts: option values, the exposure
// numbers of an input argument, answers typed at a prompt. A text reads as
// one number or as none: blanks may stand around it, but anything else left
// over makes it none ("9e1" or "1.5" where a whole number is meant, "1,5",
// "0x10", "1/32" where no fraction is), so no value is ever taken from its
// start alone. The decimal point is '.' whatever the run-time locale (the
// core plug-in sets the user's).
//
// Threads: no shared state; any thread.

#include <optional>
#include <string_view>

namespace helioscribe::programs {

enum class NumberForm {
    whole,     // a sign or none, then decimal digits; within a 32-bit int
    real,      // a C number: a sign or none, digits with one '.' at most, an
               // exponent or none (2.5e-1); also inf and nan, which the
               // options' range checks refuse
    fraction,  // a real, or a real, '/' and an unsigned real above 0 (1/250):
               // the notation of exposure times
};

// The number the whole text reads as in the form; nothing for any other
// text, the empty one and numbers beyond the form's range included.
std::optional<double> readWholeNumber(std::string_view text, NumberForm form);

} // namespace helioscribe::programs
