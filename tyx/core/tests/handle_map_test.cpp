// The guarded maps: insert keeps, set replaces, absent keys, and per-thread
// entries that other threads never see.

#include "tyx/HandleMap.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tyx;

TEST(HandleMap, InsertSetFindRemove) {
    HandleMap map;
    int a = 1, b = 2;
    EXPECT_EQ(map.Find(0), nullptr);
    EXPECT_EQ(map.Find(42), nullptr);
    EXPECT_TRUE(map.Insert(42, &a));
    EXPECT_FALSE(map.Insert(42, &b));
    EXPECT_EQ(map.Find(42), &a);
    EXPECT_EQ(map.Set(42, &b), &a);  // previous value
    EXPECT_EQ(map.Find(42), &b);
    EXPECT_EQ(map.Set(7, &a), &a);  // inserted: the new value
    map.Remove(99);
    EXPECT_EQ(map.Find(7), &a);
    map.Remove(42);
    EXPECT_EQ(map.Find(42), nullptr);
}

TEST(ThreadDataMap, EntriesBelongToTheirThread) {
    ThreadDataMap& map = ThreadDataMap::Instance();
    int mine = 1, nested = 2;
    EXPECT_EQ(map.Get(), nullptr);
    map.Set(&mine);
    void* seenElsewhere = &mine;
    std::thread([&] { seenElsewhere = map.Get(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(map.Set(&nested), &mine);  // a nested creation replaces the entry
    EXPECT_EQ(map.Get(), &nested);
    map.Remove();
    EXPECT_EQ(map.Get(), nullptr);
}
