// Edit and NumFormatEdit: own colours through the parent's reflection,
// UTF-8 lines, the key filter by mode, the parent's key notifications,
// numbers written into the text and read back with the configured
// separator.

#include "ControlsFixture.h"
#include "../../core/tests/TraceFixture.h"

#include "tyx/Edit.h"
#include "tyx/Form.h"
#include "tyx/NumFormatEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::Canvas;
using tyx::testing::ControlsTest;

namespace {

COLORREF brushColour(HBRUSH brush) {
    LOGBRUSH description{};
    GetObjectW(brush, sizeof description, &description);
    return description.lbColor;
}

bool invalidated(HWND hwnd) { return GetUpdateRect(hwnd, nullptr, FALSE) != 0; }

// Every pending paint of the window and its children done.
void settle(HWND hwnd) { RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

} // namespace

TEST_F(ControlsTest, EditColoursAnswerTheReflectedColourMessage) {
    Form form(host.get(), "", WS_CHILD, 0, 0, 0, 200, 100, -1);
    ASSERT_TRUE(form.Create());
    Edit edit(&form, "text", 0, 0, 5, 5, 100, 20, 30);
    ASSERT_TRUE(edit.Create());
    EXPECT_TRUE(edit.UsesDefaultColors());
    Canvas canvas(4, 4);
    HDC dc = canvas.dc.GetDc();
    auto ask = [&](UINT message) {
        SetTextColor(dc, RGB(1, 1, 1));
        SetBkColor(dc, RGB(0x12, 0x34, 0x56));
        return reinterpret_cast<HBRUSH>(
            form.SendMessage(message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit.GetHandle())));
    };

    // The system's colours while none is set: the parent's default answer.
    HBRUSH systems = ask(WM_CTLCOLOREDIT);
    EXPECT_NE(systems, nullptr);
    EXPECT_EQ(edit.GetColor("background"), GetSysColor(COLOR_WINDOW));

    // One own colour: the other keeps what the context showed last.
    EXPECT_TRUE(edit.SetColor("text", RGB(255, 0, 0)));
    EXPECT_FALSE(edit.UsesDefaultColors());
    EXPECT_EQ(edit.GetColor("BACKGROUND"), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(ask(WM_CTLCOLOREDIT), systems);  // no brush yet: the parent's
    EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));

    EXPECT_TRUE(edit.SetColor("Background", RGB(0, 0, 255)));
    struct Case {
        UINT message;
        bool own;
    };
    // Only edit and read-only (static) requests take the own colours.
    for (const Case& c : {Case{WM_CTLCOLOREDIT, true}, Case{WM_CTLCOLORSTATIC, true}, Case{WM_CTLCOLORBTN, false}}) {
        HBRUSH brush = ask(c.message);
        EXPECT_EQ(brush != systems && brushColour(brush) == RGB(0, 0, 255), c.own) << c.message;
        EXPECT_EQ(GetTextColor(dc) == RGB(255, 0, 0), c.own) << c.message;
        EXPECT_EQ(GetBkColor(dc) == RGB(0, 0, 255), c.own) << c.message;
    }
    // A request of another kind took the context's colours as the own ones.
    EXPECT_EQ(edit.GetColor("TEXT"), RGB(1, 1, 1));
    EXPECT_FALSE(edit.SetColor("FRAME", 0));

    // "DEFAULT" repaints only when own colours were on.
    settle(host->GetHandle());
    EXPECT_FALSE(invalidated(edit.GetHandle()));
    EXPECT_FALSE(edit.SetColor("Default", 0));
    EXPECT_TRUE(invalidated(edit.GetHandle()));
    settle(host->GetHandle());
    EXPECT_FALSE(edit.SetColor("DEFAULT", 0));
    EXPECT_FALSE(invalidated(edit.GetHandle()));
    EXPECT_TRUE(edit.UsesDefaultColors());
    EXPECT_EQ(edit.GetColor("TEXT"), GetSysColor(COLOR_WINDOWTEXT));

    // A colour set before the window exists is kept when it is made.
    Edit early(&form, "", 0, 0, 5, 30, 100, 20, 31);
    early.SetColor("TEXT", RGB(0, 128, 0));
    ASSERT_TRUE(early.Create());
    EXPECT_EQ(early.GetColor("TEXT"), RGB(0, 128, 0));
}

