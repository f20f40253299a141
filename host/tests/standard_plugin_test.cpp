// Command objects on the SDK's command base, loaded and numbered as the
// editor does: the one CommandClass table under the three kinds, the record
// and the document that reach the object, and the base's own answers.
#include "helioscribe/plugin/PlugInCommandTree.h"
#include "hssdk/ImageDoc.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace helioscribe::plugin;
using namespace hosttest;

namespace {

// Loads the one "standard" DLL and builds the command tree from it before each test. The record
// pointer does not own anything; it is valid as long as the registry keeps the record.
class StandardPlugInTest : public ::testing::Test {
protected:
    void SetUp() override {
        install(folder, "standard");
        registry.loadPlugIns(forwardSlashes(folder.path() + "/*.dll").c_str(), "1.0", nullptr, nullptr);
        // Must hold before begin() is dereferenced; a fatal failure in SetUp also keeps the test
        // body from running.
        ASSERT_EQ(registry.records().size(), 1u);
        record = registry.records().begin()->second.get();
        tree.build(registry);
    }

    // The compiler cannot check the type given here, so it must be the exported function's exact
    // pointer type.
    template <typename Function> Function symbol(const char* name) {
        return reinterpret_cast<Function>(record->module.symbol(name));
    }

    // Searches one level only, along next; children and drop-down entries are reached through the
    // node found.
    const PlugInCommand* find(const PlugInCommand* chain, const std::string& name) {
        for (; chain; chain = chain->next)
            if (chain->name == name) return chain;
        return nullptr;
    }

    EventLog log;
    helioscribe::testing::TempFolder folder;
    Registry registry;
    PlugInModule* record = nullptr;
    PlugInCommandTree tree;
};

TEST_F(StandardPlugInTest, OneTableServesTheThreeKindsAndTheDllBindsOnce) {
    const auto* table = symbol<const hssdk::CommandClass* (*)()>("fixtureCommandClass")();
    ASSERT_NE(table, nullptr);
    for (const char* kind : {"tonemap", "filter", "create"}) EXPECT_EQ(record->getPlugInClass(kind), table) << kind;
    EXPECT_EQ(record->getPlugInClass("class"), nullptr);

    // Both objects initialised; the second found the SDK bound by the first;
    // the table registered later under "filter" was refused.
    std::vector<std::string> inits = events();
    EXPECT_EQ(record->initialised.size(), 2u);
    EXPECT_NE(std::find(inits.begin(), inits.end(), "std.filter:second filter table refused"), inits.end());
    // Which object is initialised second is not assumed, so the report may come from either.
    const bool boundOnce = std::find(inits.begin(), inits.end(), "std.filter:bound once") != inits.end() ||
                           std::find(inits.begin(), inits.end(), "std.plain:bound once") != inits.end();
    EXPECT_TRUE(boundOnce) << ::testing::PrintToString(inits);

    // The object with the base's null menu contributes no command, though
    // initialised and shut down like the other.
    EXPECT_EQ(tree.findCategory("tonemap"), nullptr);
    // The table lies in the DLL, so everything that looks at it has to come before unloadAll.
    const PlugInCommand* r1 = find(tree.findCategory("filter"), "R1");
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->commandClass, table);
    events().clear();
    registry.unloadAll();
    EXPECT_EQ(events(), std::vector<std::string>{"std.plain:exit"});
}

TEST_F(StandardPlugInTest, EachRecordReachesTheObjectItselfWithItsDocument) {
    const PlugInCommand* r1 = find(tree.findCategory("filter"), "R1");
    ASSERT_TRUE(r1 && r1->children && r1->moreChildren && r1->next);
    const PlugInCommand* s1 = r1->children;
    const PlugInCommand* d1 = r1->moreChildren;
    const PlugInCommand* r2 = r1->next;

    int document = 0;
    char handle[32];
    // The DLL reports the document as text, so the expected text is made from the same address
    // with %p. The int itself is never read here; only its address matters.
    std::snprintf(handle, sizeof handle, "%p", static_cast<void*>(&document));
    events().clear();
    struct Case {
        const PlugInCommand* command;
        void* document;
        int32_t enabled;
        std::string where;
    };
    // Covers an entry, its sub-menu, its drop-down list and the next entry, with and without a
    // document. R2 answers 0 to isEnabled, yet its execute still reports: the table does not check
    // the enabled state before running a command, so that is left to the caller.
    for (const Case& c : {Case{r1, nullptr, 1, "R1@none"}, Case{s1, &document, 1, std::string("S1@") + handle},
                          Case{d1, &document, 1, std::string("D1@") + handle}, Case{r2, nullptr, 0, "R2@none"}}) {
        EXPECT_EQ(c.command->commandClass->isEnabled(c.command->object, c.command->menuItem, c.document), c.enabled);
        c.command->commandClass->execute(c.command->object, c.command->menuItem, c.document);
        EXPECT_EQ(events(), (std::vector<std::string>{"std.filter:enabled " + c.where, "std.filter:execute " + c.where}));
        events().clear();
    }

    // One client per document handle, across calls.
    auto lastDocument = symbol<const hssdk::ImageDoc* (*)()>("fixtureLastDocument");
    // Two different commands run on the same document. The same client pointer both times shows
    // that the client is kept per handle and not made anew for each call or command.
    d1->commandClass->execute(d1->object, d1->menuItem, &document);
    const hssdk::ImageDoc* client = lastDocument();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->handle, &document);
    s1->commandClass->execute(s1->object, s1->menuItem, &document);
    EXPECT_EQ(lastDocument(), client);
}

TEST_F(StandardPlugInTest, TheBaseIsNeverEnabledAndRunsNothing) {
    auto* plain = symbol<hssdk::PlugIn* (*)()>("fixturePlainObject")();
    const auto* table = symbol<const hssdk::CommandClass* (*)()>("fixtureCommandClass")();
    // A zeroed record is enough, since this object offers no menu of its own to take one from.
    hssdk::PlugInMenuItem item = {};
    int document = 0;
    events().clear();
    EXPECT_EQ(table->menu(plain), nullptr);
    // The answer has to be the same without a document and with one: not enabled, and no event
    // from execute.
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(&document)}) {
        EXPECT_EQ(table->isEnabled(plain, &item, handle), 0);
        table->execute(plain, &item, handle);
    }
    EXPECT_TRUE(events().empty());
}

} // namespace
