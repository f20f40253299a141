// The library's control registry and its creators, and the control
// factories of the framework resource file reached through the
// application once its resource file opened.

#include "ControlsFixture.h"
#include "../../core/tests/RbWriter.h"

#include "tyx/Application.h"
#include "tyx/Button.h"
#include "tyx/ComboBox.h"
#include "tyx/ControlRegistry.h"
#include "tyx/Dib.h"
#include "tyx/Edit.h"
#include "tyx/ListView.h"
#include "tyx/NumFormatEdit.h"
#include "tyx/ProgressBar.h"
#include "tyx/Rebar.h"
#include "tyx/ScrollBar.h"
#include "tyx/Static.h"
#include "tyx/TabControl.h"
#include "tyx/TyxFileResource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

using namespace tyx;
using tyx::testing::ControlsTest;
using tyx::testing::RbRecord;
using tyx::testing::RbSlot;
using tyx::testing::RbWriter;

namespace {

// Counts the creators alive; its objects are plain windows.
struct CountedCreator : AliasCreator {
    // One count is shared by all instances and tested against absolute numbers, so a test must
    // leave no creator behind or the next one starts from a wrong count.
    static inline int alive = 0;
    int made = 0;
    CountedCreator() { ++alive; }
    ~CountedCreator() override { --alive; }
    // The call count lets a test prove that the registry asked this creator, and how often.
    Window* Create(HWND hwnd) override {
        ++made;
        return new Window(hwnd, nullptr);
    }
};

template <typename T>
bool is(Window* object) {
    // A null object gives false instead of a crash. A class derived from T passes as well, so a
    // test for the exact class needs typeid or a second check.
    return dynamic_cast<T*>(object) != nullptr;
}

} // namespace

TEST_F(ControlsTest, TheLibrarysRegistryWrapsNineClasses) {
    ControlRegistry* registry = getControlRegistry();
    // The function returns the base type, so the cast proves that the derived registry stands
    // behind it.
    ASSERT_NE(dynamic_cast<TyxControlRegistry*>(registry), nullptr);
    struct Case {
        const wchar_t* className;
        std::function<bool(Window*)> made;
    };
    const Case cases[] = {
        {L"EDIT", is<Edit>},           {L"BUTTON", is<Button>},
        {L"STATIC", is<Static>},       {L"SCROLLBAR", is<ScrollBar>},
        {L"COMBOBOX", is<ComboBox>},   {L"SysListView32", is<ListView>},
        {L"msctls_progress32", is<ProgressBar>}, {L"ReBarWindow32", is<Rebar>},
        {L"SysTabControl32", is<TabControl>},
    };
    // The increment comes before use: the nine children get 101 to 109, clear of 201 and 202
    // below.
    int id = 100;
    for (const Case& c : cases) {
        // The child window exists before any object for it does. GetItemObject has to wrap that
        // very handle and must not make a second window.
        HWND item = RawChild(c.className, 0, ++id);
        ASSERT_NE(item, nullptr);
        Window* object = host->GetItemObject(id);
        EXPECT_TRUE(c.made(object)) << "for " << std::string(c.className, c.className + wcslen(c.className));
        EXPECT_EQ(object->GetHandle(), item);
        EXPECT_EQ(object->GetParent(), host.get());
        // An object of a class derived from Edit would pass is<Edit>, so the special edit is ruled
        // out separately.
        EXPECT_FALSE(is<NumFormatEdit>(object));
    }
    // No creator for a track bar: the fallback's object, else a plain Window.
    RawChild(TRACKBAR_CLASSW, 0, 201);
    // The first track bar gets its object before the fallback is registered and this one after, so
    // each shows one of the two outcomes.
    RawChild(TRACKBAR_CLASSW, 0, 202);
    Window* plain = host->GetItemObject(201);
    // typeid compares the exact class; a dynamic_cast would accept a derived control too.
    EXPECT_EQ(typeid(*plain), typeid(Window));
    CountedCreator fallback;
    // The creator lives on the stack, so it is registered with false: the registry may use it but
    // must not delete it.
    ASSERT_TRUE(registry->RegisterCreator(L"item.default.factory", &fallback, false));
    Window* made = host->GetItemObject(202);
    EXPECT_EQ(fallback.made, 1);
    EXPECT_EQ(made->GetHandle(), GetDlgItem(host->GetHandle(), 202));
    // The registry is not local to this test, so the entry has to go before the fallback leaves
    // scope, or it would point to a dead object.
    EXPECT_TRUE(registry->UnregisterCreator(L"item.default.factory"));
    EXPECT_EQ(CountedCreator::alive, 1);  // borrowed: not freed
}