TEST_F(ControlsTest, EditLinesAreUtf8) {
    Edit multi(host.get(), "ab\r\nc\xC3\xA9", ES_MULTILINE, 0, 0, 0, 100, 60, 31);
    Edit single(host.get(), "x\xE2\x82\xACy", 0, 0, 0, 70, 100, 20, 32);
    ASSERT_TRUE(multi.Create());
    ASSERT_TRUE(single.Create());
    struct Case {
        Edit* edit;
        int line;
        const char* text;
        int bytes;
    };
    const Case cases[] = {{&multi, 0, "ab", 2}, {&multi, 1, "c\xC3\xA9", 3}, {&multi, 7, "", 0},
                          {&single, 0, "x\xE2\x82\xACy", 5}, {&single, 3, "x\xE2\x82\xACy", 5}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.edit->GetLine(c.line).CStr(), c.text) << c.line;
        EXPECT_EQ(c.edit->GetLineLength(c.line), c.bytes) << c.line;
    }
    EXPECT_EQ(multi.LineLength(4), 2);  // the characters of the line holding character 4
    EXPECT_EQ(single.LineLength(0), 3);

    single.ReplaceSelection(nullptr, false);
    SendMessageW(single.GetHandle(), EM_SETSEL, 1, 2);
    single.ReplaceSelection("\xC3\xA9\xC3\xA9", true);
    EXPECT_STREQ(single.GetLine(0).CStr(), "x\xC3\xA9\xC3\xA9y");
}

