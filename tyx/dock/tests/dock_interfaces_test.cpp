// The numberings of places, a fresh dockable, and the dockable-wrapper link
// as the wrapper base keeps it on both sides.

#include "DockFakes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tyx;
using tyx::testing::FakeDockable;
using tyx::testing::FakeWrapper;

namespace {

// Checks how area flags, side codes, indexes and capability bits convert into one another, then
// the two-way link between a dockable and the wrapper that hosts it. Binding goes through the
// wrapper, by its constructor or by SetControl: it points the dockable at itself and, having no
// manager yet, takes over the dockable's. The newest binding holds the dockable's link. Release
// and Unbind both clear the wrapper's own pointers, but after Release the dockable still points at
// the old wrapper until another one is bound.
TEST(DockCodes, AreaFlagsSideCodesAndIndexes) {
    struct Case {
        int value;
        int sideCode;  // AreaFlagToSideCode
        int index;     // SideToIndex
        unsigned capability;  // CapabilityForSide, reading the value as a drag side code
    } cases[] = {
        {-1, 32, -1, 0},       {0, 32, -1, 0},      {1, 1, 0, 0x4},      {2, 8, 3, 0x800},
        {3, 32, -1, 0},        {4, 2, 1, 0x8},      {5, 32, -1, 0},      {6, 32, -1, 0},
        {7, 32, -1, 0},        {8, 4, 2, 0x400},    {9, 32, -1, 0},      {16, 32, 4, 0x10},
        {31, 32, -1, 0},       {32, 32, -1, 0},
    };
    // One number is read in several ways, so the columns of a row need not agree: 2 as an area
    // flag gives side code 8, while 2 as a drag side code needs capability 0x800. Combined values
    // such as 3 match nothing and give 32, -1 and 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DockManager::AreaFlagToSideCode(c.value), c.sideCode);
        EXPECT_EQ(DockManager::SideToIndex(c.value), c.index);
        EXPECT_EQ(DockControlInterface::CapabilityForSide(c.value), c.capability);
    }
    // The side code of each area flag leads back to the flag.
    for (int flag : {1, 2, 4, 8})
        EXPECT_EQ(DockManager::SideCodeToAreaFlag(DockManager::AreaFlagToSideCode(flag)), flag);
    // 16 does not make the round trip: read as an area flag it gives 32, and 32 turns back into 0.
    EXPECT_EQ(DockManager::SideCodeToAreaFlag(16), 16);
    EXPECT_EQ(DockManager::SideCodeToAreaFlag(32), 0);

    // 0x3F7F holds the five capability bits of the table (0x4, 0x8, 0x10, 0x400 and 0x800), while
    // 0x20 holds none of them.
    FakeDockable everywhere(0x3F7F);
    FakeDockable dragOnly(0x20);
    for (int code : {1, 2, 4, 8, 16}) {
        EXPECT_TRUE(everywhere.AllowsSide(code)) << code;
        EXPECT_FALSE(dragOnly.AllowsSide(code)) << code;
    }
    // The table gives 32 a capability of 0, so even a dockable with all five bits is refused.
    EXPECT_FALSE(everywhere.AllowsSide(32));
    EXPECT_TRUE(DockControlInterface::IsHorizontalSide(1) && DockControlInterface::IsHorizontalSide(8));
    EXPECT_TRUE(DockControlInterface::IsVerticalSide(2) && DockControlInterface::IsVerticalSide(4));
    for (int side : {0, 16})
        EXPECT_FALSE(DockControlInterface::IsHorizontalSide(side) || DockControlInterface::IsVerticalSide(side));
}

TEST(DockControlInterface, AFreshDockableIsShownExpandedAndUnattached) {
    FakeDockable dockable;
    EXPECT_EQ(dockable.GetCommandId(), -1);
    EXPECT_EQ(dockable.GetState(), 1u);
    EXPECT_EQ(dockable.GetExpanded(), 1);
    EXPECT_EQ(dockable.GetCloseEnabled(), 1);
    EXPECT_EQ(dockable.GetExpandEnabled(), 1);
    EXPECT_EQ(dockable.GetSide(), 0);
    EXPECT_EQ(dockable.GetFlags(), 0u);
    EXPECT_EQ(dockable.GetManager(), nullptr);
    EXPECT_EQ(dockable.GetWrapper(), nullptr);
    EXPECT_EQ(dockable.GetFrame(), nullptr);
    // Without a frame these calls must give an empty answer instead of reaching through the null
    // pointer.
    EXPECT_FALSE(dockable.IsFrameActive());
    EXPECT_EQ(dockable.ActivateFrame(), nullptr);
    MSG msg{};
    EXPECT_FALSE(dockable.FramePreTranslate(&msg));
    EXPECT_FALSE(static_cast<DockControlInterface&>(dockable).PreTranslateMessage(&msg));
    EXPECT_TRUE(dockable.GetTitle().IsEmpty());
    EXPECT_TRUE(dockable.GetWideTitle().IsEmpty());
}

TEST(DockControlInterface, SettersTellTheWrapperAndPressesReachIt) {
    FakeDockable dockable;
    dockable.SetExpanded(0);  // no wrapper yet: only stored
    FakeWrapper wrapper(&dockable, 10, 10);
    // The wrapper linked itself in its constructor, so setters reach it from here on. The 0 stored
    // earlier is not replayed, or the list below would hold one more entry.
    dockable.SetExpanded(1);
    dockable.SetCloseEnabled(0);
    dockable.SetExpandEnabled(0);
    MSG press{};
    // WM_LBUTTONDOWN is 513, the number that the wrapper records in its last entry.
    press.message = WM_LBUTTONDOWN;
    dockable.RelayToWrapper(nullptr, &press);
    EXPECT_EQ(wrapper.changes, (std::vector<std::string>{"expanded", "close", "expand", "press 513"}));
    EXPECT_EQ(dockable.GetExpanded(), 1);
    EXPECT_EQ(dockable.GetCloseEnabled(), 0);
    EXPECT_EQ(dockable.GetExpandEnabled(), 0);
}

