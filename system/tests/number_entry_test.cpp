// The number boxes' shared rules: which typed characters enter a box of
// each kind, and which texts are one number of that kind.

#include "helioscribe/system/NumberEntry.h"
#include "helioscribe/testing/ScopedLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// Every character typed enters a box, whatever its kind: a point in a
// whole-number box, a '/' in a decimal one, the 'e' of "1e999" and the 'x'
// of "0x10" stay in the text, to be marked, rather than turning "1.5" into
// 15, "1e999" into 1999 or "0x10" into 10. Only control characters stay
// out of a number box (but backspace and the edit chords); a box of any
// text takes them too.
TEST(NumberEntry, EveryTypedCharacterEntersABoxWhateverItsKind) {
    const NumberKind numberKinds[] = {NumberKind::whole, NumberKind::decimal, NumberKind::fraction};
    const struct {
        uint32_t key;
        bool taken;
    } cases[] = {
        {'0', true},  {'9', true},  {'+', true},  {'-', true},  {'.', true},   {'/', true},  {',', true},
        {';', true},  {'e', true},  {'E', true},  {'x', true},  {'a', true},   {' ', true},  {'*', true},
        {0xE4, true},                                          // a letter beyond ASCII ('ä')
        {'\b', true}, {3, true},   {22, true},   {24, true},   {26, true},    // copy, paste, cut, undo
        {1, false},   {2, false},   {9, false},   {13, false},  {27, false},   {0x7F, false},
    };
    for (NumberKind kind : numberKinds)
        for (const auto& c : cases)
            EXPECT_EQ(takesKey(kind, c.key), c.taken) << name(kind) << " key " << c.key;
    for (uint32_t key : {uint32_t('a'), uint32_t(1), uint32_t(13)})
        EXPECT_TRUE(takesKey(NumberKind::anyText, key)) << key;
}

// Each control's numbering of the kinds: the framework's edit and the
// grid's cell tags count from a box of any text, the SDK's field from a
// whole number.
TEST(NumberEntry, EachNumberingOfTheModesMapsOntoTheKinds) {
    using namespace helioscribe::system;
    const struct {
        int32_t mode;
        NumberKind edit, field;
    } cases[] = {
        {0, NumberKind::anyText, NumberKind::whole},       {1, NumberKind::whole, NumberKind::fraction},
        {2, NumberKind::fraction, NumberKind::decimal},    {3, NumberKind::decimal, NumberKind::anyText},
        {-1, NumberKind::anyText, NumberKind::anyText},    {4, NumberKind::anyText, NumberKind::anyText},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kindOfEditMode(c.mode), c.edit) << c.mode;
        EXPECT_EQ(kindOfFieldMode(c.mode), c.field) << c.mode;
    }
    EXPECT_EQ(kindOfEditMode(editMode::fraction), kindOfFieldMode(fieldMode::fraction));
    EXPECT_EQ(kindOfEditMode(editMode::decimal), kindOfFieldMode(fieldMode::decimal));
    EXPECT_EQ(kindOfEditMode(editMode::whole), kindOfFieldMode(fieldMode::whole));
}