// Each mode is a kind of the number boxes' shared rules
// (helioscribe/system/NumberEntry.h): 1 whole, 2 fraction, 3 decimal, any
// other any text. Every typed character stays in the text as typed, the
// 'e' of "1e3" and the 'x' of "0x10" as well; the text then reads as one
// number of the kind, or not, and the box says so in its colours. Ctrl+A's
// character selects the whole text and is told to no one.
TEST_F(ControlsTest, EachModeTakesTheKeysAndReadsTheTextOfItsKind) {
    NumFormatEdit edit(host.get(), "", 0, 0, 0, 0, 100, 20, 36);
    ASSERT_TRUE(edit.Create());
    const std::optional<double> none;
    const struct {
        int mode;
        char separator;
        const char* typed;
        const char* shown;
        std::optional<double> value;
    } cases[] = {
        {1, '.', "1.5", "1.5", none},           {1, '.', "-15", "-15", -15.0},   {1, '.', "1a5", "1a5", none},
        {2, '.', "1/32", "1/32", 0.03125},      {2, '.', "1.500-02", "1.500-02", none},
        {2, '.', "1e999", "1e999", none},       {1, '.', "0x10", "0x10", none},  {3, '.', "2e3", "2e3", none},
        {3, '.', "1/32", "1/32", none},         {3, '.', "-2.5 x", "-2.5 x", none}, {3, ',', "1,5", "1,5", 1.5},
        {0, '.', "3/4", "3/4", 0.75},           {0, '.', "x", "x", none},        {7, '.', "1/2", "1/2", 0.5},
    };
    for (const auto& c : cases) {
        edit.mode = c.mode;
        edit.separator = c.separator;
        edit.SetText("");
        for (const char* key = c.typed; *key; ++key) edit.SendMessage(WM_CHAR, WPARAM(uint8_t(*key)), 0);
        EXPECT_STREQ(edit.GetText(), c.shown) << c.mode << " \"" << c.typed << "\"";
        EXPECT_EQ(edit.ReadNumber(), c.value) << c.mode << " \"" << c.typed << "\"";
    }

    // Ctrl+A selects; a minus typed then replaces the selected number.
    edit.mode = NumFormatEdit::kDecimal;
    edit.separator = '.';
    edit.SetText("-2.64");
    SendMessageW(edit.GetHandle(), EM_SETSEL, 0, 0);
    std::vector<tyx::testing::Heard>& heard = host->heard;
    heard.clear();
    edit.SendMessage(WM_CHAR, 1, 0);
    DWORD start = 9, end = 9;
    SendMessageW(edit.GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
    EXPECT_TRUE(std::none_of(heard.begin(), heard.end(), [](const auto& h) { return h.message == WM_NOTIFY; }));
    edit.SendMessage(WM_CHAR, '-', 0);
    edit.SendMessage(WM_CHAR, '2', 0);
    EXPECT_STREQ(edit.GetText(), "-2");

    edit.ShowValid(false);
    EXPECT_FALSE(edit.UsesDefaultColors());
    EXPECT_EQ(edit.GetColor("text"), COLORREF(0xFAFAFA));
    EXPECT_EQ(edit.GetColor("background"), COLORREF(0x5050FF));
    edit.ShowValid(true);
    EXPECT_TRUE(edit.UsesDefaultColors());
}

// The value is the number the text reads as, and nothing else: the one the
// box's colours were judged by. A point in a box of ',' reads as much as the
// box's own separator does; a text that is no number gives 0, which no
// caller applies. A value written with an exponent is written out.
TEST_F(ControlsTest, TheValueIsTheOneNumberTheTextReadsAs) {
    NumFormatEdit edit(host.get(), "", 0, 0, 0, 0, 100, 20, 34);
    ASSERT_TRUE(edit.Create());
    struct Case {
        int mode;
        char separator;
        const char* text;
        double value;
    };
    const Case cases[] = {
        {2, '.', "3/4", 0.75}, {2, ',', "3,5/7", 0.5}, {2, ',', "2.5", 2.5},  {2, ',', "2,5", 2.5},
        {3, ',', "1,5", 1.5},  {3, ',', "1.5", 1.5},   {3, '.', "1.5", 1.5},  {0, '.', "3/4", 0.75},
        {1, '.', "-7", -7},    {2, '.', "2/0", 0},     {2, '.', "1/2/3", 0},  {2, '.', "6/-3", 0},
        {2, '.', "abc", 0},    {0, '.', "x1.5", 0},    {3, '.', "2.5 x", 0},  {1, '.', "12abc", 0},
        {1, '.', " +4", 0},    {1, '.', "-", 0},       {3, '.', "", 0},       {3, '.', "1e3", 0},
        {2, '.', "1e999", 0},  {1, '.', "0x10", 0},
    };
    for (const Case& c : cases) {
        edit.mode = c.mode;
        edit.separator = c.separator;
        edit.SetText(c.text);
        EXPECT_DOUBLE_EQ(edit.GetValue(), c.value) << "mode " << c.mode << " text " << c.text;
        EXPECT_EQ(edit.ReadNumber().value_or(0.0), edit.GetValue()) << "mode " << c.mode << " text " << c.text;
    }

    edit.mode = NumFormatEdit::kFraction;
    edit.separator = '.';
    for (const double value : {1e-5, 2.5e7, 123456789.0}) {
        edit.SetValue(value, "%g");
        EXPECT_EQ(std::string(edit.GetText()).find('e'), std::string::npos) << edit.GetText();
        EXPECT_NEAR(edit.GetValue(), value, value * 1e-5) << edit.GetText();
    }
    edit.SetValue(-42);
    EXPECT_STREQ(edit.GetText(), "-42");
    edit.SetValue(0.25, "%g");
    EXPECT_STREQ(edit.GetText(), "0.25");
    edit.SetValue(0.5, "%.250f");  // 252 characters: the first 200 are kept
    EXPECT_EQ(std::string(edit.GetText()), "0.5" + std::string(197, '0'));
    // A format that does not convert exactly one double sets nothing.
    edit.SetText("kept");
    for (const char* format : {"%s", "%d", "%g %g", "no conversion", "%*g"}) {
        std::vector<std::string> traces = tyx::testing::tracesOf([&] { edit.SetValue(2.5, format); });
        EXPECT_STREQ(edit.GetText(), "kept") << format;
        EXPECT_EQ(traces.size(), 1u) << format;
    }
    edit.SetValue(2.5, "%%%.2f%%");
    EXPECT_STREQ(edit.GetText(), "%2.50%");
}

// What follows a box while it is marked goes back to the number the box
// read before the keys now typed: a typing begins with the first key after
// the box got the focus, with a key over a selection, and with a key away
// from where the last key left the caret; one begun over a text that is no
// number keeps the number before that; a number written into the box ends
// a typing.
TEST_F(ControlsTest, ABoxRemembersTheNumberBeforeTheKeysNowTyped) {
    NumFormatEdit edit(host.get(), "", 0, 0, 0, 0, 100, 20, 36);
    ASSERT_TRUE(edit.Create());
    edit.mode = NumFormatEdit::kDecimal;
    edit.separator = '.';
    edit.SetText("0.5");
    SetFocus(edit.GetHandle());
    const auto type = [&](const char* keys) {
        for (const char* key = keys; *key; ++key) edit.SendMessage(WM_CHAR, WPARAM(*key), 0);
    };
    const auto select = [&](int start, int end) { edit.SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end)); };
    EXPECT_EQ(edit.NumberBeforeTyping(), 0.5) << "no key yet: what the box reads";
    select(0, -1);
    type("0x1");  // "0" read on the way
    EXPECT_STREQ(edit.GetText(), "0x1");
    EXPECT_EQ(edit.NumberBeforeTyping(), 0.5);
    select(0, -1);
    type("2");
    EXPECT_EQ(edit.NumberBeforeTyping(), 0.5) << "typed over \"0x1\"";
    type(".5");
    select(0, 0);  // the caret moved: "-" begins a typing of its own
    type("-");
    EXPECT_STREQ(edit.GetText(), "-2.5");
    EXPECT_EQ(edit.NumberBeforeTyping(), 2.5);
    select(4, 4);
    type("e");
    EXPECT_EQ(edit.NumberBeforeTyping(), -2.5);
    edit.SetValue(1.25, "%g");
    EXPECT_EQ(edit.NumberBeforeTyping(), 1.25) << "a number written ends the typing";
    type("x");
    SetFocus(host->GetHandle());
    SetFocus(edit.GetHandle());
    EXPECT_EQ(edit.ReadNumber(), std::nullopt) << edit.GetText();
    EXPECT_EQ(edit.NumberBeforeTyping(), 1.25) << "the focus back over a marked text";
}

