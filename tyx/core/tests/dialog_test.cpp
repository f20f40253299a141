// Dialogs: modal runs from memory and from resources, results and
// exceptions out of DoModal, '{' items, the binding before the first
// message, the creation hook after a failed creation, modeless auto-delete,
// the small icon, items of child dialogs, the dialog cast and the arrows in
// groups of radio buttons, and message boxes centred over their owner.
//
// Every modal run ends from a timer set at WM_INITDIALOG; a watchdog timer
// ends a stuck one with kStuck, which no test expects.

#include "ApplicationFixture.h"
#include "DialogTemplateBuilder.h"
#include "DialogTimers.h"

#include "tyx/Dialog.h"
#include "tyx/DialogTemplate.h"
#include "tyx/Links.h"
#include "tyx/MessageBox.h"
#include "tyx/WindowCreators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::DialogItemSpec;
using tyx::testing::DialogTemplateBuilder;
using tyx::testing::thrownCode;

namespace {

using tyx::testing::kEndTimer;
using tyx::testing::kStuck;

class TestDialog : public Dialog {
    TYX_DISPATCH_CLASS(TestDialog)
public:
    explicit TestDialog(const void* dialogTemplate, Window* parent = nullptr, Module* module = nullptr)
        : Dialog(dialogTemplate, parent, module) {}
    TestDialog(const char* nameOrNumber, Module* module) : Dialog(nullptr, nameOrNumber, module) {}
    ~TestDialog() override {
        if (deleted)
            *deleted = true;
    }

    BOOL InitDialog() override {
        ++inits;
        boundAtInit = windowFromHandle(GetHandle()) == this;
        if (IsModal())
            tyx::testing::startDialogTimers(GetHandle());
        if (atInit)
            atInit(*this);
        return TRUE;
    }
    bool CanClose() override {
        ++closeQuestions;
        return allowClose;
    }
    void OnTimer(WPARAM id, LPARAM) {
        ++timers;
        if (tyx::testing::endStuckDialog(GetHandle(), id))
            return;
        if (id == kEndTimer && atEnd)
            atEnd(*this);
        else if (id == kEndTimer)
            Destroy(IDOK);
    }
    LRESULT OnNcCreate(WPARAM, LPARAM) {
        ++ncCreates;
        return DefaultHandler();
    }
    LRESULT OnCommand(UINT id, HWND control, UINT code) override {
        if (atCommand)
            atCommand(*this, id, code);
        return Dialog::OnCommand(id, control, code);
    }

    std::function<void(TestDialog&)> atInit;
    std::function<void(TestDialog&, UINT id, UINT code)> atCommand;
    std::function<void(TestDialog&)> atEnd;
    int inits = 0;
    int ncCreates = 0;
    int closeQuestions = 0;
    int timers = 0;
    bool allowClose = true;
    bool boundAtInit = false;
    bool* deleted = nullptr;
};

TYX_DISPATCH_TOKEN(TestDialog)

void TestDialog::RegisterEvents() {
    static LinkParam<TestDialog> timer(&TestDialog::OnTimer);
    static LinkParamL<TestDialog> ncCreate(&TestDialog::OnNcCreate);
    AddLink(WM_TIMER, &timer);
    AddLink(WM_NCCREATE, &ncCreate);
    Dialog::RegisterEvents();
}

void* TestDialog::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Dialog::CastTo(token); }

std::vector<uint8_t> popupTemplate() {
    return DialogTemplateBuilder(true, WS_POPUP, L"test dialog")
        .Add({WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, IDOK, MAKEINTRESOURCEW(0x80), L"OK"})
        .Add({WS_CHILD | WS_VISIBLE, 20, MAKEINTRESOURCEW(0x82), L"label"})
        .Build();
}

int windowWidth(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect.right - rect.left;
}

INT_PTR CALLBACK plainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

} // namespace

// The dialog is bound at its creation (WM_NCCREATE already took the
// framework's path) and runs again after it ended.
TEST_F(ApplicationTest, ModalFromMemoryReturnsTheEndDialogValue) {
    std::vector<uint8_t> block = popupTemplate();
    TestDialog dialog(block.data());
    dialog.atEnd = [](TestDialog& self) { self.Destroy(5); };
    EXPECT_EQ(dialog.DoModal(), 5);
    EXPECT_EQ(dialog.inits, 1);
    EXPECT_GE(dialog.ncCreates, 1);
    EXPECT_TRUE(dialog.boundAtInit);
    EXPECT_EQ(dialog.GetHandle(), nullptr);

    dialog.atEnd = nullptr;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.inits, 2);
}

