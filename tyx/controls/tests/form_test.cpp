// Form: windows from a template resource or an empty template, the
// parent's font, the frame a parent takes from the template, background
// colours, themed control backgrounds, messages and items of nested forms,
// the creation hook and creation failures.

#include "ControlsFixture.h"
#include "../../core/tests/DialogTemplateBuilder.h"

#include "tyx/CommandEnabler.h"
#include "tyx/Dialog.h"
#include "tyx/Edit.h"
#include "tyx/Form.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace tyx;
using tyx::testing::Canvas;
using tyx::testing::ControlsTest;
using tyx::testing::DialogTemplateBuilder;
using tyx::testing::RecordingTheme;
using tyx::testing::thrownCode;

namespace {

// The tests use this as a mask: the style bits that make a frame, which a form must not keep for
// itself.
constexpr DWORD kFrameStyles = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

std::wstring classOf(HWND hwnd) {
    wchar_t name[64] = {};
    // The buffer starts zeroed, so a failed call gives an empty name.
    GetClassNameW(hwnd, name, 64);
    return name;
}

RECT rectInParent(HWND hwnd) {
    RECT rect = Window::GetWindowRect(hwnd);
    // A null source window means screen coordinates, so this turns the screen rectangle into the
    // parent's client coordinates, the ones a child is placed in.
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A framework window whose WM_GETFONT answers with a font of the given
// height.
class FontHost : public Window {
    TYX_DISPATCH_CLASS(FontHost)
public:
    FontHost(Window* parent, int height)
        : Window(parent, "font host", WS_CHILD | WS_VISIBLE, 0, 0, 0, 300, 200),
          font_("Tahoma", height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0) {}
    // The answer is the bare font handle. The font belongs to this object, so the handle is good
    // only while the host lives.
    LRESULT OnGetFont() { return reinterpret_cast<LRESULT>(font_.GetFont()); }

private:
    Font font_;
};

TYX_DISPATCH_TOKEN(FontHost)

void FontHost::RegisterEvents() {
    static LinkLResult<FontHost> getFont(&FontHost::OnGetFont);
    // Answering WM_GETFONT here is what gives a child form a font to take; the plain host window
    // of the other tests has none to offer.
    AddLink(WM_GETFONT, &getFont);
    Window::RegisterEvents();
}

void* FontHost::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

// A modeless tool-window dialog that records the commands, notifications
// and command-state requests that reach it.
class Outer : public Dialog {
    TYX_DISPATCH_CLASS(Outer)
public:
    Outer(const std::vector<uint8_t>& dialogTemplate, Window* parent) : Dialog(dialogTemplate.data(), parent) {}
    void OnGo() { heard += "command "; }
    int OnNotify(UINT, NMHDR* header) {
        heard += "notify " + std::to_string(header->code) + " ";
        // An unusual value, so that the sender can tell this handler's answer from a default 0.
        return 5;
    }
    void OnEnable(CommandEnabler* enabler) {
        heard += "enable ";
        enabler->handled = 1;
    }
    std::string heard;
};

TYX_DISPATCH_TOKEN(Outer)

void Outer::RegisterEvents() {
    static LinkVoid<Outer> go(&Outer::OnGo);
    static LinkNotify<Outer> notify(&Outer::OnNotify);
    static LinkCommandEnable<Outer> enable(&Outer::OnEnable);
    AddLink(EventKey(WM_COMMAND, 1001, 1001, BN_CLICKED), &go);
    AddLink(EventKey(WM_NOTIFY, 1002, 1002, -7), &notify);
    // 0x7FFF is the message the nesting test sends with a CommandEnabler in its lParam.
    AddLink(EventKey(0x7FFF, 1001, 1001, 0), &enable);
    Dialog::RegisterEvents();
}

void* Outer::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Dialog::CastTo(token); }

// A form that records what reaches its own handlers.
class Inner : public Form {
    TYX_DISPATCH_CLASS(Inner)
public:
    using Form::Form;
    void OnGo() { heard += "command "; }
    std::string heard;
};

TYX_DISPATCH_TOKEN(Inner)

void Inner::RegisterEvents() {
    static LinkVoid<Inner> go(&Inner::OnGo);
    // The same key as in Outer, so both classes could take the click of button 1001. The nesting
    // test depends on this to show which of them hears it.
    AddLink(EventKey(WM_COMMAND, 1001, 1001, BN_CLICKED), &go);
    Form::RegisterEvents();
}

void* Inner::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Form::CastTo(token); }

// A class that cannot be registered: negative extra bytes.
WNDCLASSW unregistrable(const wchar_t* name) {
    // All other fields are usable, so the registration fails for the negative sizes alone.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.cbClsExtra = -1;
    windowClass.cbWndExtra = -1;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = name;
    return windowClass;
}

