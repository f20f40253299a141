#pragma once
// The rules every number box shares, whichever library draws it: the text
// a typed character leaves in the box (the key filters judge that text,
// not the one before the key), whether a text reads as one number, and
// the colours of a box whose text does not. Header only, so that the
// window framework, the SDK's controls, the editor and the plug-ins take
// the same rules without linking one another. Any thread.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace helioscribe::system {

// White on red: the colours (COLORREF) of a number box whose text is no
// number, or a number out of the box's range.
inline constexpr uint32_t wrongNumberText = 0xFAFAFA;
inline constexpr uint32_t wrongNumberBackground = 0x5050FF;

// The byte offset in UTF-8 text of the UTF-16 position an edit control
// gives (a character beyond the Basic Multilingual Plane counts two);
// the text's size for a position at or past its end, 0 for one below 0.
inline size_t utf8Offset(const std::string& text, int utf16Position) {
    size_t at = 0;
    for (int units = 0; at < text.size() && units < utf16Position;) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        units += length == 4 ? 2 : 1;
        at += length;
    }
    return at < text.size() ? at : text.size();
}

// The text of a box after a typed character replaced its selection
// [start, end) (UTF-16 positions, as the edit control reports them, in
// either order): backspace (8) deletes the selection, or the character
// before the caret when nothing is selected; any other character takes the
// selection's place.
inline std::string textAfterKey(const std::string& text, int start, int end, uint32_t character) {
    size_t from = utf8Offset(text, start < end ? start : end);
    const size_t to = utf8Offset(text, start < end ? end : start);
    if (character == 8) {
        if (from == to && from > 0) {
            // Back over one character, continuation bytes included.
            do --from;
            while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80);
        }
        return text.substr(0, from) + text.substr(to);
    }
    return text.substr(0, from) + char(character) + text.substr(to);
}

// The edit control's own chords that reach a box as characters: Ctrl+C,
// Ctrl+V, Ctrl+X and Ctrl+Z (3, 22, 24 and 26). A key filter passes them,
// so copy, paste and undo work in a number box; what a paste leaves is
// judged by readOneNumber like any other text.
inline bool isEditChord(uint32_t character) {
    return character == 3 || character == 22 || character == 24 || character == 26;
}

// The number a box's text reads as: a sign first or none, then digits with
// one decimal point ('.' or the box's separator) at most and a digit
// somewhere; with fraction, also such a number, '/' and an unsigned
// denominator above 0. Nothing for any other text, the empty one included.
inline std::optional<double> readOneNumber(const std::string& text, char separator, bool fraction = false) {
    // An unsigned decimal of the part; nothing when it is none.
    const auto unsignedNumber = [separator](const std::string& part) -> std::optional<double> {
        std::string number;
        bool digits = false, point = false;
        for (char c : part) {
            if (c >= '0' && c <= '9') {
                digits = true;
                number += c;
            } else if ((c == '.' || c == separator) && !point) {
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

} // namespace helioscribe::system
