/*
 * Builds one object of each exception type and reads it back through its base class, so the text
 * and the numeric code must survive being handled as Exception or std::exception.
 */
#include "helioscribe/system/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace helioscribe::system;

TEST(SystemExceptions, WhatTextsAreFixedWhateverTheCode) {
    // Base class pointers let types with different constructors share one array.
    struct Case { std::unique_ptr<Exception> e; const char* text; };
    Case cases[] = {
        {std::make_unique<IoException>(5), "system : I/O exception"},
        {std::make_unique<LockException>(), "system : lock exception"},
        {std::make_unique<MutexException>(1450), "system : mutex exception"},
        {std::make_unique<ThreadException>(8), "system : thread exception"},
        {std::make_unique<InterruptException>(), "system : interrupt exception"},
        {std::make_unique<ConditionVariableException>(6), "system : condition variable exception"},
        {std::make_unique<Utf8Exception>("system : UTF-8 to UTF-32 : illegal start byte"),
         "system : UTF-8 to UTF-32 : illegal start byte"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.e->what(), c.text);
}

TEST(SystemExceptions, CaughtAsStdExceptionKeepTextAndCode) {
    try {
        throw IoException(2);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "system : I/O exception");
        // The code is not part of std::exception, hence the cast; on a type mismatch a reference
        // cast throws std::bad_cast, which fails the test.
        EXPECT_EQ(dynamic_cast<const Exception&>(e).code, 2u);
    }
    try {
        throw Utf8Exception("system : strlen UTF-8 : null pointer");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "system : strlen UTF-8 : null pointer");
        // The constructor was given nothing but a text, so the 87 has to come from the class
        // itself.
        EXPECT_EQ(dynamic_cast<const Exception&>(e).code, 87u);
    }
}
