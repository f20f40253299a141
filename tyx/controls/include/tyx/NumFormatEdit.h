#pragma once
// NumFormatEdit: an Edit for numbers. Typed characters pass the number
// boxes' key filter for the kind of the mode (every character that is
// written enters, helioscribe/system/NumberEntry.h), each accepted key (and
// every Delete key) is told to the parent as a WM_NOTIFY with an NMKEY
// record (code 0), integers and printf-formatted doubles are written into
// the text, and the text reads as one number of the mode's kind, fractions
// such as 3/4 included: the value is that number and nothing else. The
// separator is the decimal point the reading takes beside '.': the user's
// locale's from the start (helioscribe::system::localeDecimalSeparator).
// The box remembers the number it read before the keys now typed into it,
// which what follows the box returns to while it is marked.
// Ctrl+A selects the whole text. The fields are public: callers set them
// right after construction and may change them at any time. GUI thread
// only.

#include "tyx/Edit.h"

#include "helioscribe/system/NumberEntry.h"

#include <optional>

namespace tyx {

class TYX_API NumFormatEdit : public Edit {
    TYX_DISPATCH_CLASS(NumFormatEdit)
public:
    // The framework's numbering of the kinds, which grid cells take as
    // their tags too.
    enum Mode : int {
        kAnyText = helioscribe::system::editMode::anyText,
        kInteger = helioscribe::system::editMode::whole,
        kFraction = helioscribe::system::editMode::fraction,
        kDecimal = helioscribe::system::editMode::decimal,
    };

    // Mode 0.
    NumFormatEdit(HWND hwnd, Application* application);
    // A new visible child with no text, clipping its siblings, at the
    // system's default place and size, id -1; mode 1.
    explicit NumFormatEdit(Window* parent);
    // A new child as Edit makes one; mode 1.
    NumFormatEdit(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                  int id, Module* module = nullptr);

    // --- Values ---------------------------------------------------------------------------
    void SetValue(int value);
    // The value formatted with a printf format that converts exactly one
    // double (at most 200 characters are kept), an exponent written out
    // ("1e-05" as 0.00001) so that the box reads what it shows; a format
    // that converts anything else sets nothing and is traced.
    void SetValue(double value, const char* format);
    // The text as one number of the mode's kind (in modes 0 and 2 a
    // fraction too, in mode 1 no point), the sign first; nothing for any
    // other text, which no caller applies.
    std::optional<double> ReadNumber() const;
    // ReadNumber's number; 0 for a text that is no number.
    double GetValue() const;
    // The number the box read before the keys now being typed: a typing
    // begins with a key after the box got the focus, a key over a selection
    // or a key away from where the key before left the caret; a typing that
    // begins over a text that is no number keeps the number the typing
    // before it began with. While no key is being typed, the number the box
    // reads (or, marked, that number before). What follows the box (a
    // slider, a linked box, a preview) returns to it while the box is
    // marked, never to the number a marked text begins with.
    std::optional<double> NumberBeforeTyping() const;
    // The kind of number a mode takes: 1 whole, 2 fraction, 3 decimal,
    // any other value any text.
    static helioscribe::system::NumberKind KindOf(int mode);
    // The key filter of the mode's kind: every character that is written
    // enters, so that a text that is no number of the kind stays as typed
    // to be marked; mode 0 takes every key.
    bool IsAcceptedChar(UINT character) const;
    // The default colours for a valid value, else white on red.
    void ShowValid(bool valid);
    // OK's answer while the box holds a text it cannot take: marked, the
    // keys in it with the text selected, and a beep.
    void Refuse();

    // --- Bindings -------------------------------------------------------------------------
    void OnChar(UINT character, UINT keyData);
    void OnKeyDown(UINT key, UINT keyData);
    void OnKey(UINT key, UINT keyData, bool typed);
    void OnSetFocus(HWND losing);

    char separator = helioscribe::system::localeDecimalSeparator();
    int mode = kInteger;
    // 1: the parent hears of every accepted key.
    int notifyParent = 1;

private:
    helioscribe::system::TypingMemory typing_;
};

} // namespace tyx
