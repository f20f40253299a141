// The locale of a scope: in force within it, the one before after it,
// whichever way the scope is left, and switched where the runner takes the
// steps, or on the caller's thread when the runner drops them.

#include "helioscribe/testing/ScopedLocale.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

using helioscribe::testing::ScopedLocale;

namespace {

std::string currentLocale() { return std::setlocale(LC_ALL, nullptr); }

void failAnAssertUnderGerman() {
    const ScopedLocale german("German");
    ASSERT_EQ(*std::localeconv()->decimal_point, '.') << "under German";
}

} // namespace

TEST(ScopedLocale, TheLocaleBeforeIsBackWhicheverWayTheScopeEnds) {
    const std::string before = currentLocale();
    {
        const ScopedLocale german("German");
        ASSERT_TRUE(german);
        EXPECT_EQ(*std::localeconv()->decimal_point, ',');
        EXPECT_EQ(german.decimalPoint(), ',');
        EXPECT_EQ(german.thousandsSeparator(), '.');
    }
    EXPECT_EQ(currentLocale(), before) << "the scope's end";

    EXPECT_FATAL_FAILURE(failAnAssertUnderGerman(), "under German");
    EXPECT_EQ(currentLocale(), before) << "a failed ASSERT";

    try {
        const ScopedLocale french("French");
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(currentLocale(), before) << "an exception";

    {
        ScopedLocale german("German");
        german.restore();
        EXPECT_EQ(currentLocale(), before) << "restored early";
        EXPECT_FALSE(german);
        std::setlocale(LC_ALL, "French");
    }
    EXPECT_EQ(currentLocale().find("French"), 0u) << "a second restore changes nothing";
    std::setlocale(LC_ALL, before.c_str());

    const ScopedLocale unknown("no such locale");
    EXPECT_FALSE(unknown);
    EXPECT_EQ(currentLocale(), before);
}

// The steps go through the runner, and the publisher hears the new point,
// then the one before; steps the runner drops (its window gone) are taken
// on the caller's thread all the same.
TEST(ScopedLocale, StepsGoThroughTheRunnerOrAreTakenHere) {
    const std::string before = currentLocale();
    for (const bool dropped : {false, true}) {
        int run = 0;
        std::vector<char> published;
        {
            const ScopedLocale german(
                "German",
                [&](const std::function<void()>& step) {
                    ++run;
                    if (!dropped) step();
                },
                [&](char point) {
                    published.push_back(point);
                    return true;
                });
            EXPECT_TRUE(german) << dropped;
            EXPECT_EQ(*std::localeconv()->decimal_point, ',') << dropped;
        }
        EXPECT_EQ(run, 2) << dropped;
        EXPECT_EQ(published, (std::vector<char>{',', '.'})) << dropped;
        EXPECT_EQ(currentLocale(), before) << dropped;
    }
    // A point the program does not take: the locale is not wholly in force.
    const ScopedLocale refused("German", {}, [](char) { return false; });
    EXPECT_FALSE(refused);
}
