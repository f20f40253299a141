/*
 * Tests the registry through the whole life of a plug-in DLL: finding files by pattern, checking
 * versions and exports, initialising objects, and exiting and freeing them. Each test copies the
 * DLLs it needs into its folder, loads them through a registry and compares the events the DLLs
 * report with the order expected. The order in which DLLs are found is not assumed; tests either
 * work it out from the events or sort before comparing. Registries are local to the tests, so they
 * are destroyed before the fixture's log and folder.
 */
#include "helioscribe/plugin/HostNamingServices.h"
#include "helioscribe/plugin/Registry.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace helioscribe::plugin;
using namespace hosttest;
using helioscribe::testing::TempFolder;

namespace {

using Events = std::vector<std::string>;

// A final line break adds no empty entry: "a\nb\n" gives two lines, just as "a\nb" does.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line, '\n');) out.push_back(line);
    return out;
}

// The record whose DLL has this file name.
std::shared_ptr<PlugInModule> recordOf(const Registry& registry, const std::string& file) {
    // The size check must come first, since the subtraction would wrap round for a path shorter
    // than the file name. The returned pointer shares ownership of the record, so a caller that
    // holds it also keeps the DLL loaded.
    for (const auto& [table, record] : registry.records()) {
        std::string path = record->module.path();
        if (path.size() >= file.size() && path.compare(path.size() - file.size(), file.size(), file) == 0)
            return record;
    }
    return nullptr;
}

// An event that was not reported gives events().size(). Comparing the result as less than the size
// therefore means "was reported", and as equal to it "was not reported".
size_t indexOf(const std::string& event) {
    const Events& list = events();
    return size_t(std::find(list.begin(), list.end(), event) - list.begin());
}

class RegistryTest : public ::testing::Test {
protected:
    EventLog log;
    TempFolder folder;
};

TEST_F(RegistryTest, BindsClassObjectsFirstAndExitsTheLastLoadedDllFirst) {
    const std::string good = install(folder, "good");
    const std::string update = install(folder, "update");
    {
        Registry registry;
        registry.loadPlugIns(forwardSlashes(folder.path() + "/*.dll").c_str(), "1.0", nullptr, nullptr);
        ASSERT_EQ(registry.records().size(), 2u);
        // Two events come from the good DLL and one from the update DLL. The class object's init
        // is the first whichever DLL was loaded first, because class objects are bound before the
        // others.
        ASSERT_EQ(events().size(), 3u);
        EXPECT_EQ(events()[0], "good.class:init");
        EXPECT_LT(indexOf("good.filter:init"), events().size());
        EXPECT_LT(indexOf("update.filter:init"), events().size());
        // The DLL whose command object was initialised last was loaded last.
        const bool goodLast = indexOf("good.filter:init") > indexOf("update.filter:init");

        // Without a wrapper the module handle is the DLL's own.
        auto goodRecord = recordOf(registry, "plugin_good.dll");
        auto updateRecord = recordOf(registry, "plugin_update.dll");
        ASSERT_TRUE(goodRecord && updateRecord);
        // The DLL's class table is the key for the lookup; an address that is no DLL's table, such
        // as the registry's own, gives null.
        EXPECT_EQ(registry.moduleHandle(goodRecord->plugInClass()), goodRecord->module.handle());
        EXPECT_EQ(registry.moduleHandle(&registry), nullptr);
        EXPECT_EQ(goodRecord->bound, 1);

        events().clear();
        registry.updateServices();
        EXPECT_EQ(events(), Events{"update:updateServices"});

        events().clear();
        registry.unloadAll();
        // Exits reverse the inits. If the good DLL was loaded last, its filter exits first, then
        // its class object, which was initialised before the filter, and only then the update
        // DLL's filter.
        const Events expected = goodLast
            ? Events{"good.filter:exit", "good.class:exit", "update.filter:exit"}
            : Events{"update.filter:exit", "good.filter:exit", "good.class:exit"};
        EXPECT_EQ(events(), expected);
        EXPECT_TRUE(registry.records().empty());
        // These two pointers still share the records after unloadAll, so both must be dropped
        // before the DLLs can be expected to be gone.
        goodRecord.reset();
        updateRecord.reset();
        EXPECT_FALSE(isModuleLoaded(good));
        EXPECT_FALSE(isModuleLoaded(update));
    }
}

