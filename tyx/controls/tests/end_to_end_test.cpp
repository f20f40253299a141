// A form from a test template driven by posted messages: its items bound
// through the library's registry with "EDIT" swapped for a numeric edit
// and back, typed characters read as a number, a tab switch and a label's
// new text; the form's pictures before and after are left beside the test
// as "controls_end_to_end_before.bmp" and "controls_end_to_end.bmp".

#include "ControlsFixture.h"

#include "tyx/Button.h"
#include "tyx/ComboBox.h"
#include "tyx/ControlRegistry.h"
#include "tyx/Edit.h"
#include "tyx/Form.h"
#include "tyx/Links.h"
#include "tyx/NumFormatEdit.h"
#include "tyx/Static.h"
#include "tyx/TabControl.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

using namespace tyx;
using tyx::testing::Canvas;
using tyx::testing::ControlsTest;

namespace {

// The ids run on from 201, so the label is 203 and the track bar 206. They have to match the items
// of template 101, since the items are looked up by these numbers.
enum : int { kEdit = 201, kButton, kLabel, kCombo, kTabs, kTrackBar };

// Counts the key notifications of the numeric edit.
class ValueForm : public Form {
    TYX_DISPATCH_CLASS(ValueForm)
public:
    ValueForm(Window* parent) : Form(parent, 101) {}
    // The cast to NMKEY holds only because RegisterEvents links this handler to the edit's
    // notification code 0 alone. Each call appends one character code, so the string keeps the
    // order of typing.
    int OnKey(UINT, NMHDR* header) {
        keys += reinterpret_cast<NMKEY*>(header)->nVKey;
        return 0;
    }
    std::string keys;
};

TYX_DISPATCH_TOKEN(ValueForm)

void ValueForm::RegisterEvents() {
    // The link is static because AddLink gets its address and the link has to outlive this call.
    static LinkNotify<ValueForm> key(&ValueForm::OnKey);
    AddLink(EventKey(WM_NOTIFY, kEdit, kEdit, 0), &key);
    Form::RegisterEvents();
}

// Answers for its own token and passes other tokens up to Form, so a cast to a base class still
// succeeds.
void* ValueForm::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Form::CastTo(token); }

// Binds the items of the ids in order.
std::vector<Window*> bind(Form& form, std::initializer_list<int> ids) {
    // The result has the order of the ids, and the test picks its objects by that position:
    // items[0] is the edit, items[5] the track bar.
    std::vector<Window*> objects;
    for (int id : ids)
        objects.push_back(form.GetItemObject(id));
    return objects;
}

} // namespace