TEST(DockBaseControlWrapper, TakesTheDockablesManagerOnlyWhenGivenNone) {
    // Declared first, the managers are destroyed last, after the dockable and the wrappers that
    // point to them.
    DockManager first(nullptr, 0);
    DockManager second(nullptr, 0);
    FakeDockable dockable;
    dockable.SetManager(&first);

    FakeWrapper adopting(&dockable, 10, 10);
    EXPECT_EQ(adopting.GetManager(), &first);
    EXPECT_EQ(dockable.GetWrapper(), &adopting);
    EXPECT_EQ(adopting.GetDockPoint().x, -1);
    EXPECT_EQ(adopting.GetDockPoint().y, -1);
    EXPECT_EQ(adopting.GetStyle(), -1);
    EXPECT_EQ(adopting.IsReleased(), 0);

    // Hands a manager and a dockable to the base constructor together, so that an explicit manager
    // can be set against the dockable's own.
    struct Both : DockBaseControlWrapper {
        Both(DockManager* manager, DockControlInterface* control) : DockBaseControlWrapper(manager, control) {}
        int Show(bool) override { return 0; }
        int ShowWindow(int) override { return 0; }
        Window* GetWindow() override { return nullptr; }
    };
    Both keeping(&second, &dockable);
    EXPECT_EQ(keeping.GetManager(), &second);
    EXPECT_EQ(dockable.GetWrapper(), &keeping);
    // A null manager counts as none given.
    Both nullGiven(nullptr, &dockable);
    EXPECT_EQ(nullGiven.GetManager(), &first);

    // A wrapper made without a dockable adopts the manager of the first one bound.
    FakeWrapper late(static_cast<DockManager*>(nullptr));
    EXPECT_EQ(late.GetControl(), nullptr);
    // Late binding does the same two steps as the constructor: it fills in the missing manager and
    // moves the dockable's link here from nullGiven.
    late.SetControl(&dockable);
    EXPECT_EQ(late.GetManager(), &first);
    EXPECT_EQ(dockable.GetWrapper(), &late);
}

TEST(DockBaseControlWrapper, ReleaseIsFinalAndLeavesTheDockablesLink) {
    FakeDockable dockable;
    FakeWrapper wrapper(&dockable, 10, 10);
    EXPECT_EQ(wrapper.QueryClose(0, 0), 1);
    wrapper.Release();
    EXPECT_EQ(wrapper.IsReleased(), 1);
    EXPECT_EQ(wrapper.GetControl(), nullptr);
    EXPECT_EQ(wrapper.GetManager(), nullptr);
    EXPECT_EQ(dockable.GetWrapper(), &wrapper);  // the area binds the new wrapper next
    // The 1 before the release needed a dockable to ask; with none left the answer is 0.
    EXPECT_EQ(wrapper.QueryClose(0, 0), 0);
    wrapper.NotifyClose(0, 0);  // nothing to tell

    // The leftover link does not block a new wrapper, whose constructor overwrites it.
    FakeWrapper next(&dockable, 10, 10);
    EXPECT_EQ(dockable.GetWrapper(), &next);
    // Binding the same dockable again is allowed and does not revive the released wrapper.
    next.SetControl(&dockable);
    EXPECT_EQ(wrapper.IsReleased(), 1);
}

TEST(DockBaseControlWrapper, DestroyingEitherSideClearsTheOther) {
    auto dockable = std::make_unique<FakeDockable>();
    auto wrapper = std::make_unique<FakeWrapper>(dockable.get(), 10, 10);
    dockable->answersClose = false;
    // This 0 is the dockable's own refusal; the one at the end of the test comes from having no
    // dockable to ask.
    EXPECT_EQ(wrapper->QueryClose(0, 0), 0);
    wrapper.reset();
    EXPECT_EQ(dockable->GetWrapper(), nullptr);

    wrapper = std::make_unique<FakeWrapper>(dockable.get(), 10, 10);
    // Now the dockable goes first. It has to clear the wrapper's pointer, or the QueryClose below
    // would call into a destroyed object.
    dockable.reset();
    EXPECT_EQ(wrapper->GetControl(), nullptr);
    EXPECT_EQ(wrapper->QueryClose(0, 0), 0);
}

// Unbinding lets go of both: the dockable keeps neither the manager nor a
// pointer to the wrapper, which may be destroyed long before the dockable.
TEST(DockBaseControlWrapper, UnbindLeavesTheDockableFreeOfManagerAndWrapper) {
    DockManager manager(nullptr, 0);
    FakeDockable dockable;
    dockable.SetManager(&manager);
    auto wrapper = std::make_unique<FakeWrapper>(&dockable, 10, 10);
    // If no manager had been adopted, the null checks after Unbind would prove nothing.
    ASSERT_EQ(wrapper->GetManager(), &manager);
    wrapper->Unbind();
    EXPECT_EQ(wrapper->GetManager(), nullptr);
    EXPECT_EQ(wrapper->GetControl(), nullptr);
    EXPECT_EQ(dockable.GetManager(), nullptr);
    wrapper.reset();
    EXPECT_EQ(dockable.GetWrapper(), nullptr);
}

} // namespace
