/*
 * Pins the text form of numbers to fixed tables, then checks under concurrent locale changes that
 * formatting and parsing stay exact inverses for chosen values.
 */
#include "hssdk/NumberText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <string>
#include <limits>
#include <thread>
#include <vector>

using namespace hssdk;

TEST(NumberText, FormatsLikePercentG) {
    // Six significant digits: 1234.5678 rounds to 1234.57, and 123456 stays plain while 1e6 needs
    // an exponent.
    struct Case { double value; const char* text; } cases[] = {
        {0.1, "0.1"},
        {2.0 / 3.0, "0.666667"},
        {1234.5678, "1234.57"},
        {0.5, "0.5"},
        {-0.25, "-0.25"},
        {1e6, "1e+06"},
        {123456.0, "123456"},
        {1e-5, "1e-05"},
        {0.0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatDouble(c.value), c.text) << c.value;
    EXPECT_EQ(formatInt(-42), "-42");
    EXPECT_EQ(formatInt(std::numeric_limits<int>::min()), "-2147483648");
}

TEST(NumberText, ParsesLikeScanfAndAtoi) {
    // Parsing stops at the first character that doesn't fit, so "1,5" gives 1; a second sign
    // leaves no number and gives 0.
    struct Case { const char* text; double value; } doubles[] = {
        {"1.5", 1.5}, {"  -2.5", -2.5}, {"+3", 3.0}, {"2.5abc", 2.5}, {"1,5", 1.0},
        {"abc", 0.0}, {"", 0.0}, {"1e+006", 1e6}, {"1e+06", 1e6}, {".5", 0.5},
        {"1e999", HUGE_VAL}, {"--5", 0.0}, {"+-5", 0.0}, {"-+5", 0.0},
    };
    for (const Case& c : doubles) EXPECT_EQ(parseDouble(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(parseDouble("inf")));

    struct IntCase { const char* text; int value; } ints[] = {
        {"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"+8", 8}, {"3.9", 3},
        {"99999999999", std::numeric_limits<int>::max()},
        {"-99999999999", std::numeric_limits<int>::min()},
    };
    for (const IntCase& c : ints) EXPECT_EQ(parseInt(c.text), c.value) << c.text;
}

// While one thread keeps switching the run-time locale between a decimal
// comma and a decimal point, conversions on other threads keep their '.'
// and read back exactly.
TEST(NumberText, RoundTripsIgnoreLocaleSwitchesOnOtherThreads) {
    // Copied because later setlocale calls may overwrite the returned string.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    std::atomic<bool> stop{false};
    std::thread switcher([&stop] {
        // Where "German" is unknown, setlocale changes nothing and the locale stays "C".
        for (int i = 0; !stop.load(); ++i) std::setlocale(LC_ALL, i % 2 ? "German" : "C");
    });
    std::vector<std::thread> threads;
    // One slot per thread, sized beforehand, so counting needs no lock.
    std::vector<int> faults(3, 0);
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t, &faults] {
            for (int i = 0; i < 2000; ++i) {
                // Odd multiples of 1/8 up to 499.875 fit in six digits, so the round trip can be
                // exact.
                double value = (i + 0.5) / 4.0;
                std::string text = formatDouble(value);
                if (text.find(',') != std::string::npos || parseDouble(text.c_str()) != value) ++faults[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Stopped only after the workers finish, and joined before the restore, which a late switch
    // would otherwise undo.
    stop = true;
    switcher.join();
    std::setlocale(LC_ALL, previous.c_str());
    for (int fault : faults) EXPECT_EQ(fault, 0);
}