TEST_F(ApplicationTest, ModalFromResourceReloadsTheTemplateEachRun) {
    TestDialog dialog(MAKEINTRESOURCEA(300), &app());
    int width = 0;
    dialog.atInit = [&](TestDialog& self) {
        width = windowWidth(self.GetHandle());
        EXPECT_NE(self.GetDlgItem(301), nullptr);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    int firstWidth = width;
    ASSERT_GT(firstWidth, 0);
    // A wider stored template does not survive to the next run.
    *reinterpret_cast<int16_t*>(static_cast<uint8_t*>(const_cast<void*>(dialog.GetTemplate())) + 22) = 600;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(width, firstWidth);

    TestDialog named("NAMEDDIALOG", &app());
    EXPECT_EQ(named.DoModal(), IDOK);
    EXPECT_EQ(named.inits, 1);
}

// What comes out of DoModal when the run fails: the -1 result, a handler's
// exception while the dialog runs, an exception in the set-up (the dialog
// then ends at once), a resource that is not there.
TEST_F(ApplicationTest, ModalFailuresComeOutOfDoModal) {
    std::vector<uint8_t> block = popupTemplate();
    struct Case {
        const char* name;
        std::function<void(TestDialog&)> atInit;
        std::function<void(TestDialog&)> atEnd;
        int code;
        const char* text;
        int timers;  // the set-up failure ends the run before its loop
    } cases[] = {
        {"result -1", nullptr, [](TestDialog& self) { self.Destroy(-1); }, 32746, "Execution of window  fails.", 1},
        {"handler throws", nullptr,
         [](TestDialog& self) {
             self.Destroy(7);
             throw XTyx("handler failed");
         },
         0, "handler failed", 1},
        {"set-up throws", [](TestDialog&) { throw XTyx("set-up failed"); }, nullptr, 0, "set-up failed", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog(block.data());
        dialog.atInit = c.atInit;
        dialog.atEnd = c.atEnd;
        try {
            INT_PTR result = dialog.DoModal();
            ADD_FAILURE() << "no exception; result " << result;
        } catch (const XTyx& exception) {
            EXPECT_EQ(exception.Code(), c.code);
            EXPECT_STREQ(exception.Text(), c.text);
        }
        EXPECT_EQ(dialog.timers, c.timers);
        EXPECT_EQ(dialog.GetHandle(), nullptr);
    }

    TestDialog missing(MAKEINTRESOURCEA(999), &app());
    EXPECT_EQ(thrownCode([&] { missing.DoModal(); }), 32746);
    EXPECT_EQ(missing.inits, 0);
}

TEST_F(ApplicationTest, BraceItemsAreLeftOutOfTheWindowAndKeptInTheTemplate) {
    std::vector<uint8_t> block = DialogTemplateBuilder(false, WS_POPUP, L"braces")
                                     .Add({WS_CHILD | WS_VISIBLE, 10, MAKEINTRESOURCEW(0x80), L"one"})
                                     .Add({WS_CHILD | WS_VISIBLE, 11, L"{0713E8A2-850A-101B-AFC0-4210102A8DA7}", L""})
                                     .Add({WS_CHILD | WS_VISIBLE, 12, MAKEINTRESOURCEW(0x82), L"three"})
                                     .Build();
    TestDialog dialog(block.data());
    std::vector<bool> found;
    dialog.atInit = [&](TestDialog& self) {
        for (int id : {10, 11, 12})
            found.push_back(self.GetDlgItem(id) != nullptr);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(found, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(DialogTemplateParser::GetItemCount(dialog.GetTemplate()), 3);
}

// The creators a caller hands to a resource lookup: a dialog made by the
// "Dialog" factory from its template, a window from a record's values.
TEST_F(ApplicationTest, CreatorsMakeTheirClasses) {
    void* made = app().GetResourceRegistry().Create("Dialog", 300u, new DialogCreatorT<TestDialog>(nullptr));
    ASSERT_NE(made, nullptr);
    auto* dialog = static_cast<TestDialog*>(static_cast<Window*>(made));
    EXPECT_EQ(DispatchCast::ToDialog(dialog), dialog);
    EXPECT_EQ(DialogTemplateParser::GetItemCount(dialog->GetTemplate()), 2);
    EXPECT_EQ(dialog->DoModal(), IDOK);
    EXPECT_EQ(dialog->inits, 1);
    delete dialog;

    WindowCreatorT<Window> creator(nullptr);
    Window* window = creator.Create("made", nullptr, 0, WS_POPUP, WS_EX_TOOLWINDOW, 1, 2, 30, 40, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetText(), "made");
    EXPECT_EQ(window->Attributes().style, DWORD(WS_POPUP));
    EXPECT_EQ(window->Attributes().exStyle, DWORD(WS_EX_TOOLWINDOW));
    EXPECT_EQ(window->Attributes().x + window->Attributes().y, 3);
    EXPECT_EQ(window->Attributes().width * window->Attributes().height, 1200);
    delete window;
    WindowCreator* clone = creator.Clone();
    EXPECT_NE(dynamic_cast<WindowCreatorT<Window>*>(clone), nullptr);
    delete clone;
}

// The hook binds only a window of the dialog class "#32770". A class that
// does not exist fails before any window is made; a private dialog class
// makes a window the framework cannot drive, which is ended. Either way the
// run fails, and no hook stays to bind the thread's next dialog window to a
// dialog that failed.
TEST_F(ApplicationTest, FailedCreationLeavesNoCreationHook) {
    WNDCLASSW privateClass{};
    GetClassInfoW(nullptr, MAKEINTATOM(32770), &privateClass);
    privateClass.hInstance = GetModuleHandleW(nullptr);
    privateClass.lpszClassName = L"TyxPrivateDialog";
    ASSERT_TRUE(RegisterClassW(&privateClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);

    for (const wchar_t* className : {L"NoSuchDialogClass", L"TyxPrivateDialog"}) {
        SCOPED_TRACE(String(className).CStr());
        std::vector<uint8_t> bad = DialogTemplateBuilder(true, WS_POPUP, L"bad", className).Build();
        TestDialog modal(bad.data());
        EXPECT_EQ(thrownCode([&] { modal.DoModal(); }), 32746);
        TestDialog modeless(bad.data());
        EXPECT_EQ(thrownCode([&] { modeless.Create(); }), 32747);
        EXPECT_EQ(modal.inits + modeless.inits, 0);
        EXPECT_EQ(FindWindowW(L"TyxPrivateDialog", nullptr), nullptr);

        std::vector<uint8_t> plain = popupTemplate();
        HWND other = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                                reinterpret_cast<LPCDLGTEMPLATEW>(plain.data()), nullptr,
                                                &plainDialogProc, 0);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(windowFromHandle(other), nullptr);
        DestroyWindow(other);
    }
}

TEST_F(ApplicationTest, ModelessAutoDeleteClosesOnCancelAndNotOnARefusedOK) {
    std::vector<uint8_t> block = popupTemplate();
    bool deleted = false;
    auto* dialog = new TestDialog(block.data());
    dialog->deleted = &deleted;
    dialog->allowClose = false;
    ASSERT_TRUE(dialog->Create());
    HWND hwnd = dialog->GetHandle();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(dialog->boundAtInit);
    EXPECT_TRUE(dialog->GetFlags() & Window::kAutoDelete);

    SendMessageW(hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(dialog->closeQuestions, 1);
    EXPECT_TRUE(IsWindow(hwnd));
    app().DeletePendingWindows();
    EXPECT_FALSE(deleted);

    SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(dialog->closeQuestions, 1);  // IDCANCEL does not ask
    EXPECT_FALSE(deleted);                 // not while the message runs
    app().DeletePendingWindows();           // what the loop does after it
    EXPECT_TRUE(deleted);
}

TEST_F(ApplicationTest, SmallIconThatDoesNotLoadKeepsTheCurrentOne) {
    std::vector<uint8_t> block = popupTemplate();
    TestDialog dialog(block.data());
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(dialog.SetSmallIcon(MAKEINTRESOURCEW(202), &app()));
    LRESULT icon = SendMessageW(dialog.GetHandle(), WM_GETICON, ICON_SMALL, 0);
    EXPECT_NE(icon, 0);
    EXPECT_FALSE(dialog.SetSmallIcon(MAKEINTRESOURCEW(999), &app()));
    EXPECT_EQ(SendMessageW(dialog.GetHandle(), WM_GETICON, ICON_SMALL, 0), icon);
    dialog.Destroy();
}

TEST_F(ApplicationTest, GetDlgItemLooksIntoChildDialogs) {
    std::vector<uint8_t> outer = popupTemplate();
    std::vector<uint8_t> inner = DialogTemplateBuilder(true, WS_CHILD | WS_VISIBLE | DS_CONTROL, L"")
                                     .Add({WS_CHILD | WS_VISIBLE, 77, MAKEINTRESOURCEW(0x81), L""})
                                     .Build();
    TestDialog parent(outer.data());
    auto* child = new TestDialog(inner.data(), &parent);  // deleted by its parent
    ASSERT_TRUE(parent.Create());
    ASSERT_TRUE(child->Create());
    EXPECT_EQ(::GetParent(child->GetHandle()), parent.GetHandle());
    EXPECT_EQ(::GetDlgItem(parent.GetHandle(), 77), nullptr);
    HWND item = parent.GetDlgItem(77);
    EXPECT_NE(item, nullptr);
    EXPECT_EQ(item, ::GetDlgItem(child->GetHandle(), 77));
    EXPECT_EQ(parent.GetDlgItem(20), ::GetDlgItem(parent.GetHandle(), 20));
    EXPECT_EQ(parent.GetDlgItem(78), nullptr);
    parent.Destroy();
}

TEST_F(ApplicationTest, DispatchCastToDialog) {
    std::vector<uint8_t> block = popupTemplate();
    TestDialog dialog(block.data());
    Window plain(nullptr, "plain", WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10);
    EXPECT_EQ(DispatchCast::ToDialog(nullptr), nullptr);
    EXPECT_EQ(DispatchCast::ToDialog(&plain), nullptr);
    EXPECT_EQ(DispatchCast::ToDialog(static_cast<Window*>(&dialog)), static_cast<Dialog*>(&dialog));
    EXPECT_EQ(DispatchCast::ToDialog(static_cast<Dispatch*>(&dialog)), static_cast<Dialog*>(&dialog));
}

// An arrow in a group of radio buttons, as the modal run's dialog keys
// take it: the focus goes to the next enabled button of the group (round
// from the last to the first), which is clicked when it is not checked;
// the dialog checks the plain ones when it hears the click, the automatic
// ones check themselves.
TEST_F(ApplicationTest, ArrowsInARadioGroupSelectTheButtonTheyReach) {
    enum : int { a1 = 401, a2, a3, a4, b1 = 411, b2 };
    constexpr DWORD shown = WS_CHILD | WS_VISIBLE, first = WS_GROUP | WS_TABSTOP;
    const wchar_t* button = MAKEINTRESOURCEW(0x80);
    std::vector<uint8_t> block = DialogTemplateBuilder(true, WS_POPUP, L"radios")
                                     .Add({shown | BS_RADIOBUTTON | first, a1, button, L"a1", 0, 5, 5})
                                     .Add({shown | BS_RADIOBUTTON, a2, button, L"a2", 0, 5, 20})
                                     .Add({shown | BS_RADIOBUTTON | WS_DISABLED, a3, button, L"a3", 0, 5, 35})
                                     .Add({shown | BS_RADIOBUTTON, a4, button, L"a4", 0, 5, 50})
                                     .Add({shown | BS_AUTORADIOBUTTON | first, b1, button, L"b1", 0, 60, 5})
                                     .Add({shown | BS_AUTORADIOBUTTON, b2, button, L"b2", 0, 60, 20})
                                     .Add({shown | BS_PUSHBUTTON | first, IDOK, button, L"OK", 0, 60, 50})
                                     .Build();
    const int ids[] = {a1, a2, a3, a4, b1, b2};
    const auto name = [](int id) { return std::string(id < b1 ? "a" : "b") + std::to_string(id % 10); };
    struct Case {
        const char* what;
        int checked;  // of the plain group; b1 is checked
        std::vector<std::pair<int, WPARAM>> keys;  // each to the button the focus is on by then
        std::string states;                        // a1 a2 a3 a4 b1 b2
        std::string clicks;
        int focus;
    } cases[] = {
        {"down past the disabled button", a2, {{a2, VK_DOWN}}, "- - - c c -", " a4", a4},
        {"up from the first, round to the last", a1, {{a1, VK_UP}}, "- - - c c -", " a4", a4},
        {"two steps, two clicks", a1, {{a1, VK_DOWN}, {a2, VK_DOWN}}, "- - - c c -", " a2 a4", a4},
        {"onto the checked button: no click", a1, {{a2, VK_LEFT}}, "c - - - c -", "", a1},
        {"automatic buttons", a1, {{b1, VK_RIGHT}}, "c - - - - c", " b2", b2},
    };
    for (const Case& c : cases) {
        TestDialog dialog(block.data());
        std::string clicks, states;
        int focus = 0;
        dialog.atInit = [&](TestDialog& self) {
            HWND own = self.GetHandle();
            CheckRadioButton(own, a1, a4, c.checked);
            CheckRadioButton(own, b1, b2, b1);
            // Taken from the queue by the dialog manager before the end timer.
            for (const auto& [id, key] : c.keys)
                PostMessageW(::GetDlgItem(own, id), WM_KEYDOWN, key, 1);
        };
        dialog.atCommand = [&](TestDialog& self, UINT id, UINT code) {
            if (code != BN_CLICKED || int(id) < a1 || int(id) > b2)
                return;
            clicks += " " + name(int(id));
            if (int(id) <= a4)
                CheckRadioButton(self.GetHandle(), a1, a4, int(id));
        };
        dialog.atEnd = [&](TestDialog& self) {
            for (int id : ids) {
                if (!states.empty())
                    states += ' ';
                states += IsDlgButtonChecked(self.GetHandle(), id) == BST_CHECKED ? "c" : "-";
            }
            focus = GetDlgCtrlID(GetFocus());
            self.Destroy(IDOK);
        };
        EXPECT_EQ(dialog.DoModal(), IDOK) << c.what;
        EXPECT_EQ(states, c.states) << c.what;
        EXPECT_EQ(clicks, c.clicks) << c.what;
        EXPECT_EQ(focus, c.focus) << c.what;
    }
}

namespace {

// The shown dialog box of this thread: its place is taken, then it is
// ended with OK (a thread timer, run by the box's own modal loop).
struct ShownBox {
    static RECT& place() {
        static RECT shown{};
        return shown;
    }
    static void CALLBACK Take(HWND, UINT, UINT_PTR, DWORD) {
        HWND box = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM found) {
                wchar_t name[16]{};
                GetClassNameW(window, name, 16);
                if (std::wstring(name) != L"#32770" || !IsWindowVisible(window))
                    return TRUE;
                *reinterpret_cast<HWND*>(found) = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&box));
        if (!box)
            return;
        GetWindowRect(box, &place());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
};

} // namespace

// A message box comes up centred over its owner's window, moved onto the
// work area where that would leave it; over a hidden owner it stays in
// the middle of the work area, where the system puts it.
TEST_F(ApplicationTest, AMessageBoxComesUpCentredOverItsOwner) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    struct Case {
        const char* what;
        RECT owner;
        bool shown;
        bool atLeftEdge;  // its middle would lie off the work area
    } cases[] = {
        {"owner away from the middle", {40, 60, 540, 420}, true, false},
        {"owner half off the left edge", {work.left - 400, 200, work.left + 200, 600}, true, true},
        {"hidden owner", {40, 60, 540, 420}, false, false},
    };
    // The system's box for this test only, the recorder back on every way out.
    struct SystemBoxes {
        MessageBoxFunction recorder = setMessageBoxFunction(nullptr);
        ~SystemBoxes() { setMessageBoxFunction(recorder); }
    } systemBoxes;
    for (const Case& c : cases) {
        HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"owner",
                                     WS_POPUP | (c.shown ? WS_VISIBLE : 0), c.owner.left, c.owner.top,
                                     c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
        ShownBox::place() = RECT{};
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, &ShownBox::Take);
        EXPECT_EQ(showMessageBox(owner, L"A message.", L"Where", MB_OK), IDOK) << c.what;
        KillTimer(nullptr, timer);
        DestroyWindow(owner);
        // Twice the distance between the middles, so odd sizes round alike.
        const RECT box = ShownBox::place();
        const RECT& over = c.shown ? c.owner : work;
        const LONG offsetX = (box.left + box.right) - (over.left + over.right);
        const LONG offsetY = (box.top + box.bottom) - (over.top + over.bottom);
        EXPECT_GT(box.right - box.left, 0) << c.what;
        if (c.atLeftEdge)
            EXPECT_EQ(box.left, work.left) << c.what;
        else
            EXPECT_LE(std::abs(offsetX), 2) << c.what;
        EXPECT_LE(std::abs(offsetY), 2) << c.what;
    }
}