TEST(ControlRegistryCreators, OwnedCreatorsAreFreedBorrowedOnesNever) {
    // Declared outside the inner block so that it outlives the registry that borrows it.
    CountedCreator borrowed;
    {
        // The block ends the registry's life early, which lets the last check see what its
        // destructor freed.
        ControlRegistry registry;
        EXPECT_TRUE(registry.RegisterCreator(L"a", &borrowed, false));
        EXPECT_TRUE(registry.RegisterCreator(L"b", new CountedCreator, true));
        // "B" is taken by "b", as names are compared without regard to case. A refused creator
        // stays with the caller even though true was passed, hence the delete below.
        auto* refused = new CountedCreator;
        EXPECT_FALSE(registry.RegisterCreator(L"B", refused, true));
        delete refused;
        // The count went from 1 with the borrowed creator to 2 with "b" and 3 with the refused
        // one, and the delete brought it back to 2.
        EXPECT_EQ(CountedCreator::alive, 2);
        EXPECT_EQ(registry.FindCreator(L"A"), &borrowed);
        EXPECT_EQ(registry.CreateControl(nullptr, L"nothing"), nullptr);
    }
    EXPECT_EQ(CountedCreator::alive, 1);
}

namespace {

// Type ids of the resource file, 10 to 14. They also name the base type when one type extends
// another.
enum : int32_t { kWindow = 10, kStatic, kEdit, kBitmapControl, kBitmap };

// Low byte first: 24 becomes the bytes 24 and 0. The braces build the string from two characters,
// so a zero byte is kept and does not end it.
std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }
// le16 uses only the low 16 bits, so the whole value can be passed for the first half.
std::string le32(uint32_t v) { return le16(v) + le16(v >> 16); }

// 3 x 2 pixels of 24 bits, rows of 12 bytes.
std::string smallBitmap() {
    // The file header is 2 + 4 + 4 + 4 = 14 bytes. With the 40 bytes of the info header the pixels
    // start at 54, as 24-bit pixels need no colour table.
    std::string file = "BM" + le32(0) + le32(0) + le32(54);
    file += le32(40) + le32(3) + le32(2) + le16(1) + le16(24) + le32(BI_RGB) + le32(24) + le32(0) + le32(0) +
            le32(0) + le32(0);
    // Three pixels take 9 bytes, padded to 12 because rows end on a multiple of 4; two rows make
    // 24.
    return file + std::string(24, '\x40');
}

// text, x, y, cx, cy, style, extended style, an unused long; then the
// type's own values.
RbRecord windowRecord(const std::string& text, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t style,
                      std::vector<RbSlot> own = {}) {
    // Slots carry no names here, so their order must match the eight fields that resourceFile
    // declares for the Window type.
    RbRecord record{{RbSlot::String(text), RbSlot::Long(x), RbSlot::Long(y), RbSlot::Long(cx), RbSlot::Long(cy),
                     RbSlot::Long(style), RbSlot::Long(0), RbSlot::Long(0)},
                    {}};
    // A derived type's own values follow the inherited ones.
    for (RbSlot& slot : own) record.slots.push_back(std::move(slot));
    return record;
}

