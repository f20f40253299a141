/*
 * Checks the command tree built from a registry that holds four fixture DLLs: how ids are given
 * out, how commands chain per category, and what a node carries for running its command. The test
 * fixture installs and loads the DLLs before each test, and the test then calls build itself.
 * Expected chains are derived from the registry's own record order, so no test depends on which
 * DLL comes first.
 */
#include "helioscribe/plugin/PlugInCommandTree.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace helioscribe::plugin;
using namespace hosttest;

namespace {

// Follows next only, so children and drop-down entries are left out; a null node gives an empty
// list.
std::vector<std::string> chain(const PlugInCommand* node) {
    std::vector<std::string> names;
    for (; node; node = node->next) names.push_back(node->name);
    return names;
}

// The top-level entries each DLL contributes, in registry order: the
// expected "filter" chain.
std::vector<std::string> expectedFilterChain(const Registry& registry) {
    std::vector<std::string> names;
    for (const auto& [table, record] : registry.records()) {
        const std::string path = record->module.path();
        if (path.ends_with("plugin_good.dll")) names.insert(names.end(), {"G1", "G2"});
        if (path.ends_with("plugin_update.dll")) names.insert(names.end(), {"U1", "U2"});
        if (path.ends_with("plugin_fail.dll")) names.push_back("F1");
    }
    return names;
}

class CommandTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"good", "update", "fail", "classfail"}) install(folder, name);
        registry.loadPlugIns(forwardSlashes(folder.path() + "/*.dll").c_str(), "1.0", nullptr, nullptr);
    }

    // Members are destroyed in reverse order, so the registry goes before the folder that holds
    // the DLL files and before the log that their exit calls report to.
    EventLog log;
    helioscribe::testing::TempFolder folder;
    Registry registry;
    PlugInCommandTree tree; // emptied before the registry frees the DLLs
};

// Run in a process of its own (see the build file): nothing else has
// numbered a command before.
TEST_F(CommandTreeTest, NumbersFrom24600DepthFirstAndOnAcrossRebuilds) {
    tree.build(registry);
    const PlugInCommand* g1 = nullptr;
    // G1 has to be searched for, because other DLLs' entries may come before it in the chain.
    for (const PlugInCommand* node = tree.findCategory("filter"); node; node = node->next)
        if (node->name == "G1") g1 = node;
    ASSERT_NE(g1, nullptr);

    // Every id from 24600 is taken, once; the good plug-in's entries are
    // consecutive: the entry, its drop-down list, its sub-menu, the next one.
    const int64_t total = 5 + 2 + 1;
    // With eight commands the first build must use 24600 to 24607 and leave 24608 unknown. If G1
    // has id 24602, for example, the names collected here are those of 24602 to 24606.
    std::vector<std::string> good;
    for (int64_t id = 24600; id < 24600 + total; ++id) {
        const PlugInCommand* node = tree.findCommand(id);
        ASSERT_NE(node, nullptr) << id;
        EXPECT_EQ(node->id, id);
        if (id >= g1->id && id < g1->id + 5) good.push_back(node->name);
    }
    EXPECT_EQ(tree.findCommand(24600 + total), nullptr);
    EXPECT_EQ(good, (std::vector<std::string>{"G1", "D1", "S1", "S11", "G2"}));

    // A rebuild does not reuse ids: the second tree has 24608 to 24615, and 24600 no longer finds
    // anything.
    tree.build(registry);
    EXPECT_EQ(tree.findCommand(24600), nullptr);
    for (int64_t id = 24600 + total; id < 24600 + 2 * total; ++id) EXPECT_NE(tree.findCommand(id), nullptr) << id;
    EXPECT_EQ(tree.findCommand(24600 + 2 * total), nullptr);
}

TEST_F(CommandTreeTest, ChainsCategoriesInRegistryOrderAndSkipsObjectsNotInitialised) {
    tree.build(registry);
    // fail.bad (init failed) and classfail.filter (never initialised, its
    // DLL's class object failed) contribute nothing.
    EXPECT_EQ(chain(tree.findCategory("filter")), expectedFilterChain(registry));
    EXPECT_EQ(tree.findCategory("create"), nullptr);
    EXPECT_EQ(tree.findCategory("class"), nullptr);
    EXPECT_EQ(tree.findCategory(nullptr), nullptr);
}

TEST_F(CommandTreeTest, NodesCarryWhatRunningTheCommandNeeds) {
    tree.build(registry);
    const PlugInCommand* g1 = tree.findCategory("filter");
    while (g1 && g1->name != "G1") g1 = g1->next;
    ASSERT_NE(g1, nullptr);
    // The sub-menu and the drop-down list hang on separate pointers. The checks are fatal because
    // the lines below dereference both levels.
    ASSERT_TRUE(g1->moreChildren && g1->children && g1->children->children);
    EXPECT_EQ(chain(g1->moreChildren), std::vector<std::string>{"D1"});
    EXPECT_EQ(chain(g1->children), std::vector<std::string>{"S1"});

    const PlugInCommand* s11 = tree.findCommand(g1->children->children->id);
    ASSERT_EQ(s11, g1->children->children);
    EXPECT_EQ(s11->name, "S11");
    EXPECT_EQ(s11->text, "S11");
    EXPECT_STREQ(s11->menuItem->menuText, "S11");
    EXPECT_EQ(s11->object, g1->object);

    void* identity = nullptr;
    // The registry identifies a DLL by its class table, the key of its record, so that key is what
    // moduleHandle is asked with.
    for (const auto& [table, record] : registry.records())
        if (std::string(record->module.path()).ends_with("plugin_good.dll")) identity = (void*)table;
    EXPECT_EQ(s11->moduleHandle, registry.moduleHandle(identity));

    // Drops the init events, so that the comparison sees the execute call alone.
    events().clear();
    s11->commandClass->execute(s11->object, s11->menuItem, nullptr);
    EXPECT_EQ(events(), std::vector<std::string>{"good.filter:S11"});
    EXPECT_EQ(s11->commandClass->isEnabled(s11->object, s11->menuItem, nullptr), 1);
}

} // namespace
