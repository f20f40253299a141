// The numeric field's reading of its text as a value, in fractions, with
// the field's own decimal point under any locale.

#include "hssdk/gui/NumberField.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using hssdk::readNumberField;

TEST(NumberField, TextsReadAsNumbersAndFractions) {
    struct Case {
        int mode;
        char point;
        const char* text;
        double value;
    } cases[] = {
        {1, '.', "3/4", 0.75},
        {1, '.', "1/250", double(1.0f / 250.0f)},
        {1, '.', "0.5", 0.5},
        {1, '.', "2/0", 2},      // a zero denominator divides by 1
        {1, '.', "2/-4", 2},     // so does a negative one
        {1, '.', "1/2/4", 0.5},  // a second bar ends the text
        {1, '.', "", 0},
        {2, '.', "", 0},
        {2, '.', "-1.25", -1.25},
        {0, '.', "42", 42},
        {2, '.', "2.5abc", 2.5},
        // The field's own point, not the locale's: "1,5" is one and a half.
        {2, ',', "1,5", 1.5},
        {1, ',', "1,5/3", 0.5},
        {2, ',', "1.5", 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(readNumberField(c.mode, c.point, c.text), c.value)
            << "mode " << c.mode << " '" << c.point << "' \"" << c.text << "\"";
}

TEST(NumberField, ReadingDoesNotDependOnTheProcessLocale) {
    // Where the run time offers a locale with ',' as its point, the fields
    // read the same under it as under "C".
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = std::setlocale(LC_NUMERIC, "German_Germany.1252") || std::setlocale(LC_NUMERIC, "de-DE");
    EXPECT_DOUBLE_EQ(readNumberField(2, ',', "1,5"), 1.5);
    EXPECT_DOUBLE_EQ(readNumberField(2, '.', "1.5"), 1.5);
    EXPECT_DOUBLE_EQ(readNumberField(1, '.', "3/4"), 0.75);
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!switched) GTEST_SKIP() << "no locale with a ',' point in this run time";
}