TEST_F(RegistryTest, DoubleStarSearchesOneLevelOfVisibleSubFolders) {
    // Of the four copies, the one in the folder itself and the one in "sub" are to be found; the
    // one in the dot folder and the one two levels down are not.
    install(folder, "good");
    install(folder, "update", "sub");
    install(folder, "fail", ".hidden");
    install(folder, "classfail", "sub\\deeper");
    Registry registry;
    registry.loadPlugIns(forwardSlashes(folder.path() + "/**").c_str(), "1.0", nullptr, nullptr);
    EXPECT_TRUE(registry.isLoaded("plugin_good.dll"));
    // Only the file name counts for isLoaded, so a folder that has nothing to do with the loaded
    // copy still gives true.
    EXPECT_TRUE(registry.isLoaded("x:/elsewhere/plugin_update.dll"));
    EXPECT_FALSE(registry.isLoaded("plugin_fail.dll"));
    EXPECT_FALSE(registry.isLoaded("plugin_classfail.dll"));
    EXPECT_EQ(registry.records().size(), 2u);
}

TEST_F(RegistryTest, PatternsThatMatchNothing) {
    install(folder, "good");
    const std::string base = forwardSlashes(folder.path());
    struct Case {
        std::string pattern;
        std::string searched;
    } cases[] = {
        {base + "/none", base + "/none/*.dll"},         // a directory name gets "/*.dll"
        {base + "/x*.dll", base + "/x*.dll"},
        {base + "/empty/**", base + "/empty/**/*.dll"}, // a missing folder lists nothing
    };
    for (const Case& c : cases) {
        Registry registry;
        try {
            registry.loadPlugIns(c.pattern.c_str(), "1.0", nullptr, nullptr);
            // Reached only when nothing was thrown; unlike a fatal failure, it lets the remaining
            // patterns run.
            ADD_FAILURE() << c.pattern;
        } catch (const PlugInException& e) {
            EXPECT_EQ(std::string(e.what()), "plugin error : no plug-in with name '" + c.searched + "' found");
        }
    }
    Registry registry;
    // A null pattern is reported by the same exception type and not dereferenced.
    EXPECT_THROW(registry.loadPlugIns(nullptr, "1.0", nullptr, nullptr), PlugInException);
}

