/*
 * Exercises a counted, process-wide registry that maps a name to a table pointer and an optional
 * object pointer. The fixture holds one count for the length of a test and hands the test an empty
 * registry, so its names cannot clash with ones registered at start-up. The life-time test stands
 * outside the fixture, because the fixture's own count would hide the moment the instance goes
 * away.
 */
#include "helioscribe/system/NamingService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace helioscribe::system;

namespace {

// Copies the texts of a null-terminated array, then frees the array alone, since the texts still
// belong to the registry. An empty result is an array whose first entry is null.
std::vector<std::string> collect(char** list) {
    std::vector<std::string> out;
    for (char** p = list; *p; ++p) out.emplace_back(*p);
    std::free(list);
    return out;
}

class NamingServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        NamingService::acquire();
        ns = NamingService::instance();
        // Start from an empty registry, and give back afterwards what the
        // library's units registered at start-up.
        std::vector<std::string> names;
        // The names are copied out first, so removing entries does not disturb the loop. Both
        // lookups must come before the removal, which makes them null.
        ns->listNames(names);
        for (const auto& n : names) {
            saved.push_back({n, ns->lookup(n.c_str()), ns->lookupObject(n.c_str())});
            ns->remove(n.c_str());
        }
    }
    void TearDown() override {
        std::vector<std::string> names;
        ns->listNames(names);
        // A leftover entry would win over the saved one of the same name, so the test's names go
        // before the saved ones return.
        for (const auto& n : names) ns->remove(n.c_str());
        for (const auto& s : saved) ns->add(s.name.c_str(), s.table, s.object);
        NamingService::release();
    }
    struct Saved {
        std::string name;
        void* table;
        void* object;
    };
    std::vector<Saved> saved;
    NamingService* ns = nullptr;
    int tableA = 0, tableB = 0, objectA = 0, objectB = 0;
};

} // namespace

TEST_F(NamingServiceTest, FirstRegistrationWinsUntilRemoved) {
    EXPECT_TRUE(ns->add("hssdk::Image", &tableA, &objectA));
    // The refused call changes neither pointer: table and object both stay those of the first
    // registration.
    EXPECT_FALSE(ns->add("hssdk::Image", &tableB, &objectB));
    EXPECT_EQ(ns->lookup("hssdk::Image"), &tableA);
    EXPECT_EQ(ns->lookupObject("hssdk::Image"), &objectA);

    EXPECT_FALSE(ns->remove("hssdk::Missing"));
    EXPECT_TRUE(ns->remove("hssdk::Image"));
    EXPECT_EQ(ns->lookup("hssdk::Image"), nullptr);
    EXPECT_EQ(ns->lookupObject("hssdk::Image"), nullptr);

    EXPECT_TRUE(ns->add("hssdk::Image", &tableB, &objectB));
    EXPECT_EQ(ns->lookup("hssdk::Image"), &tableB);
    EXPECT_EQ(ns->lookupObject("hssdk::Image"), &objectB);

    EXPECT_TRUE(ns->add("hssdk::Thread", &tableA));
    EXPECT_EQ(ns->lookupObject("hssdk::Thread"), nullptr);
    EXPECT_EQ(ns->lookup("hssdk::image"), nullptr);  // case matters
}

TEST_F(NamingServiceTest, ListsByFragmentInKeyOrder) {
    EXPECT_EQ(collect(ns->list("Image")), std::vector<std::string>{});
    EXPECT_EQ(collect(ns->list(nullptr)), std::vector<std::string>{});

    for (const char* name : {"hssdk::ImageBuffer", "hssdk::Thread", "hssdk::Image", "hssdk::ImageLayer"})
        ns->add(name, &tableA);
    EXPECT_EQ(collect(ns->list("Image")),
              (std::vector<std::string>{"hssdk::Image", "hssdk::ImageBuffer", "hssdk::ImageLayer"}));
    EXPECT_EQ(collect(ns->list("")).size(), 4u);
    EXPECT_EQ(collect(ns->list(nullptr)).size(), 4u);

    // The arrays point at the registry's own texts, not at copies.
    char** some = ns->list("Thread");
    // In key order "hssdk::Thread" is the last of four, hence all[3], while it is the only match
    // for "Thread".
    char** all = ns->list(nullptr);
    EXPECT_EQ(some[0], all[3]);
    std::free(some);
    std::free(all);

    std::vector<std::string> names;
    ns->listNames(names);
    EXPECT_EQ(names.front(), "hssdk::Image");
    EXPECT_EQ(names.back(), "hssdk::Thread");
}

TEST(NamingServiceLife, InstanceLivesAsLongAsItIsAcquired) {
    // Units that register tables at start-up hold the instance already; with
    // none, the count starts at 0 and the last release destroys it.
    NamingService* held = NamingService::instance();
    EXPECT_EQ(held, nullptr) << "a unit of this executable registered a table";
    NamingService::acquire();
    NamingService* first = NamingService::instance();
    ASSERT_NE(first, nullptr);
    if (held) {
        EXPECT_EQ(first, held);
    }
    NamingService::acquire();
    EXPECT_EQ(NamingService::instance(), first);
    NamingService::release();
    EXPECT_EQ(NamingService::instance(), first);
    // This balances the first acquire, so instance() is back to what it gave before the test.
    NamingService::release();
    EXPECT_EQ(NamingService::instance(), held);
}
