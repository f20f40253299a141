#pragma once
// The rules every number box shares, whichever library draws it: the kinds
// of number a box takes, which typed characters enter its text, whether a
// text reads as one number of its kind, the colours of a box whose text
// does not, and what a dialog does when OK meets such a box. Header only,
// so that the window framework, the SDK's controls, the editor and the
// plug-ins take the same rules without linking one another. Each control
// maps its own numbering of modes onto NumberKind.
//
// The rule: a key never changes silently what a box reads. Every character
// a number can be written with enters the text, whatever the box's kind;
// a text that is then not one number of that kind ("1.5" in a whole-number
// box, "1/32" in a decimal one, "1.500-02" anywhere) stays as typed and is
// marked, and OK refuses it. Only characters that belong to no number
// (letters, blanks, other signs) stay out of a number box.
//
// Any thread, but refuseNumberBox: the thread of the box's window.

#include <windows.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace helioscribe::system {

enum class NumberKind {
    anyText,   // no key filter; reads a decimal or a fraction
    whole,     // an integer: digits and a sign
    decimal,   // a decimal number: one point at most
    fraction,  // a decimal number, or two of them with '/' between (1/250)
};

// White on red: the colours (COLORREF) of a number box whose text is no
// number, or a number out of the box's range.
inline constexpr uint32_t wrongNumberText = 0xFAFAFA;
inline constexpr uint32_t wrongNumberBackground = 0x5050FF;

// The edit control's own chords that reach a box as characters: Ctrl+C,
// Ctrl+V, Ctrl+X and Ctrl+Z (3, 22, 24 and 26). They pass, so copy, paste
// and undo work in a number box; what a paste leaves is judged by
// readOneNumber like any other text.
inline bool isEditChord(uint32_t character) {
    return character == 3 || character == 22 || character == 24 || character == 26;
}

// Whether a typed character enters the text of a box of the kind: any
// character in a box of any text; in the others backspace, the edit
// chords, digits, '+', '-', '.', ',', the box's separator and '/'.
inline bool takesKey(NumberKind kind, char separator, uint32_t character) {
    if (kind == NumberKind::anyText) return true;
    if (character == 8 || isEditChord(character)) return true;
    if (character >= '0' && character <= '9') return true;
    return character == '+' || character == '-' || character == '.' || character == ',' || character == '/' ||
           character == uint32_t(static_cast<unsigned char>(separator));
}

// The number a box's text reads as: a sign first or none, then digits with
// one decimal point ('.' or the box's separator) at most and a digit
// somewhere; no point in a whole number; a fraction (in the fraction kind
// and a box of any text) may follow such a number with '/' and an unsigned
// denominator above 0. Nothing for any other text, the empty one included.
inline std::optional<double> readOneNumber(const std::string& text, char separator, NumberKind kind) {
    const bool pointAllowed = kind != NumberKind::whole;
    // An unsigned decimal of the part; nothing when it is none.
    const auto unsignedNumber = [separator, pointAllowed](const std::string& part) -> std::optional<double> {
        std::string number;
        bool digits = false, point = false;
        for (char c : part) {
            if (c >= '0' && c <= '9') {
                digits = true;
                number += c;
            } else if ((c == '.' || c == separator) && pointAllowed && !point) {
                point = true;
                number += '.';
            } else {
                return std::nullopt;
            }
        }
        double value = 0.0;
        if (!digits || std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc())
            return std::nullopt;
        return value;
    };
    const bool fraction = kind == NumberKind::fraction || kind == NumberKind::anyText;
    const size_t first = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const bool negative = first == 1 && text[0] == '-';
    const size_t bar = fraction ? text.find('/', first) : std::string::npos;
    const std::optional<double> numerator =
        unsignedNumber(text.substr(first, bar == std::string::npos ? std::string::npos : bar - first));
    if (!numerator) return std::nullopt;
    double value = negative ? -*numerator : *numerator;
    if (bar != std::string::npos) {
        const std::optional<double> denominator = unsignedNumber(text.substr(bar + 1));
        if (!denominator || !(*denominator > 0.0)) return std::nullopt;
        value /= *denominator;
    }
    return value;
}

// A dialog's answer to OK while a number box holds a text it cannot take:
// the keys go into the box with its whole text selected, a beep says why
// nothing happened, and the dialog stays. The caller marks the box first
// (its colours belong to its control).
inline void refuseNumberBox(HWND box) {
    if (!box) return;
    SetFocus(box);
    SendMessageW(box, EM_SETSEL, 0, -1);
    MessageBeep(MB_OK);
}

} // namespace helioscribe::system