TEST_F(RegistryTest, CollectsEveryFailureAndStillBindsTheGoodDll) {
    install(folder, "good");
    // This DLL leaves no trace in the results: it gets neither an error line nor a record.
    install(folder, "empty");
    const std::string v100 = install(folder, "v100");
    const std::string noExport = install(folder, "noexport");
    const std::string noImpl = install(folder, "noimpl");
    folder.write("broken.dll", "this is not a library");
    const std::string broken = folder.file("broken.dll");
    // The loader's message depends on the system and its language, so it is fetched from a
    // separate load of the same file. Its trailing line breaks are removed, because the registry's
    // message has the path following on the same line.
    const std::string loadError = [&] {
        helioscribe::system::Module probe(broken.c_str());
        std::string text = probe.errorText();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }();
    ASSERT_FALSE(loadError.empty());

    Registry registry;
    try {
        registry.loadPlugIns(forwardSlashes(folder.path() + "/*.dll").c_str(), "1.0", nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const PlugInException& e) {
        std::vector<std::string> got = lines(e.what());
        std::vector<std::string> expected = {
            "plugin error : version mismatch : requested = 1.0 : plug-in = 1.00 : " + v100,
            "plugin error : missing plugin export functions : " + noExport,
            "plugin error : missing plug-in implementation : " + noImpl,
            "plugin error : " + loadError + " : " + broken,
        };
        // Files may be visited in any order, so both lists are sorted. Comparing them whole also
        // rules out any additional error line.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
    // The exception does not undo the load: by the time it is thrown the good DLL is registered
    // and its objects are initialised, and the registry remains usable.
    EXPECT_TRUE(registry.isLoaded("plugin_good.dll"));
    EXPECT_FALSE(registry.isLoaded("plugin_empty.dll"));
    EXPECT_EQ(registry.records().size(), 1u);
    EXPECT_EQ(events(), (Events{"good.class:init", "good.filter:init"}));
}

TEST_F(RegistryTest, ValidPlugInsAndTheirVersions) {
    const std::string good = install(folder, "good");
    const std::string v100 = install(folder, "v100");
    EXPECT_TRUE(isValidPlugIn(good.c_str(), "1.0"));
    // Versions must match as text: "1.0" and "1.00" are different, in both directions.
    EXPECT_FALSE(isValidPlugIn(good.c_str(), "1.00"));
    EXPECT_FALSE(isValidPlugIn(v100.c_str(), "1.0"));
    EXPECT_TRUE(isValidPlugIn(v100.c_str(), "1.00"));
    EXPECT_FALSE(isValidPlugIn(folder.file("missing.dll").c_str(), "1.0"));
    EXPECT_FALSE(isValidPlugIn(nullptr, "1.0"));
    try {
        loadPlugInModule(good.c_str(), nullptr);
        FAIL() << "no exception";
    } catch (const PlugInException& e) {
        EXPECT_STREQ(e.what(), "plugin error : invalid arguments");
    }
    // Neither the checks nor the rejected call leave the DLL loaded or initialise an object.
    EXPECT_FALSE(isModuleLoaded(good));
    EXPECT_TRUE(events().empty());
}

// Only objects whose init succeeded are ever exited, and a DLL is never freed
// while one of its objects is initialised.
TEST_F(RegistryTest, FailedInitsAreNeverExitedAndKeepTheirDllRegistered) {
    const std::string fail = install(folder, "fail");
    install(folder, "classfail");
    Registry registry;
    registry.loadPlugIns(forwardSlashes(folder.path() + "/*.dll").c_str(), "1.0", nullptr, nullptr);

    // Class objects are initialised before the others, so this event is first in either load
    // order. Its init fails, which is why the filter of the same DLL is never tried.
    EXPECT_EQ(events()[0], "classfail.class:init");
    EXPECT_EQ(indexOf("classfail.filter:init"), events().size());
    // fail.bad heads its list and fails; fail.ok after it succeeds.
    EXPECT_LT(indexOf("fail.bad:init"), indexOf("fail.ok:init"));
    EXPECT_LT(indexOf("fail.ok:init"), events().size());

    EXPECT_TRUE(registry.isLoaded("plugin_fail.dll"));
    EXPECT_TRUE(registry.isLoaded("plugin_classfail.dll"));
    auto failRecord = recordOf(registry, "plugin_fail.dll");
    ASSERT_TRUE(failRecord);
    // The failed object's entry stays at the head of the list, but its object pointer is cleared;
    // only fail.ok is recorded as initialised.
    EXPECT_EQ(failRecord->handles->object, nullptr);
    EXPECT_EQ(failRecord->initialised.size(), 1u);
    // Dropped so that the next check depends on the registry's own hold on the DLL.
    failRecord.reset();
    EXPECT_TRUE(isModuleLoaded(fail));

    events().clear();
    registry.unloadAll();
    // Neither fail.bad nor classfail.class gets an exit, since their inits failed.
    EXPECT_EQ(events(), Events{"fail.ok:exit"});
}

TEST_F(RegistryTest, UnloadExitsAndFreesOneDll) {
    const std::string good = install(folder, "good");
    install(folder, "update");
    Registry registry;
    registry.loadPlugIns(forwardSlashes(folder.path() + "/*.dll").c_str(), "1.0", nullptr, nullptr);
    events().clear();
    // As with isLoaded, the file name alone selects the DLL. The filter exits before the class
    // object, and a second unload finds no record and returns false.
    EXPECT_TRUE(registry.unload("c:/anywhere/plugin_good.dll"));
    EXPECT_EQ(events(), (Events{"good.filter:exit", "good.class:exit"}));
    EXPECT_FALSE(registry.isLoaded("plugin_good.dll"));
    EXPECT_FALSE(isModuleLoaded(good));
    EXPECT_FALSE(registry.unload("plugin_good.dll"));
    EXPECT_TRUE(registry.isLoaded("plugin_update.dll"));
}

// Loading the same folder again adds nothing: each DLL keeps one record and
// its objects are initialised once.
TEST_F(RegistryTest, ADllLoadedAgainKeepsItsOneRecord) {
    install(folder, "good");
    Registry registry;
    const std::string pattern = forwardSlashes(folder.path() + "/*.dll");
    registry.loadPlugIns(pattern.c_str(), "1.0", nullptr, nullptr);
    // Must not throw either: a pattern that matches only DLLs already loaded is not an error.
    registry.loadPlugIns(pattern.c_str(), "1.0", nullptr, nullptr);
    EXPECT_EQ(registry.records().size(), 1u);
    EXPECT_EQ(events(), (Events{"good.class:init", "good.filter:init"}));
    events().clear();
    registry.unloadAll();
    EXPECT_EQ(events(), (Events{"good.filter:exit", "good.class:exit"}));
}

// Remembers the module it was last asked to wrap and collects the values handed back for
// unwrapping. The address of tag serves as the wrapped value, which cannot be confused with the
// DLL's handle; with refuse set, wrap returns null.
struct RecordingWrapper : ModuleWrapper {
    explicit RecordingWrapper(bool refuse) : refuse(refuse) {}
    void* wrap(HMODULE module) override {
        wrapped = module;
        return refuse ? nullptr : &tag;
    }
    void unwrap(void* value) override { unwrapped.push_back(value); }
    bool refuse;
    int tag = 0;
    HMODULE wrapped = nullptr;
    std::vector<void*> unwrapped;
};

TEST_F(RegistryTest, ModuleWrapperStandsForTheDll) {
    install(folder, "good");
    // The wrapper is declared outside the registry's scope because unwrap is called while the
    // registry is being destroyed. When wrap returns null, the DLL's own handle is used and the
    // record keeps no wrapper, so nothing is unwrapped; otherwise the tag's address comes back
    // exactly once.
    for (bool refuse : {false, true}) {
        RecordingWrapper wrapper(refuse);
        {
            Registry registry;
            registry.loadPlugIns(forwardSlashes(folder.path() + "/*.dll").c_str(), "1.0", &wrapper, nullptr);
            auto record = recordOf(registry, "plugin_good.dll");
            ASSERT_TRUE(record);
            EXPECT_EQ(wrapper.wrapped, record->module.handle());
            void* expected = refuse ? static_cast<void*>(record->module.handle()) : &wrapper.tag;
            EXPECT_EQ(registry.moduleHandle(record->plugInClass()), expected);
            EXPECT_EQ(record->wrapper, refuse ? nullptr : &wrapper);
        }
        EXPECT_EQ(wrapper.unwrapped, refuse ? std::vector<void*>{} : std::vector<void*>{&wrapper.tag});
    }
}

// The plug-in side of the interface, seen through a loaded DLL.
TEST_F(RegistryTest, PlugInExportsAndClassTable) {
    install(folder, "good");
    Registry registry;
    registry.loadPlugIns(forwardSlashes(folder.path() + "/*.dll").c_str(), "1.0", nullptr, nullptr);
    auto record = recordOf(registry, "plugin_good.dll");
    ASSERT_TRUE(record);
    const hssdk::PlugInClass* table = record->plugInClass();

    // The list runs from the object constructed last.
    ASSERT_TRUE(record->handles && record->handles->next);
    EXPECT_STREQ(table->description(record->handles->object), "good.filter");
    EXPECT_STREQ(table->kind(record->handles->object), "filter");
    EXPECT_STREQ(table->kind(record->handles->next->object), "class");
    EXPECT_EQ(record->handles->next->next, nullptr);

    // A symbol has no type, so the cast has to repeat the export's signature exactly.
    auto identity = reinterpret_cast<const void* (*)()>(record->module.symbol("fixtureModuleIdentity"));
    EXPECT_EQ(identity(), table);
    // The class object is in the handle list, yet "class" has no command table to return.
    EXPECT_EQ(record->getPlugInClass("class"), nullptr);
    EXPECT_NE(record->getPlugInClass("filter"), nullptr);

    // A later init stores no other naming table.
    auto naming = reinterpret_cast<const hssdk::NamingServices* (*)()>(
        record->module.symbol("fixtureNamingServices"));
    EXPECT_EQ(naming(), namingServicesTable());
    // The copy has the same contents at another address, so comparing pointers shows which table
    // the DLL kept. The repeated init still returns 1.
    hssdk::NamingServices other = *namingServicesTable();
    EXPECT_EQ(table->init(record->handles->object, &other), 1);
    EXPECT_EQ(naming(), namingServicesTable());
}

} // namespace
