// NumFormatEdit: the key filter by mode, the parent's key notification,
// and numbers written into and read out of the text. The text reads by the
// number boxes' one rule, with the configured separator as the decimal
// point, never the C run time's locale.

#include "tyx/NumFormatEdit.h"

#include "tyx/Links.h"
#include "tyx/Trace.h"

#include "helioscribe/system/NumberEntry.h"

#include <commctrl.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace tyx {

namespace {

// Whether the printf format converts exactly one double (flags, width and
// precision as digits, no '*'); "%%" is text.
bool convertsOneDouble(const char* format) {
    if (!format)
        return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        // Steps past the percent sign and skips "%%" as a pair, so "%.2f%%" counts as one
        // conversion.
        if (*++p == '%')
            continue;
        // The test of *p comes first because strchr also finds the terminating zero, and the loop
        // would run past the end of the format.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '.')
            for (++p; std::isdigit(static_cast<unsigned char>(*p));)
                ++p;
        // A single 'l' changes nothing for a double. "%Lf" is refused below, since it would make
        // snprintf read a long double.
        if (*p == 'l')
            ++p;
        if (!*p || !std::strchr("fFeEgGaA", *p))
            return false;
        ++conversions;
    }
    // A second conversion would read an argument that SetValue does not pass, and a format without
    // one would not show the value.
    return conversions == 1;
}

} // namespace

TYX_DISPATCH_TOKEN(NumFormatEdit)

void* NumFormatEdit::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<NumFormatEdit*>(this) : Edit::CastTo(token);
}

void NumFormatEdit::RegisterEvents() {
    // The links are static, so one set serves all instances and the addresses given to AddLink
    // stay valid.
    static LinkKey<NumFormatEdit> character(&NumFormatEdit::OnChar);
    static LinkKey<NumFormatEdit> keyDown(&NumFormatEdit::OnKeyDown);
    static LinkVoid_WHWND<NumFormatEdit> setFocus(&NumFormatEdit::OnSetFocus);
    AddLink(WM_CHAR, &character);
    AddLink(WM_KEYDOWN, &keyDown);
    AddLink(WM_SETFOCUS, &setFocus);
    Edit::RegisterEvents();
}

NumFormatEdit::NumFormatEdit(HWND hwnd, Application* application) : Edit(hwnd, application), mode(kAnyText) {}

NumFormatEdit::NumFormatEdit(Window* parent)
    : Edit(parent, "", WS_CHILD | WS_CLIPSIBLINGS, 0, int(CW_USEDEFAULT), int(CW_USEDEFAULT), int(CW_USEDEFAULT),
           int(CW_USEDEFAULT), -1) {}

NumFormatEdit::NumFormatEdit(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx,
                             int cy, int id, Module* module)
    : Edit(parent, title, style, exStyle, x, y, cx, cy, id, module) {}

// --- Values -------------------------------------------------------------------------------

void NumFormatEdit::SetValue(int value) {
    SetText(std::to_string(value).c_str());
    typing_.written(value);
}

void NumFormatEdit::SetValue(double value, const char* format) {
    // A refused format leaves both the text and typing_ as they were; only the trace tells of it.
    if (!convertsOneDouble(format)) {
        trace("NumFormatEdit : error : the format \"%s\" does not convert one double\n", format ? format : "");
        return;
    }
    char text[201];
    std::snprintf(text, sizeof text, format, value);
    // "%g" writes an exponent for large and small values, which no box reads.
    SetText(helioscribe::system::withoutExponent(text).c_str());
    // The number is read back from the text because the format may have rounded it: 2.46 with
    // "%.1f" is written as 2.5.
    typing_.written(ReadNumber());
}

// Text that does not read as a number gives 0.0, just like a written zero; only ReadNumber keeps
// the two apart.
double NumFormatEdit::GetValue() const { return ReadNumber().value_or(0.0); }

std::optional<double> NumFormatEdit::NumberBeforeTyping() const { return typing_.numberBeforeTyping(ReadNumber()); }

helioscribe::system::NumberKind NumFormatEdit::KindOf(int mode) { return helioscribe::system::kindOfEditMode(mode); }

std::optional<double> NumFormatEdit::ReadNumber() const {
    // A null title reads as empty text. The separator and mode are applied at each call, so
    // changing either can change what the same text means.
    const char* text = GetTitle();
    return helioscribe::system::readOneNumber(text ? text : "", separator, KindOf(mode));
}

void NumFormatEdit::ShowValid(bool valid) {
    if (valid) {
        // Resets the colours only when they were changed, so repeated calls for valid text cost
        // nothing.
        if (!UsesDefaultColors()) SetColor("default", 0);
        return;
    }
    SetColor("text", helioscribe::system::wrongNumberText);
    SetColor("background", helioscribe::system::wrongNumberBackground);
}

void NumFormatEdit::Refuse() {
    ShowValid(false);
    helioscribe::system::refuseNumberBox(GetHandle());
}

bool NumFormatEdit::IsAcceptedChar(UINT character) const {
    return helioscribe::system::takesKey(KindOf(mode), character);
}

// --- Keys -------------------------------------------------------------------------------------

void NumFormatEdit::OnChar(UINT character, UINT keyData) { OnKey(character, keyData, true); }

void NumFormatEdit::OnKeyDown(UINT key, UINT keyData) { OnKey(key, keyData, false); }

// Serves both key messages. Delete is the one key taken from WM_KEYDOWN, because it produces no
// character; other keys go to default handling there and come back as WM_CHAR if they have one.
// The typed flag is needed to tell them apart, as VK_DELETE and the character '.' are both 46.
void NumFormatEdit::OnKey(UINT key, UINT keyData, bool typed) {
    if (!typed && key != VK_DELETE) {
        DefaultHandler();
        return;
    }
    // Ctrl+A, whose character the edit control itself ignores, selects
    // the whole text.
    if (typed && key == 1) {
        ::SendMessageW(GetHandle(), EM_SETSEL, 0, -1);
        return;
    }
    // A refused character ends here: the edit control never sees it, and the parent is not
    // notified.
    if (typed && !IsAcceptedChar(key))
        return;
    DWORD start = 0, end = 0;
    ::SendMessageW(GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The number and selection must be taken before DefaultHandler, which changes the text;
    // afterKey then gets the caret position that results.
    typing_.beforeKey(ReadNumber(), start, end);
    DefaultHandler();
    ::SendMessageW(GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    typing_.afterKey(end);
    Window* parent = GetParent();
    // By now the edit control has handled the key, so a parent that reads the box during the
    // notification finds the new text.
    if (!parent || notifyParent != 1)
        return;
    int id = Attributes().id;
    NMKEY record{};
    record.hdr.hwndFrom = GetHandle();
    // Widening through INT_PTR keeps the sign, so an id of -1 arrives as -1 in both idFrom and
    // wParam.
    record.hdr.idFrom = UINT_PTR(INT_PTR(id));
    record.hdr.code = 0;
    record.nVKey = key;
    record.uFlags = keyData;
    parent->SendMessage(WM_NOTIFY, WPARAM(INT_PTR(id)), reinterpret_cast<LPARAM>(&record));
}

void NumFormatEdit::OnSetFocus(HWND) {
    typing_.focusGained();
    DefaultHandler();
}

} // namespace tyx