// One sign first at most, one decimal point ('.' or the box's separator)
// at most and none in a whole number, which fits an int, a digit somewhere;
// a fraction only where the box takes one, with an unsigned denominator
// above 0, and none where the separator is the fraction bar itself.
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
        {"1e999", '.', fraction, none},  {"2e1", '.', decimal, none},     {"0x10", '.', whole, none},
        {"0x1", '.', decimal, none},     {"1E3", '.', any, none},         {"1 ", '.', whole, none},
        {"2.5", ',', decimal, 2.5},      {"2,5", ',', fraction, 2.5},     {"2,5", '.', fraction, none},
        {"3/0", '.', fraction, none},    {"3/-4", '.', fraction, none},   {"3/", '.', fraction, none},
        {"/4", '.', fraction, none},     {"1/2/3", '.', fraction, none},  {"-/2", '.', fraction, none},
        {"1.500-02", '.', fraction, none},
        // A whole number within the int range.
        {"2147483647", '.', whole, 2147483647.0}, {"-2147483648", '.', whole, -2147483648.0},
        {"2147483648", '.', whole, none},  {"99999999999", '.', whole, none}, {"-2147483649", '.', whole, none},
        {"99999999999", '.', decimal, 99999999999.0},
        // A separator of '/' is the point, in a box of fractions too: "0/5"
        // is a half, never 0 divided by 5.
        {"0/5", '/', fraction, 0.5},     {"1/250", '/', fraction, 1.25},  {"0/5", '/', any, 0.5},
        {"2/8", '/', decimal, 2.8},      {"-0/5", '/', fraction, -0.5},   {"0.5", '/', fraction, 0.5},
        {"1/2/3", '/', fraction, none},  {"1.5/2", '/', fraction, none},  {"1/5", '/', whole, none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readOneNumber(c.text, c.separator, c.kind, '\0'), c.value)
            << "\"" << c.text << "\" '" << c.separator << "' " << name(c.kind);
}