// It has a class name of its own because a window class is registered once per name: under the
// name of Form an earlier registration could hide the failure.
class BrokenForm : public Form {
public:
    using Form::Form;
    const wchar_t* GetClassName() const override { return L"TYX:BrokenForm"; }
    void FillWindowClass(WNDCLASSW& windowClass) const override { windowClass = unregistrable(GetClassName()); }
};

// Fails at the same point as BrokenForm, but as a child, so that the form's own class registers
// well and the error comes from creating its children.
class BrokenChild : public Window {
public:
    explicit BrokenChild(Window* parent) : Window(parent, "broken child") {}
    const wchar_t* GetClassName() const override { return L"TYX:BrokenChild"; }
    void FillWindowClass(WNDCLASSW& windowClass) const override { windowClass = unregistrable(GetClassName()); }
};

// A child whose creation its class refuses.
class RefusedChild : public Window {
public:
    explicit RefusedChild(Window* parent) : Window(parent, "refused child") {}
    const wchar_t* GetClassName() const override { return L"TYX:RefusedChild"; }
    void FillWindowClass(WNDCLASSW& windowClass) const override {
        // Starts from the ordinary class and replaces only the window procedure, so the class
        // registers and the failure comes later, when a window of it is made.
        Window::FillWindowClass(windowClass);
        windowClass.lpfnWndProc = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
            // FALSE for WM_NCCREATE makes CreateWindowEx give up and return null.
            return message == WM_NCCREATE ? FALSE : 0;
        };
    }
};

} // namespace

TEST_F(ControlsTest, AFormFromATemplateIsAFramelessChildOfItsOwnClass) {
    Form form(host.get(), 100);
    // Made before the form's window exists: the object only names item 1002 and gets its handle
    // during Create.
    Edit edit(&form, 1002);
    ASSERT_TRUE(form.Create());
    HWND hwnd = form.GetHandle();
    EXPECT_EQ(classOf(hwnd), L"TYX:Form");
    EXPECT_EQ(windowFromHandle(hwnd), &form);
    EXPECT_EQ(DispatchCast::ToForm(&form), &form);
    EXPECT_EQ(DispatchCast::ToForm(&edit), nullptr);
    DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    // The bits are WS_CHILD 0x40000000, WS_VISIBLE 0x10000000, WS_CLIPSIBLINGS 0x04000000 and
    // WS_CLIPCHILDREN 0x02000000.
    EXPECT_EQ(style & 0x56000000u, 0x56000000u);
    EXPECT_EQ(style & (kFrameStyles | DS_MODALFRAME), 0u);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_ID), 0);
    EXPECT_TRUE(form.GetFlags() & Window::kCreated);
    // The framework child was bound to its item at WM_INITDIALOG.
    EXPECT_EQ(edit.GetHandle(), GetDlgItem(hwnd, 1002));
    EXPECT_EQ(windowFromHandle(edit.GetHandle()), &edit);
    EXPECT_NE(form.GetDlgItem(1001), nullptr);
}

TEST_F(ControlsTest, AnEmptyTemplateTakesTheParentsFontOrIsPlacedInPixels) {
    ScreenDc screen;
    int dpi = screen.GetDeviceCaps(LOGPIXELSY);
    FontHost fonted(host.get(), -17);
    ASSERT_TRUE(fonted.Create());
    // Template number -1 stands for no resource, so the form builds an empty template from these
    // numbers. WS_BORDER is passed to see it dropped.
    Form inFont(&fonted, "", WS_CHILD | DS_SETFONT | WS_BORDER, 0, 10, 20, 130, 70, -1);
    ASSERT_TRUE(inFont.Create());
    EXPECT_TRUE(GetWindowLongW(inFont.GetHandle(), GWL_STYLE) & DS_SETFONT);
    EXPECT_FALSE(GetWindowLongW(inFont.GetHandle(), GWL_STYLE) & WS_BORDER);
    LOGFONTW font{};
    GetObjectW(inFont.GetFont(), sizeof font, &font);
    // The height passes through whole points and may not come back as 17. At 96 dpi 12.75 rounds
    // to 13 points and gives 17 again, but at 144 dpi 8.5 rounds to 9 points and gives 18.
    int points = int((17 * 72.0) / dpi + 0.5);
    EXPECT_EQ(font.lfHeight, -MulDiv(points, dpi, 72));
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");

    // No font to take: no DS_SETFONT, and the window where its numbers say
    // in pixels; a resource number above 16 bits names no template.
    for (long long templateId : {-1LL, 70000LL, 0x23450000LL}) {
        Form plain(host.get(), "", WS_CHILD | DS_SETFONT, 0, 10, 20, 130, 70, templateId);
        ASSERT_TRUE(plain.Create());
        EXPECT_FALSE(GetWindowLongW(plain.GetHandle(), GWL_STYLE) & DS_SETFONT);
        RECT rect = rectInParent(plain.GetHandle());
        // The form is given a size, the rectangle has edges: 10 + 130 is 140 and 20 + 70 is 90.
        EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
                  (std::vector<LONG>{10, 20, 140, 90}));
    }
}

