// The number boxes' shared rules: the text a typed key leaves, read from
// the selection an edit control reports, and which texts are one number.

#include "helioscribe/system/NumberEntry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using helioscribe::system::readOneNumber;
using helioscribe::system::textAfterKey;

// The key takes the selection's place, whichever end the caret is at;
// backspace removes the selection or the character before the caret.
// Positions count UTF-16 units, as the edit control gives them.
TEST(NumberEntry, AKeyTypedReplacesTheSelection) {
    const struct {
        const char* text;
        int start, end;
        char key;
        const char* after;
    } cases[] = {
        {"-2", 0, 2, '-', "-"},          // minus over a selected negative
        {"-2.64", 0, 5, '-', "-"},
        {"1.5", 0, 3, '.', "."},         // point over a selected decimal
        {"1/2", 0, 3, '/', "/"},
        {"1.5", 1, 2, '/', "1/5"},       // the point replaced by a bar
        {"-2", 2, 0, '5', "5"},          // selected from the end
        {"-2", 2, 2, '-', "-2-"},        // nothing selected: inserted at the caret
        {"12", 0, 0, '-', "-12"},
        {"12", 9, 9, '3', "123"},        // past the end: at the end
        {"1.5", 3, 3, '\b', "1."},
        {"1.5", 0, 3, '\b', ""},
        {"1.5", 0, 0, '\b', "1.5"},
        {"\xC3\xA9" "5", 1, 1, '\b', "5"},           // one character of two bytes
        {"\xF0\x9F\x98\x80" "5", 2, 3, '-', "\xF0\x9F\x98\x80-"},  // two units, four bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(textAfterKey(c.text, c.start, c.end, uint32_t(static_cast<unsigned char>(c.key))), c.after)
            << "\"" << c.text << "\" [" << c.start << ", " << c.end << ") '" << c.key << "'";
}

// One sign first at most, one decimal point ('.' or the box's separator)
// at most, a digit somewhere; a fraction only where the box takes one,
// with an unsigned denominator above 0.
TEST(NumberEntry, OnlyATextThatIsOneNumberReads) {
    const struct {
        const char* text;
        char separator;
        bool fraction;
        std::optional<double> value;
    } cases[] = {
        {"1", '.', false, 1.0},         {"+1.5", '.', false, 1.5},     {"-2", '.', false, -2.0},
        {".5", '.', false, 0.5},        {"5.", '.', false, 5.0},       {"-16.0", '.', false, -16.0},
        {"1,5", ',', false, 1.5},       {"+0.5", ',', false, 0.5},     {"-3/4", '.', true, -0.75},
        {"1,5/3", ',', true, 0.5},      {"6/4", '.', true, 1.5},       {"7", '.', true, 7.0},
        {"", '.', false, std::nullopt}, {"-", '.', false, std::nullopt}, {"+.", '.', false, std::nullopt},
        {"5-2", '.', false, std::nullopt}, {"+0-23.6", '.', false, std::nullopt},
        {"1.500-02", '.', false, std::nullopt}, {"0+-++", '.', false, std::nullopt},
        {"1.2.3", '.', false, std::nullopt}, {"1,5", '.', false, std::nullopt}, {"1.5,", ',', false, std::nullopt},
        {"+-1", '.', false, std::nullopt}, {"1+", '.', false, std::nullopt}, {"3/4", '.', false, std::nullopt},
        {" 1", '.', false, std::nullopt}, {"1e3", '.', false, std::nullopt}, {"3/0", '.', true, std::nullopt},
        {"3/-4", '.', true, std::nullopt}, {"3/", '.', true, std::nullopt}, {"/4", '.', true, std::nullopt},
        {"1/2/3", '.', true, std::nullopt}, {"-/2", '.', true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readOneNumber(c.text, c.separator, c.fraction), c.value)
            << "\"" << c.text << "\" '" << c.separator << "'" << (c.fraction ? " fraction" : "");
}