// A '.' before exactly three digits after a whole part other than 0 reads
// two ways where thousands are grouped with '.' (1 or a thousand), and is
// no number there; where they are grouped with a space (French, Russian,
// Swedish, Polish, Czech), a comma or nothing, it can only be a point.
TEST(NumberEntry, APointBeforeThreeDigitsIsNoNumberOnlyWhereItGroupsThousands) {
    const NumberKind decimal = NumberKind::decimal, fraction = NumberKind::fraction;
    const std::optional<double> none;
    const char space = '\xA0';  // the no-break space of the run time's French
    const struct {
        const char* text;
        char separator, thousands;
        NumberKind kind;
        std::optional<double> value;
    } cases[] = {
        {"1.000", ',', '.', decimal, none},      {"12.500", ',', '.', decimal, none},
        {"-1.000", ',', '.', decimal, none},     {"+250.125", ',', '.', fraction, none},
        {"1.000/2", ',', '.', fraction, none},   {"1/1.000", ',', '.', fraction, none},
        {"1,000", ',', '.', decimal, 1.0},       {"0.125", ',', '.', decimal, 0.125},
        {".125", ',', '.', decimal, 0.125},      {"00.125", ',', '.', fraction, 0.125},
        {"1.0005", ',', '.', decimal, 1.0005},   {"1.00", ',', '.', decimal, 1.0},
        {"1000.5", ',', '.', decimal, 1000.5},
        {"1.000", ',', space, decimal, 1.0},     {"12.500", ',', space, decimal, 12.5},
        {"1.000/2", ',', space, fraction, 0.5},  {"1 000", ',', space, decimal, none},
        {"1.000", ',', ' ', decimal, 1.0},       {"1.000", '.', ',', decimal, 1.0},
        {"1,000", '.', ',', decimal, none},      {"1.000", '.', '\0', decimal, 1.0},
        {"1.000", ',', '\0', decimal, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readOneNumber(c.text, c.separator, c.kind, c.thousands), c.value)
            << "\"" << c.text << "\" '" << c.separator << "' " << int(uint8_t(c.thousands));

    // Under the run time's locales, with their separators: as a box reads.
    const struct {
        const char* locale;
        std::optional<double> thousand, half;  // "1.000" and "0,5"
    } locales[] = {
        {"German", none, 0.5},  {"Italian", none, 0.5}, {"Dutch", none, 0.5},  {"French", 1.0, 0.5},
        {"Russian", 1.0, 0.5},  {"Swedish", 1.0, 0.5},  {"Polish", 1.0, 0.5},  {"Czech", 1.0, 0.5},
        {"English", 1.0, none},
    };
    for (const auto& l : locales) {
        const helioscribe::testing::ScopedLocale locale(l.locale);
        ASSERT_TRUE(locale) << l.locale;
        const char separator = helioscribe::system::localeDecimalSeparator();
        EXPECT_EQ(readOneNumber("1.000", separator, decimal), l.thousand) << l.locale;
        EXPECT_EQ(readOneNumber("0,5", separator, decimal), l.half) << l.locale;
        EXPECT_EQ(readOneNumber("2.5", separator, decimal), 2.5) << l.locale;
    }
}

// Every box takes the separators of the run time's locale, the user's once
// the editor has set it: ',' and thousands grouped with '.' under a German
// locale, '.' and none under "C".
TEST(NumberEntry, TheSeparatorsAreTheLocales) {
    using helioscribe::system::localeDecimalSeparator;
    using helioscribe::system::localeThousandsSeparator;
    {
        const helioscribe::testing::ScopedLocale german("German");
        ASSERT_TRUE(german);
        EXPECT_EQ(localeDecimalSeparator(), ',');
        EXPECT_EQ(localeThousandsSeparator(), '.');
    }
    const helioscribe::testing::ScopedLocale plain("C");
    ASSERT_TRUE(plain);
    EXPECT_EQ(localeDecimalSeparator(), '.');
    EXPECT_EQ(localeThousandsSeparator(), '\0');
}

// What follows a box takes the number its text reads as when the box takes
// it; a marked box gives the number it read before the keys now typed, if
// the box takes that one; else nothing, and the followers stay.
TEST(NumberEntry, AMarkedBoxIsFollowedByTheNumberBeforeTyping) {
    using helioscribe::system::followedNumber;
    const std::optional<double> none;
    const auto upToTen = [](double number) { return number >= 0.0 && number <= 10.0; };
    const struct {
        std::optional<double> read, before;
        bool taken;
        std::optional<double> followed;
    } cases[] = {
        {2.0, 5.0, true, 2.0},    {none, 5.0, false, 5.0},  {11.0, 5.0, false, 5.0}, {-1.0, 5.0, false, 5.0},
        {11.0, 12.0, false, none}, {none, none, false, none}, {0.0, none, true, 0.0},  {10.0, 3.0, true, 10.0},
    };
    for (const auto& c : cases) {
        const auto followed = followedNumber(c.read, c.before, upToTen);
        EXPECT_EQ(followed.taken, c.taken) << c.read.value_or(-99) << " " << c.before.value_or(-99);
        EXPECT_EQ(followed.number, c.followed) << c.read.value_or(-99) << " " << c.before.value_or(-99);
    }
    EXPECT_EQ(followedNumber(1e9, 5.0).number, 1e9) << "every number, without a range";
    EXPECT_EQ(followedNumber(none, 5.0).number, 5.0);
}

// What a box writes is what it reads: a number that printf or to_chars
// wrote with an exponent comes out with its digits written out, the point
// kept as written; any other text is left alone.
TEST(NumberEntry, AWrittenExponentIsWrittenOut) {
    using helioscribe::system::withoutExponent;
    const struct {
        const char* written;
        const char* plain;
    } cases[] = {
        {"1e-05", "0.00001"},     {"5e-05", "0.00005"},     {"1.5e+07", "15000000"}, {"-1,5e+07", "-15000000"},
        {"9.9999e+06", "9999900"}, {"1.25e-03", "0.00125"}, {"2.5e+00", "2.5"},      {"1e+02", "100"},
        {"-3,25E-2", "-0,0325"},  {"1.23456e+02", "123.456"}, {"1e0", "1"},           {"0e+00", "0"},
        {"8.66987", "8.66987"},   {"8,66987", "8,66987"},   {"inf", "inf"},          {"nan", "nan"},
        {"", ""},                 {"e5", "e5"},             {"1e", "1e"},            {"1ex", "1ex"},
        {"1.2.3e4", "1.2.3e4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withoutExponent(c.written), c.plain) << c.written;
        // Written out, it reads as the number that was written.
        std::string dotted = c.written;
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        if (const auto read = readOneNumber(c.plain, ',', NumberKind::decimal)) {
            EXPECT_DOUBLE_EQ(*read, std::strtod(dotted.c_str(), nullptr)) << c.written;
        }
    }
}
