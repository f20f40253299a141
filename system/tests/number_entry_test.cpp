// The number boxes' shared rules: which typed characters enter a box of
// each kind, and which texts are one number of that kind.

#include "helioscribe/system/NumberEntry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using helioscribe::system::NumberKind;
using helioscribe::system::readOneNumber;
using helioscribe::system::takesKey;

namespace {

const char* name(NumberKind kind) {
    switch (kind) {
    case NumberKind::whole: return "whole";
    case NumberKind::decimal: return "decimal";
    case NumberKind::fraction: return "fraction";
    default: return "any text";
    }
}

} // namespace

// A number box takes every character a number is written with, whatever
// its kind: a point in a whole-number box or a '/' in a decimal one stays
// in the text, to be marked, rather than turning "1.5" into 15 or "1/32"
// into 132. Letters and blanks stay out of a number box; a box of any text
// takes them.
TEST(NumberEntry, ABoxTakesEveryCharacterOfANumberWhateverItsKind) {
    const NumberKind numberKinds[] = {NumberKind::whole, NumberKind::decimal, NumberKind::fraction};
    const struct {
        char separator;
        char key;
        bool taken;
    } cases[] = {
        {'.', '0', true},   {'.', '9', true},   {'.', '+', true},   {'.', '-', true},    {'.', '.', true},
        {'.', '/', true},   {'.', ',', true},   {',', ',', true},   {',', '.', true},    {'.', '\b', true},
        {'.', '\x03', true}, {'.', '\x16', true}, {'.', '\x18', true}, {'.', '\x1a', true},  // copy, paste, cut, undo
        {'.', 'a', false},  {'.', 'e', false},  {'.', ' ', false},  {'.', '*', false},   {'.', '\x01', false},
        {';', ';', true},   // the box's own separator, whatever it is
    };
    for (NumberKind kind : numberKinds)
        for (const auto& c : cases)
            EXPECT_EQ(takesKey(kind, c.separator, uint32_t(static_cast<unsigned char>(c.key))), c.taken)
                << name(kind) << " '" << c.separator << "' key " << int(c.key);
    for (char key : {'a', ' ', '*', '\x01'})
        EXPECT_TRUE(takesKey(NumberKind::anyText, '.', uint32_t(static_cast<unsigned char>(key)))) << int(key);
}

// One sign first at most, one decimal point ('.' or the box's separator)
// at most and none in a whole number, a digit somewhere; a fraction only
// where the box takes one, with an unsigned denominator above 0.
TEST(NumberEntry, OnlyATextThatIsOneNumberOfTheKindReads) {
    const NumberKind whole = NumberKind::whole, decimal = NumberKind::decimal, fraction = NumberKind::fraction,
                     any = NumberKind::anyText;
    const std::optional<double> none;
    const struct {
        const char* text;
        char separator;
        NumberKind kind;
        std::optional<double> value;
    } cases[] = {
        {"1", '.', decimal, 1.0},        {"+1.5", '.', decimal, 1.5},     {"-2", '.', decimal, -2.0},
        {".5", '.', decimal, 0.5},       {"5.", '.', decimal, 5.0},       {"-16.0", '.', decimal, -16.0},
        {"1,5", ',', decimal, 1.5},      {"+0.5", ',', decimal, 0.5},     {"-3/4", '.', fraction, -0.75},
        {"1,5/3", ',', fraction, 0.5},   {"6/4", '.', fraction, 1.5},     {"7", '.', fraction, 7.0},
        {"1/32", '.', fraction, 0.03125}, {"1/4000", '.', fraction, 0.00025}, {"0.5", '.', fraction, 0.5},
        {"3/4", '.', any, 0.75},         {"85", '.', whole, 85.0},        {"-7", '.', whole, -7.0},
        {"+0", '.', whole, 0.0},
        {"1.5", '.', whole, none},       {"15.", '.', whole, none},       {"1,5", ',', whole, none},
        {"1/2", '.', whole, none},       {"1.500-02", '.', whole, none},  {"1/32", '.', decimal, none},
        {"", '.', decimal, none},        {"", '.', whole, none},          {"-", '.', decimal, none},
        {"+.", '.', decimal, none},      {"5-2", '.', decimal, none},     {"+0-23.6", '.', decimal, none},
        {"1.500-02", '.', decimal, none}, {"0+-++", '.', decimal, none},  {"1.2.3", '.', decimal, none},
        {"1,5", '.', decimal, none},     {"1.5,", ',', decimal, none},    {"+-1", '.', decimal, none},
        {"1+", '.', decimal, none},      {" 1", '.', decimal, none},      {"1e3", '.', decimal, none},
        {"3/0", '.', fraction, none},    {"3/-4", '.', fraction, none},   {"3/", '.', fraction, none},
        {"/4", '.', fraction, none},     {"1/2/3", '.', fraction, none},  {"-/2", '.', fraction, none},
        {"1.500-02", '.', fraction, none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readOneNumber(c.text, c.separator, c.kind), c.value)
            << "\"" << c.text << "\" '" << c.separator << "' " << name(c.kind);
}
