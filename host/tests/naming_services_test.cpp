/*
 * Checks the naming table that the host publishes under a name in its own service, calling it
 * through the table's function pointers. The service is shared by the whole process, so the
 * entries a test adds are removed again before it ends.
 */
#include "helioscribe/plugin/HostNamingServices.h"
#include "helioscribe/system/NamingService.h"

#include <gtest/gtest.h>

using helioscribe::plugin::namingServicesTable;

namespace {

const hssdk::NamingServices& published() {
    return *static_cast<const hssdk::NamingServices*>(
        helioscribe::system::NamingService::instance()->lookup("hssdk::NamingService"));
}

TEST(HostNamingServices, IsRegisteredBeforeMainAndFindsItself) {
    ASSERT_EQ(&published(), namingServicesTable());
    EXPECT_EQ(published().lookup("hssdk::NamingService"), namingServicesTable());
}

TEST(HostNamingServices, ForwardsToTheHostRegistry) {
    const hssdk::NamingServices& ns = published();
    int first = 1, second = 2, object = 3;
    ASSERT_EQ(ns.add("test::Table", &first, &object), 1);
    // A name already taken is refused with 0, and the first table and object stay in place.
    EXPECT_EQ(ns.add("test::Table", &second, nullptr), 0);
    EXPECT_EQ(ns.lookup("test::Table"), &first);
    EXPECT_EQ(ns.lookupObject("test::Table"), &object);

    // Names are matched by fragment, and a null pointer ends the list.
    char** names = ns.list("test::Tab");
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "test::Table");
    EXPECT_EQ(names[1], nullptr);
    ns.freeList(names);

    EXPECT_EQ(ns.remove("test::Table"), 1);
    EXPECT_EQ(ns.remove("test::Table"), 0);
    // Adding the name again without an object shows that the removed entry's object does not
    // linger.
    EXPECT_EQ(ns.add("test::Table", &second, nullptr), 1);
    EXPECT_EQ(ns.lookup("test::Table"), &second);
    EXPECT_EQ(ns.lookupObject("test::Table"), nullptr);
    ns.remove("test::Table");

    char** none = ns.list("no such fragment");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], nullptr);
    ns.freeList(none);
    ns.freeList(nullptr);
}

} // namespace