TEST_F(ControlsTest, AFormFromATemplateIsDrivenByPostedMessages) {
    tyx::testing::Watchdog watchdog;
    ValueForm form(host.get());
    ASSERT_TRUE(form.Create());

    // The items, "EDIT" made a numeric edit for the time of binding.
    ControlRegistry* registry = getControlRegistry();
    // The swap has to surround bind, not Create: the form's windows exist already, and the creator
    // is looked up when an item is first asked for as an object. The old creator goes before the
    // new one is registered under the same name.
    ASSERT_TRUE(registry->UnregisterCreator(L"EDIT"));
    ASSERT_TRUE(registry->RegisterCreator(L"EDIT", new AliasCreatorT<NumFormatEdit>, true));
    std::vector<Window*> items = bind(form, {kEdit, kButton, kLabel, kCombo, kTabs, kTrackBar});
    // Put back at once, because the registry is shared and later bindings expect a plain Edit.
    ASSERT_TRUE(registry->UnregisterCreator(L"EDIT"));
    ASSERT_TRUE(registry->RegisterCreator(L"EDIT", new AliasCreatorT<Edit>, true));
    auto* edit = dynamic_cast<NumFormatEdit*>(items[0]);
    auto* label = dynamic_cast<Static*>(items[2]);
    auto* combo = dynamic_cast<ComboBox*>(items[3]);
    auto* tabs = dynamic_cast<TabControl*>(items[4]);
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(dynamic_cast<Button*>(items[1]), nullptr);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(typeid(*items[5]), typeid(Window));  // no creator for a track bar
    for (Window* item : items)
        EXPECT_EQ(item->GetParent(), &form);
    // A bare edit window made outside the template shows which creator is registered now. It is
    // looked up as "Edit" although the creator was registered as "EDIT".
    HWND another = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 5, 5, host->GetHandle(), nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    Window* again = registry->CreateControl(another, L"Edit");
    EXPECT_TRUE(dynamic_cast<Edit*>(again) && !dynamic_cast<NumFormatEdit*>(again));  // swapped back
    delete again;
    DestroyWindow(another);

    edit->mode = NumFormatEdit::kDecimal;
    // With a comma as the separator "1,5" is one and a half.
    edit->separator = ',';
    combo->AddString("linear");
    combo->AddString("logarithmic");
    combo->SelectString(-1, "log");
    for (const wchar_t* text : {L"Exposure", L"Detail"}) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(text);
        // Inserting at the current item count appends, so "Exposure" becomes tab 0 and "Detail"
        // tab 1.
        SendMessageW(tabs->GetHandle(), TCM_INSERTITEMW, tabs->GetItemCount(), reinterpret_cast<LPARAM>(&item));
    }
    RECT area = tabs->GetDisplayRect();
    // The display area comes in the tab control's coordinates, but the track bar and the detail
    // text are children of the form and are placed in the form's. The count of 2 converts the
    // rectangle as its two corner points.
    MapWindowPoints(tabs->GetHandle(), form.GetHandle(), reinterpret_cast<POINT*>(&area), 2);
    MoveWindow(items[5]->GetHandle(), area.left + 10, area.top + 20, 200, 30, TRUE);
    tabs->SetPage(0, items[5]);
    auto* detail = new Static(&form, "Detail page", WS_VISIBLE | SS_CENTER, 0, area.left + 10, area.top + 20, 200,
                              40, 300);
    detail->SetColor("TEXT", RGB(255, 255, 255));
    detail->SetColor("BACKGROUND", RGB(40, 90, 160));
    tabs->SetPage(1, detail);
    Window* exposurePage = tabs->GetPage(0);
    Window* detailPage = tabs->GetPage(1);
    // Page 0 has to be showing before the switch, or finding it hidden afterwards would prove
    // nothing.
    ASSERT_TRUE(IsWindowVisible(exposurePage->GetHandle()));

    std::string folder = helioscribe::testing::executableDirectory();
    tyx::testing::writeBmp(*tyx::testing::snapshot(host->GetHandle()), folder + "\\controls_end_to_end_before.bmp");

    // These go into the thread's queue and wait there until MessageLoop runs, ahead of the tab
    // switch and the two steps posted below.
    for (wchar_t c : {L'1', L',', L'5', L'\x02'})
        PostMessageW(edit->GetHandle(), WM_CHAR, c, 1);
    PostMessageW(tabs->GetHandle(), TCM_SETCURSEL, 1, 0);
    // Step 1 changes the label from inside the loop and step 2 ends the loop. The handler has to
    // be set before the loop starts to fetch the steps.
    app().onAppMessage = [&](WPARAM step, LPARAM) {
        if (step == 1)
            SendMessageW(label->GetHandle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Value 1,5 set"));
        else
            PostQuitMessage(0);
    };
    // A thread message has no window, so no window procedure sees it and only the message loop can
    // hand it on.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 1, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 2, 0);
    // The 0 is the exit code given to PostQuitMessage in step 2.
    EXPECT_EQ(app().MessageLoop(), 0u);

    EXPECT_STREQ(edit->GetText(), "1,5");
    EXPECT_EQ(edit->GetValue(), 1.5);
    EXPECT_EQ(form.keys, "1,5");  // three notifications; Ctrl+B was the window's
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_FALSE(IsWindowVisible(exposurePage->GetHandle()));
    EXPECT_TRUE(IsWindowVisible(detailPage->GetHandle()));
    // IsWindowVisible also needs every ancestor to be visible, so this covers the text and all
    // that it lies in.
    EXPECT_TRUE(IsWindowVisible(detail->GetHandle()));
    EXPECT_STREQ(label->GetText(), "Value 1,5 set");

    auto picture = tyx::testing::snapshot(host->GetHandle());
    // The detail text measures 200 by 40, at most 8000 pixels of its background colour. The bound
    // of 1000 leaves room for the letters and their smoothed edges.
    EXPECT_GT(tyx::testing::countColour(*picture, RGB(40, 90, 160)), 1000);
    tyx::testing::writeBmp(*picture, folder + "\\controls_end_to_end.bmp");
}
