// When HELIO_TEST_LOCALE names a locale, the whole run happens with the C
// run-time switched to it; the switch is verified, so a run that claims a
// decimal-comma locale really formats 0.5 as "0,5".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class LocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* name = std::getenv("HELIO_TEST_LOCALE");
        if (!name || !*name) return;
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << "locale " << name;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", 0.5);
        ASSERT_STREQ(buffer, "0,5") << "locale " << name << " has no decimal comma";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "locale " << name;
    }
};

::testing::Environment* const localeEnvironment =
    ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

} // namespace