TEST_F(ControlsTest, AcceptedKeysReachTheEditAndTheParentHearsOfEach) {
    NumFormatEdit edit(host.get(), "", 0, 0, 0, 0, 100, 20, 35);
    ASSERT_TRUE(edit.Create());
    std::vector<tyx::testing::Heard>& heard = host->heard;
    struct Case {
        int mode;
        UINT message;
        UINT key;
        bool notified;
    };
    const Case cases[] = {
        {1, WM_CHAR, '5', true},         {1, WM_CHAR, 'a', true},           {0, WM_CHAR, 'a', true},
        {1, WM_KEYDOWN, VK_LEFT, false}, {0, WM_KEYDOWN, VK_DELETE, true},  {1, WM_KEYDOWN, VK_DELETE, true},
        {2, WM_KEYDOWN, VK_DELETE, true}, {3, WM_KEYDOWN, VK_DELETE, true}, {3, WM_CHAR, 2, false},
    };
    auto notifications = [&] {
        std::erase_if(heard, [](const tyx::testing::Heard& h) { return h.message != WM_NOTIFY; });
    };
    for (const Case& c : cases) {
        edit.mode = c.mode;
        heard.clear();
        EXPECT_EQ(edit.SendMessage(c.message, c.key, 0x00140001), 0);
        notifications();
        ASSERT_EQ(heard.size(), c.notified ? 1u : 0u) << c.mode << " " << c.key;
        if (c.notified) {
            EXPECT_EQ(heard[0].wParam, 35u);
            EXPECT_EQ(heard[0].from, edit.GetHandle());
            EXPECT_EQ(heard[0].id, 35u);
            EXPECT_EQ(heard[0].code, 0u);
            EXPECT_EQ(heard[0].key, c.key);
            EXPECT_EQ(heard[0].flags, 0x00140001u);
        }
    }
    // What the filter let through: 5, then two a's, the second of which the
    // Delete after the caret went left removed; Ctrl+B stayed out.
    EXPECT_STREQ(edit.GetText(), "5a");

    // Without notification the keys still reach the edit.
    edit.notifyParent = 0;
    heard.clear();
    edit.SendMessage(WM_CHAR, '7', 0);
    notifications();
    EXPECT_TRUE(heard.empty());
    EXPECT_STREQ(edit.GetText(), "5a7");
}