std::string resourceFile() {
    RbWriter w(false);
    // The field order here is the slot order of windowRecord. Static and Edit add no field to
    // Window's eight; BitmapControl adds three, so its records hold eleven slots.
    w.Type(kWindow, "Window", 0,
           {{kKindString, "text"}, {kKindLong, "x"}, {kKindLong, "y"}, {kKindLong, "cx"}, {kKindLong, "cy"},
            {kKindLong, "style"}, {kKindLong, "exStyle"}, {kKindLong, "unused"}})
        .Type(kStatic, "Static", kWindow, {})
        .Type(kEdit, "Edit", kWindow, {})
        .Type(kBitmapControl, "BitmapControl", kWindow,
              {{kKindString, "unused8"}, {kKindString, "bitmap"}, {kKindLong, "sized"}})
        .Type(kBitmap, "Bitmap", 0, {{kKindBinary, "file"}});
    // The name 70000 does not fit in 16 bits, which exposes an id cut short. Controls 71 and 72
    // share the picture "pic" and differ in their last value, 1 or 0.
    w.Resource(kStatic, "70000", windowRecord("label", 5, 6, 70, 16, SS_CENTER | WS_VISIBLE))
        .Resource(kEdit, "1002", windowRecord("text", 5, 30, 80, 20, ES_AUTOHSCROLL))
        .Resource(kBitmapControl, "71",
                  windowRecord("", 100, 5, 40, 40, WS_VISIBLE, {RbSlot::String(""), RbSlot::String("pic"), RbSlot::Long(1)}))
        .Resource(kBitmapControl, "72",
                  windowRecord("", 150, 5, 40, 40, WS_VISIBLE, {RbSlot::String(""), RbSlot::String("pic"), RbSlot::Long(0)}))
        .Resource(kBitmap, "pic", RbRecord{{RbSlot::Blob(smallBitmap())}, {}});
    return w.Bytes();
}

} // namespace

TEST_F(ControlsTest, ResourceFileRecordsBecomeControlsOfTheParent) {
    std::wstring path = utf8ToWide(Application::ResourceFilePath(app().GetPath().CStr()).CStr());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded. Binary mode keeps a byte of value 10 from being written as two.
    std::ofstream(path.c_str(), std::ios::binary) << resourceFile();
    app().LoadResourceFile();
    ResourceRegistry& resources = app().GetResourceRegistry();
    // static_cast checks nothing, so this may be asked only for types that yield a Window; the
    // callers then test the real class.
    auto make = [&](const char* type, const char* name) {
        return static_cast<Window*>(resources.Create(type, name, host.get()));
    };

    Window* label = make("Static", "70000");
    ASSERT_TRUE(is<Static>(label));
    EXPECT_EQ(label->GetParent(), host.get());
    ASSERT_TRUE(label->Create());
    EXPECT_EQ(GetWindowLongW(label->GetHandle(), GWL_ID), 70000);  // the whole number
    EXPECT_STREQ(label->GetText(), "label");
    // The record gave no WS_CHILD, so the factory or the control must have added it. The mask
    // leaves out the other style bits.
    EXPECT_EQ(label->Attributes().style & (SS_TYPEMASK | WS_CHILD), DWORD(SS_CENTER | WS_CHILD));

    Window* edit = make("Edit", "1002");
    ASSERT_TRUE(is<Edit>(edit));
    ASSERT_TRUE(edit->Create());
    EXPECT_TRUE(IsWindowVisible(edit->GetHandle()));  // Edit adds WS_VISIBLE
    EXPECT_EQ(GetWindowLongW(edit->GetHandle(), GWL_ID), 1002);

    // Bitmap controls: SS_BITMAP, the picture, sized to it when asked.
    struct Case {
        const char* name;
        int cx, cy;
    };
    // Record 71 asks for the picture's size and gets 3 x 2; record 72 keeps the 40 x 40 it was
    // written with.
    for (const Case& c : {Case{"71", 3, 2}, Case{"72", 40, 40}}) {
        auto* picture = dynamic_cast<Static*>(make("BitmapControl", c.name));
        ASSERT_NE(picture, nullptr) << c.name;
        // The record's style holds just WS_VISIBLE, so the bitmap kind comes from the resource
        // type.
        EXPECT_EQ(picture->Attributes().style & SS_TYPEMASK, DWORD(SS_BITMAP));
        ASSERT_TRUE(picture->GetBitmap());
        EXPECT_EQ(picture->GetBitmap()->GetWidth(), 3);
        EXPECT_EQ((std::vector<int>{picture->Attributes().width, picture->Attributes().height}),
                  (std::vector<int>{c.cx, c.cy}))
            << c.name;
        ASSERT_TRUE(picture->Create());
        EXPECT_NE(picture->GetPalette(), nullptr);  // true colour: a halftone palette
    }
}
