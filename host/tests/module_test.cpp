/*
 * Exercises Module on DLL files: how paths are kept, what the error text says after a failure, how
 * symbols are looked up and how copies share one loaded DLL. Each test works in a TempFolder
 * declared before its modules, so the modules are gone before the folder is.
 */
#include "helioscribe/system/Module.h"

#include "helioscribe/plugin/Registry.h"

#include "helioscribe/system/Utf.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <string>

using helioscribe::system::Module;
using namespace hosttest;

namespace {

TEST(Module, LoadsAPathWithForwardSlashesAndKeepsItAsGiven) {
    helioscribe::testing::TempFolder folder;
    const std::string path = forwardSlashes(install(folder, "good"));
    Module module(path.c_str());
    ASSERT_TRUE(module.isLoaded()) << module.errorText();
    EXPECT_EQ(std::string(module.path()), path);
    EXPECT_STREQ(module.errorText(), "");
    EXPECT_NE(module.symbol("getPlugInVersion"), nullptr);
    EXPECT_EQ(module.symbol(nullptr), nullptr);
    EXPECT_STREQ(Module::extension(), ".dll");
}

TEST(Module, FailedLoadAndNullPathAndEmptyModule) {
    helioscribe::testing::TempFolder folder;
    const std::string missing = folder.file("missing.dll");
    Module failed(missing.c_str());
    EXPECT_FALSE(failed.isLoaded());
    EXPECT_NE(std::string(failed.errorText()), "");
    EXPECT_EQ(std::string(failed.path()), missing);
    EXPECT_EQ(failed.symbol("getPlugInVersion"), nullptr);

    // A path that is not UTF-8 is a failed load, not an exception.
    Module notUtf8("\xFF\xFE.dll");
    EXPECT_FALSE(notUtf8.isLoaded());
    EXPECT_NE(std::string(notUtf8.errorText()), "");
    EXPECT_FALSE(helioscribe::plugin::isValidPlugIn("\xFF\xFE.dll", "1.0"));

    // With a null path or none at all there is no load to fail: the handle is null, but both texts
    // are empty strings rather than null pointers.
    for (const Module& nothing : {Module(static_cast<const char*>(nullptr)), Module()}) {
        EXPECT_EQ(nothing.handle(), nullptr);
        EXPECT_STREQ(nothing.errorText(), "");
        EXPECT_STREQ(nothing.path(), "");
    }
}

TEST(Module, MissingSymbolSetsTheErrorTextAndALaterLookupKeepsIt) {
    helioscribe::testing::TempFolder folder;
    Module module(install(folder, "good").c_str());
    ASSERT_TRUE(module.isLoaded());
    EXPECT_EQ(module.symbol("noSuchExport"), nullptr);
    // Copied into a string, so that the last check compares contents even if the module were to
    // change its buffer in the meantime.
    const std::string error = module.errorText();
    EXPECT_NE(error, "");
    EXPECT_NE(module.symbol("getPlugInClass"), nullptr);
    EXPECT_EQ(std::string(module.errorText()), error);
}

TEST(Module, StaysLoadedUntilTheLastCopyGoes) {
    helioscribe::testing::TempFolder folder;
    const std::string path = install(folder, "update");
    {
        Module first(path.c_str());
        Module assigned;
        {
            // Three objects now come to share the DLL. Self-assignment must not release it,
            // resetting first leaves copy and assigned, and the end of this scope leaves assigned
            // alone, which must still keep the DLL loaded.
            Module copy(first);
            assigned = copy;
            assigned = assigned;
            first = Module();
            EXPECT_TRUE(isModuleLoaded(path));
        }
        EXPECT_TRUE(isModuleLoaded(path));
        EXPECT_EQ(assigned.handle(), GetModuleHandleW(helioscribe::system::utf8ToWide(path).c_str()));
    }
    // The last owner went with the scope above, so the loader no longer knows the path.
    EXPECT_FALSE(isModuleLoaded(path));
}

} // namespace