TEST_F(ControlsTest, AParentTakesTheTemplatesFrameAndCaption) {
    // The frame starts with a maximize box and no caption, so the test can tell replacing the
    // style bits from adding to them.
    Window frame(nullptr, "frame", WS_POPUP | WS_MAXIMIZEBOX, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0, 300, 200);
    ASSERT_TRUE(frame.Create());
    Form form(&frame, 100, nullptr, Form::kFrameFromTemplate);
    ASSERT_TRUE(form.Create());
    DWORD style = DWORD(GetWindowLongW(frame.GetHandle(), GWL_STYLE));
    // WS_MAXIMIZEBOX is gone: the template's frame bits take the place of the parent's own.
    EXPECT_EQ(style & kFrameStyles, DWORD(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX));
    EXPECT_STREQ(frame.GetText(), "Template title");
    EXPECT_EQ(GetWindowLongW(form.GetHandle(), GWL_STYLE) & kFrameStyles, 0);
}

TEST_F(ControlsTest, AFormFillsItsOwnBackgroundOnceItHasOne) {
    Form form(host.get(), "", WS_CHILD, 0, 0, 0, 60, 40, -1);
    ASSERT_TRUE(form.Create());
    Canvas canvas(60, 40, RGB(1, 2, 3));
    // The form erases into the canvas instead of the screen, so the result can be read back pixel
    // by pixel whether or not the window shows.
    auto erase = [&] { return form.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc.GetDc()), 0); };
    EXPECT_TRUE(form.HasSystemBackground());
    erase();
    EXPECT_EQ(canvas.Pixel(30, 20), GetSysColor(COLOR_BTNFACE));

    EXPECT_TRUE(form.SetColor("background", RGB(200, 100, 50)));
    // The answer 1 tells Windows that the background is done and needs no further erasing.
    EXPECT_EQ(erase(), 1);
    EXPECT_EQ(canvas.Pixel(30, 20), RGB(200, 100, 50));
    // A change of the system colours must not overwrite a colour that was set by hand.
    form.SendMessage(WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(form.GetColor("BACKGROUND"), RGB(200, 100, 50));
    // A form has no text colour: setting it is refused and reading it gives 0.
    EXPECT_FALSE(form.SetColor("TEXT", RGB(1, 1, 1)));
    EXPECT_EQ(form.GetColor("TEXT"), 0u);

    // "Default" returns to the system's colour and the 0 beside it is not used as one, or the
    // background would turn black.
    EXPECT_TRUE(form.SetColor("Default", 0));
    EXPECT_EQ(form.GetColor("BACKGROUND"), GetSysColor(COLOR_BTNFACE));
    // Painted over first, so that the pixel read below can only come from the new erase.
    canvas.Fill(RGB(1, 2, 3));
    erase();
    EXPECT_EQ(canvas.Pixel(30, 20), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ControlsTest, ThemedControlsGetTheParentsBackground) {
    RecordingTheme theme;
    Form form(host.get(), "", WS_CHILD, 0, 0, 0, 100, 60, -1);
    ASSERT_TRUE(form.Create());
    HWND label = CreateWindowExW(0, L"STATIC", L"x", WS_CHILD | WS_VISIBLE, 5, 5, 40, 20, form.GetHandle(), nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    Canvas canvas(40, 20);
    HDC dc = canvas.dc.GetDc();
    // Plays the part of a control asking its parent for a brush. The window is the same label for
    // every message, so a different answer comes from the message or the theme.
    auto ask = [&](UINT message) {
        return reinterpret_cast<HBRUSH>(
            form.SendMessage(message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
    };
    // Kept as the system's own answer, to compare with once the theme is switched off again.
    HBRUSH plain = ask(WM_CTLCOLORSTATIC);
    EXPECT_EQ(RecordingTheme::calls().backgrounds, 0);  // themed controls are off

    form.SetThemedControls(true);
    HBRUSH first = ask(WM_CTLCOLORSTATIC);
    EXPECT_NE(first, plain);
    EXPECT_EQ(RecordingTheme::calls().backgroundWindow, label);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    canvas.Fill(RGB(255, 255, 255));
    RECT all{0, 0, 40, 20};
    // A brush cannot be judged by its handle, so it is used on a white canvas and the colour it
    // leaves is read.
    FillRect(dc, &all, first);
    EXPECT_EQ(canvas.Pixel(20, 10), RecordingTheme::kParentBackground);
    HBRUSH second = ask(WM_CTLCOLORBTN);
    EXPECT_NE(second, nullptr);
    // GetObjectType gives 0 for a handle that is no longer an object. A themed brush therefore
    // lasts only until the next themed request, and a caller must not keep it.
    EXPECT_EQ(GetObjectType(first), 0u);  // the previous brush went
    EXPECT_EQ(RecordingTheme::calls().backgrounds, 2);
    ask(WM_CTLCOLOREDIT);  // not a button or a static: not themed
    EXPECT_EQ(RecordingTheme::calls().backgrounds, 2);

    // Without an active theme the system's answer.
    RecordingTheme::calls().themed = FALSE;
    EXPECT_EQ(ask(WM_CTLCOLORSTATIC), plain);
    EXPECT_EQ(RecordingTheme::calls().backgrounds, 2);
}

TEST_F(ControlsTest, NestedFormsPassMessagesUpAndShareTheirItems) {
    std::vector<uint8_t> dialogTemplate = DialogTemplateBuilder(true, WS_CHILD | WS_VISIBLE, L"outer").Build();
    Outer outer(dialogTemplate, host.get());
    ASSERT_TRUE(outer.Create());
    Form middle(&outer, "", WS_CHILD, 0, 0, 0, 200, 120, -1);
    ASSERT_TRUE(middle.Create());
    Inner inner(&middle, 100);
    ASSERT_TRUE(inner.Create());
    HWND button = GetDlgItem(inner.GetHandle(), 1001);
    ASSERT_NE(button, nullptr);

    // The dialog finds the item through both forms, each form through its child.
    EXPECT_EQ(outer.GetDlgItem(1001), button);
    EXPECT_EQ(middle.GetDlgItem(1001), button);
    EXPECT_EQ(outer.GetDlgItem(4321), nullptr);

    // BM_CLICK makes the button send its BN_CLICKED command to its parent, the inner form, from
    // where it has to climb two levels.
    SendMessageW(button, BM_CLICK, 0, 0);
    NMHDR header{GetDlgItem(inner.GetHandle(), 1002), 1002, UINT(-7)};
    // The 5 is the return value of Outer::OnNotify, so the answer travels back down through both
    // forms as well.
    EXPECT_EQ(inner.SendMessage(WM_NOTIFY, 1002, reinterpret_cast<LPARAM>(&header)), 5);
    CommandEnabler enabler(1001, nullptr);
    inner.SendMessage(0x7FFF, 0, reinterpret_cast<LPARAM>(&enabler));
    // The code -7 is printed as an unsigned 32-bit number: 4294967296 - 7 is 4294967289.
    EXPECT_EQ(outer.heard, "command notify 4294967289 enable ");
    // Inner has its own link for this click and still hears nothing, as the dialog above it took
    // the command.
    EXPECT_EQ(inner.heard, "");
    // Destroying the dialog takes the nested windows with it while all three objects still exist.
    outer.Destroy();
}

TEST_F(ControlsTest, TheCreationHookBindsOnlyAWindowOfTheFormsClass) {
    Form form(host.get(), "", WS_CHILD, 0, 0, 0, 50, 50, -1);
    ASSERT_TRUE(form.RegisterClass());
    // Arms the hook by hand, without Create, so that the next window made on this thread can be
    // one of a foreign class.
    Dialog::AwaitCreation(&form, form.GetClassName());
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, host->GetHandle(), nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    EXPECT_EQ(windowFromHandle(other), nullptr);
    EXPECT_EQ(form.GetHandle(), nullptr);
    // Has to be paired with AwaitCreation. The form is still without a window here, so the Create
    // below starts afresh.
    Dialog::EndAwaitCreation(&form);
    ASSERT_TRUE(form.Create());
    EXPECT_EQ(windowFromHandle(form.GetHandle()), &form);
}

TEST_F(ControlsTest, CreationFailuresThrowWithTheirStrings) {
    struct Case {
        const char* what;
        std::function<void()> run;
        // Each stage of creation fails with a code of its own, so the code shows how far the
        // creation came.
        int code;
    };
    Window* parent = host.get();
    const Case cases[] = {
        {"form class", [&] { BrokenForm(parent, 100).Create(); }, 32749},
        {"child class",
         [&] {
             // The form is local to the case, so it is gone again, by the exception, before the
             // host is searched for leftover windows.
             Form form(parent, 100);
             new BrokenChild(&form);
             form.Create();
         },
         32748},
        {"dialog manager", [&] { Form(parent, 102).Create(); }, 32747},
        {"child creation",
         [&] {
             Form form(parent, 100);
             new RefusedChild(&form);
             form.Create();
         },
         32745},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thrownCode(c.run), c.code) << c.what;
        // The host has to be empty after each case. A window left by one would also be found after
        // the cases that follow.
        EXPECT_EQ(GetWindow(host->GetHandle(), GW_CHILD), nullptr) << c.what << ": a window was left";
    }
}
