// The parameter form's texts: what numeric and file-name rows show when the
// form opens, what OK writes back, whatever the process locale, and how many
// lines the header needs.

#include "helioscribe/pelora/FormValues.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <string>

using namespace helioscribe::pelora;

namespace {

PlugInArgument argument(int32_t type, const char* value) {
    PlugInArgument a;
    a.type = type;
    a.value = value;
    return a;
}

TEST(FormValuesTest, RowsShowTheirDefaultsAndOkWritesThemBackWithAPoint) {
    // A comma locale in the process must change nothing: the separator is
    // the user's, passed in, and written values always take '.'.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "German");
    const struct {
        int32_t type;
        const char* value;
        char point;
        const char* shown;
    } rows[] = {
        {Integer, "5", '.', "5"},
        {Integer, "1000000", '.', "1000000"},  // in full, not 1e+06, which an integer edit cannot hold
        {Integer, "-7", ',', "-7"},
        {Integer, "2.9", '.', "2"},
        {Integer, "X", '.', "0"},
        {Float, "0.5", '.', "0.5"},
        {Float, "0.5", ',', "0,5"},
        {Float, "X", ',', "0"},
        // Written out, so that the box reads what it shows.
        {Float, "1e-5", '.', "0.00001"},
        {Float, "1.5e-3", ',', "0,0015"},
        {Float, "2.5e7", ',', "25000000"},
        // The default as the filter gives it, not cut to six digits.
        {Float, "1.2345678", ',', "1,2345678"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(initialNumberText(argument(row.type, row.value), row.point), row.shown) << row.value;
    EXPECT_EQ(initialFileText(argument(InputFileName, "X")), "");
    EXPECT_EQ(initialFileText(argument(OutputFileName, "C:\\out.pfm")), "C:\\out.pfm");

    EXPECT_EQ(integerValue(-7.9), "-7");
    EXPECT_EQ(integerValue(0), "0");
    EXPECT_EQ(integerValue(1e12), "2147483647");
    // The number typed: the shortest text that reads back as the same
    // double, without an exponent.
    const struct {
        double number;
        const char* sent;
    } floats[] = {{2.5, "2.5"},           {0.1234567, "0.1234567"}, {1.2345678, "1.2345678"}, {1234567, "1234567"},
                  {1e-5, "0.00001"},      {-2.5e7, "-25000000"},    {0.1 + 0.2, "0.30000000000000004"},
                  {1e21, "1000000000000000000000"}, {0, "0"}};
    for (const auto& f : floats) {
        EXPECT_EQ(floatValue(f.number), f.sent) << f.sent;
        const std::string sent = floatValue(f.number);
        double read = -1;
        std::from_chars(sent.data(), sent.data() + sent.size(), read);
        EXPECT_EQ(read, f.number) << f.sent;
    }
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(FormValuesTest, HeaderLinesBreakBehindTheLastBlankBeforeEachCut) {
    // Every character 10 wide: positions 10, 20, ...
    auto positions = [](const std::string& text) {
        std::vector<int32_t> p;
        for (size_t i = 0; i < text.size(); ++i) p.push_back(int32_t(10 * (i + 1)));
        return p;
    };
    const struct {
        const char* text;
        int32_t width;
        int32_t lines;
    } cases[] = {
        {"", 100, 0},
        {"short", 100, 1},
        {"exactly ten", 110, 1},         // ends at the cut: one line, not none
        {"aaaa bbbb cccc", 100, 2},      // cut after "aaaa bbbb " at 100: the line ends behind the blank
        {"aaaaaaaaaaaaaaaaaaaa", 50, 4}, // no blank: cut at each multiple
        {"a b c d e f g h i j k l", 40, 6},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(headerLineCount(text, positions(text), c.width), c.lines) << c.text << " / " << c.width;
    }
}

} // namespace
