// The numeric field's key filter by mode, over the text the key leaves,
// and its reading of the text, in fractions, with the field's own decimal
// point under any locale.

#include "hssdk/gui/NumberField.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using hssdk::acceptNumberChar;
using hssdk::readNumberField;

// The caret at the end of the text, nothing selected.
bool typedAtEnd(int mode, char point, const std::string& text, char key) {
    const auto end = int32_t(text.size());
    return acceptNumberChar(mode, point, text, end, end, uint32_t(static_cast<unsigned char>(key)));
}

TEST(NumberField, TypedCharactersPassTheFilterOfTheMode) {
    struct Case {
        int mode;
        const char* text;
        char key;
        bool accepted;
    } cases[] = {
        // Mode 1 admits one fraction bar or one point, never both.
        {1, "3/", '.', false}, {1, "3/", '4', true},   {1, "3/", '/', false}, {1, "0.5", '/', false},
        {1, "0", '.', true},   {1, "1", '/', true},    {1, "", 'a', false},
        // Mode 2: one point, one minus, no bar; backspace always.
        {2, "-1.5", '-', false}, {2, "-1.5", '.', false}, {2, "-1.5", '/', false}, {2, "-1.5", '\b', true},
        {2, "15", '.', true},
        // Mode 0: whole numbers only.
        {0, "1", '.', false}, {0, "1", ',', false}, {0, "1", '/', false}, {0, "1", '-', true},
        // No rule for other modes, but letters still stay out.
        {7, "1/2.5", '/', true}, {7, "1.5", '.', true}, {7, "1", 'e', false},
        // Copy, paste, cut and undo are the edit control's, in every mode.
        {0, "1", '\x03', true}, {2, "1", '\x16', true}, {1, "1", '\x18', true}, {2, "1", '\x1a', true},
        {2, "1", '\x01', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typedAtEnd(c.mode, '.', c.text, c.key), c.accepted)
            << "mode " << c.mode << " text \"" << c.text << "\" key '" << c.key << "'";
    // The point is the field's: a ',' field takes ',' and refuses '.'.
    EXPECT_TRUE(typedAtEnd(2, ',', "1", ','));
    EXPECT_FALSE(typedAtEnd(2, ',', "1", '.'));
    EXPECT_FALSE(typedAtEnd(2, ',', "1,5", ','));
}

// A key typed over a selection is judged on the text it leaves: the '-',
// point or bar the selection holds goes with it.
TEST(NumberField, AKeyTypedOverTheSelectionIsJudgedOnTheTextItLeaves) {
    struct Case {
        int mode;
        const char* text;
        int32_t start, end;
        char key;
        bool accepted;
    } cases[] = {
        {2, "-2", 0, 2, '-', true},     {2, "-2.64", 0, 5, '-', true}, {2, "-1", 2, 0, '-', true},
        {2, "1.5", 0, 3, '.', true},    {2, "1.5", 1, 2, '.', true},   {2, "-2", 0, 1, '-', true},
        {2, "-2", 2, 2, '-', false},    {2, "-2", 1, 2, '-', false},   {2, "1.5", 2, 3, '.', false},
        {0, "-2", 0, 2, '-', true},
        {1, "1/2", 0, 3, '/', true},    {1, "1/2", 1, 2, '.', true},   {1, "1.5", 0, 3, '/', true},
        {1, "1/2", 2, 3, '.', false},   {2, "1.5", 0, 3, '/', false},  {0, "1.5", 0, 3, '.', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptNumberChar(c.mode, '.', c.text, c.start, c.end, uint32_t(static_cast<unsigned char>(c.key))),
                  c.accepted)
            << "mode " << c.mode << " \"" << c.text << "\" [" << c.start << ", " << c.end << ") '" << c.key << "'";
}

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
