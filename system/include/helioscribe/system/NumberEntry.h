#pragma once
// The rules every number box shares, whichever library draws it: the kinds
// of number a box takes, the controls' numberings of those kinds, which
// typed characters enter its text, the one reading of a text as a number of
// its kind, the colours of a box whose text does not read, and what a
// dialog does when OK meets such a box. Header only, so that the window
// framework, the SDK's controls, the editor and the plug-ins take the same
// rules without linking one another.
//
// The rule: a key never changes silently what a box reads. Every character
// typed enters the text, whatever the box's kind; a text that is then not
// one number of that kind ("1.5" in a whole-number box, "1/32" in a decimal
// one, "1e3", "0x10" or "1.500-02" anywhere, "1.000" where the locale
// groups thousands with '.') stays as typed and is marked, and OK refuses
// it. The value a box gives is the number readOneNumber reads from its
// text, the one its colours were judged by; nothing else reads a box. Every
// box, grid cell and form takes the locale's separator from
// localeDecimalSeparator. What follows a marked box (a slider, a linked
// box, a preview) takes the number the box read before the keys now typed
// (TypingMemory keeps it, followedNumber chooses).
//
// Any thread, but refuseNumberBox: the thread of the box's window; a
// TypingMemory belongs to its box.

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>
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

// The framework's number edit numbers its modes so, and the grid's cells
// take the same numbers as their tags (which plug-ins set through the SDK).
namespace editMode {
inline constexpr int32_t anyText = 0, whole = 1, fraction = 2, decimal = 3;
}
// The SDK's numeric field numbers the same kinds otherwise.
namespace fieldMode {
inline constexpr int32_t whole = 0, fraction = 1, decimal = 2;
}

// The kind of a mode of the framework's edit or of a grid cell's tag; any
// other value is a box of any text.
inline NumberKind kindOfEditMode(int32_t mode) {
    switch (mode) {
    case editMode::whole: return NumberKind::whole;
    case editMode::fraction: return NumberKind::fraction;
    case editMode::decimal: return NumberKind::decimal;
    default: return NumberKind::anyText;
    }
}

// The kind of a mode of the SDK's numeric field; any other value is a box
// of any text.
inline NumberKind kindOfFieldMode(int32_t mode) {
    switch (mode) {
    case fieldMode::whole: return NumberKind::whole;
    case fieldMode::fraction: return NumberKind::fraction;
    case fieldMode::decimal: return NumberKind::decimal;
    default: return NumberKind::anyText;
    }
}

// The decimal separator of the user's locale, the one source of it for
// every number box, grid cell and form: the C run time's, which the editor
// sets to the user's locale at its start (and publishes as the system
// property "locale.decimal_point"); '.' where it is no single character.
inline char localeDecimalSeparator() {
    const char* point = std::localeconv()->decimal_point;
    return point && point[0] && !point[1] ? point[0] : '.';
}

// The character the run time's locale groups thousands with ('.' under
// German, a no-break space under French, ',' under English); 0 where it
// groups with none or with more than one character.
inline char localeThousandsSeparator() {
    const char* group = std::localeconv()->thousands_sep;
    return group && group[0] && !group[1] ? group[0] : '\0';
}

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

// Whether a typed character enters the text of a box of the kind: in
// every box every character that is written (from the blank on), backspace
// and the edit chords. Other control characters (Enter, Esc, Ctrl+B) are
// the window's, never the text's; a box of any text passes them on too.
inline bool takesKey(NumberKind kind, uint32_t character) {
    if (kind == NumberKind::anyText) return true;
    if (character == 8 || isEditChord(character)) return true;
    return character >= 0x20 && character != 0x7F;
}

// The number a box's text reads as: a sign first or none, then digits with
// one decimal point ('.' or the box's separator) at most and a digit
// somewhere; no point in a whole number, which lies within the range of a
// 32-bit int; a fraction (in the fraction kind and a box of any text) may
// follow such a number with '/' and an unsigned denominator above 0.
// Where the separator is '/' itself, '/' is the point and no box reads a
// fraction ("0/5" is a half, as everywhere else under that locale). Where
// thousands are grouped with '.' (the locale's, unless given), a '.'
// followed by exactly three digits after a whole part other than 0
// ("1.000", "12.500") reads two ways (a point, or a thousands group) and is
// no number; under a locale that groups them otherwise it is a point.
// Nothing for any other text, the empty one included.
inline std::optional<double> readOneNumber(const std::string& text, char separator, NumberKind kind,
                                           char thousands = localeThousandsSeparator()) {
    const bool pointAllowed = kind != NumberKind::whole;
    // An unsigned decimal of the part; nothing when it is none.
    const auto unsignedNumber = [separator, thousands,
                                 pointAllowed](const std::string& part) -> std::optional<double> {
        std::string number;
        bool digits = false, point = false;
        size_t dotAt = std::string::npos;  // where a '.' stands that a grouping with '.' makes ambiguous
        for (size_t at = 0; at < part.size(); ++at) {
            const char c = part[at];
            if (c >= '0' && c <= '9') {
                digits = true;
                number += c;
            } else if ((c == '.' || c == separator) && pointAllowed && !point) {
                point = true;
                number += '.';
                if (c == '.' && thousands == '.') dotAt = at;
            } else {
                return std::nullopt;
            }
        }
        if (dotAt != std::string::npos && part.size() - dotAt - 1 == 3 &&
            part.find_first_not_of('0') < dotAt)
            return std::nullopt;
        double value = 0.0;
        if (!digits || std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc())
            return std::nullopt;
        return value;
    };
    const bool fraction = (kind == NumberKind::fraction || kind == NumberKind::anyText) && separator != '/';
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
    if (kind == NumberKind::whole && (value < double(INT_MIN) || value > double(INT_MAX))) return std::nullopt;
    return value;
}

