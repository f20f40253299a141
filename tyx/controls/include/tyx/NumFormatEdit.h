#pragma once
// NumFormatEdit: an Edit for numbers. Typed characters pass a filter by
// mode, each accepted key (and every Delete key) is told to the parent as
// a WM_NOTIFY with an NMKEY record (code 0), integers and printf-formatted
// doubles are written into the text, and the text is read back as a
// double, fractions such as 3/4 included. The separator is the decimal
// point the filter accepts and the parser reads, whatever the locale.
// Ctrl+A selects the whole text. The fields are public: callers set them
// right after construction and may change them at any time. GUI thread
// only.

#include "tyx/Edit.h"

#include <optional>

namespace tyx {

class TYX_API NumFormatEdit : public Edit {
    TYX_DISPATCH_CLASS(NumFormatEdit)
public:
    enum Mode : int { kAnyText = 0, kInteger = 1, kFraction = 2, kDecimal = 3 };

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
    // double (at most 200 characters are kept); a format that converts
    // anything else sets nothing and is traced.
    void SetValue(double value, const char* format);
    // Modes 1 and 3: the leading number of the text; other modes: a
    // fraction numerator/denominator of the digits, separators and minus
    // signs in the text (a denominator that is missing, 0 or negative
    // counts as 1). 0 when there is no number.
    double GetValue() const;
    // The filter of the current mode, judged on the text as the character
    // leaves it, typed over the selection: one '-' at most, in mode 3 one
    // separator at most, in mode 2 one separator or '/' at most.
    bool IsAcceptedChar(UINT character) const;
    // The text as one number (in modes 0 and 2 a fraction too), the sign
    // first; nothing for any other text (helioscribe/system/NumberEntry.h).
    std::optional<double> ReadNumber() const;
    // The default colours for a valid value, else white on red.
    void ShowValid(bool valid);

    // --- Bindings -------------------------------------------------------------------------
    void OnChar(UINT character, UINT keyData);
    void OnKeyDown(UINT key, UINT keyData);
    void OnKey(UINT key, UINT keyData, bool typed);

    char separator = '.';
    int mode = kInteger;
    // 1: the parent hears of every accepted key.
    int notifyParent = 1;
};

} // namespace tyx