// What follows a number box (a slider, a linked box, a preview) after a
// key, and whether the box shows plain.
struct FollowedNumber {
    bool taken = false;            // the text reads as a number the box takes: unmarked
    std::optional<double> number;  // what the followers take; nothing: they stay where they are
};

// The number a box's followers take: the one its text reads as (`read`)
// when the box takes it; else, the box marked, the one it read before the
// keys now typed (`before`, TypingMemory's), when it takes that; never the
// number a marked text begins with. `takes` tells the numbers the box
// takes (a range); without it, every number.
template <typename Takes>
FollowedNumber followedNumber(const std::optional<double>& read, const std::optional<double>& before, Takes takes) {
    if (read && takes(*read)) return {true, read};
    if (before && takes(*before)) return {false, before};
    return {false, std::nullopt};
}

inline FollowedNumber followedNumber(const std::optional<double>& read, const std::optional<double>& before) {
    return followedNumber(read, before, [](double) { return true; });
}

// The number a box read before the keys now typed into it, kept by the box
// from what it tells of its keys, its focus and the numbers written into
// it. A typing begins with a key after the box got the focus, a key over a
// selection or a key away from where the key before left the caret; a
// typing that begins over a text that is no number keeps the number the
// typing before it began with. While no key is being typed, the number is
// the one the box reads (or, marked, that number before).
class TypingMemory {
public:
    // Before a key changes the text: what the box reads and its selection.
    void beforeKey(const std::optional<double>& read, int64_t selectionStart, int64_t selectionEnd) {
        if (typing_ && selectionStart == selectionEnd && selectionStart == caret_) return;
        if (read) before_ = read;
        typing_ = true;
    }
    // After the key: where it left the caret.
    void afterKey(int64_t caret) { caret_ = caret; }
    // The box got the focus: the next key begins a typing.
    void focusGained() { typing_ = false; }
    // A number written into the box: no typing goes on, and it is the
    // number before the next one.
    void written(const std::optional<double>& number) {
        typing_ = false;
        before_ = number;
    }
    // Given what the box reads now.
    std::optional<double> numberBeforeTyping(const std::optional<double>& read) const {
        if (typing_) return before_;
        return read ? read : before_;
    }

private:
    bool typing_ = false;
    std::optional<double> before_;
    int64_t caret_ = 0;  // where the last key typed left the caret
};

// A number written by printf or to_chars ("%g" and the like) with its
// exponent written out: the same digits and point ('.' or ','), moved
// ("1e-05" is "0.00001", "-1,5e+07" is "-15000000"), so that a box reads
// what was written into it. Any other text comes back as it is.
inline std::string withoutExponent(const std::string& text) {
    const size_t mark = text.find_first_of("eE");
    if (mark == std::string::npos) return text;
    const size_t first = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    std::string digits;
    size_t point = std::string::npos;  // the number of digits before the point
    char pointCharacter = '.';
    for (size_t at = first; at < mark; ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if ((c == '.' || c == ',') && point == std::string::npos) {
            point = digits.size();
            pointCharacter = c;
        } else {
            return text;
        }
    }
    size_t exponentAt = mark + 1;
    if (exponentAt < text.size() && text[exponentAt] == '+') ++exponentAt;
    int exponent = 0;
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data() + exponentAt, end, exponent);
    if (digits.empty() || read.ec != std::errc() || read.ptr != end || exponent > 400 || exponent < -400)
        return text;
    const long places = long(point == std::string::npos ? digits.size() : point) + exponent;
    std::string whole, fraction;
    if (places <= 0) {
        whole = "0";
        fraction = std::string(size_t(-places), '0') + digits;
    } else if (size_t(places) >= digits.size()) {
        whole = digits + std::string(size_t(places) - digits.size(), '0');
    } else {
        whole = digits.substr(0, size_t(places));
        fraction = digits.substr(size_t(places));
    }
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    std::string written = text.substr(0, first == 1 && text[0] == '-' ? 1 : 0) + whole;
    if (!fraction.empty()) written += pointCharacter + fraction;
    return written;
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
