/*
 * Converts a number field's text to a double, as a plain number or as a fraction, depending on the
 * mode.
 */
#include "hssdk/gui/NumberField.h"

#include "hssdk/NumberText.h"

namespace hssdk {

namespace {

// The text with the field's point as '.'; with another point a '.' ends
// the number, as any character that is no part of one does.
float leadingNumber(const std::string& text, char decimalPoint) {
    std::string converted;
    for (char c : text) {
        // This test must come first, so that a '.' is kept when it is the field's own point. With
        // ',' as the point, "1.234,5" stops at "1".
        if (c == decimalPoint)
            c = '.';
        else if (c == '.')
            break;
        converted += c;
    }
    return float(parseDouble(converted.c_str()));
}

} // namespace

helioscribe::system::NumberKind numberFieldKind(int32_t mode) {
    using helioscribe::system::NumberKind;
    switch (mode) {
    case 0: return NumberKind::whole;
    case 1: return NumberKind::fraction;
    case 2: return NumberKind::decimal;
    default: return NumberKind::anyText;
    }
}

double readNumberField(int32_t mode, char decimalPoint, const std::string& text) {
    if (text.empty()) return 0.0;
    if (mode == 0 || mode == 2) return double(leadingNumber(text, decimalPoint));
    std::string parts[2];
    int part = 0;
    for (char c : text) {
        // Other characters are skipped, so "3 / 4" gives "3" and "4", hence 0.75. A second slash
        // ends the reading.
        if ((c >= '0' && c <= '9') || c == decimalPoint || c == '-') {
            parts[part] += c;
        } else if (c == '/') {
            if (part == 1) break;
            part = 1;
        }
    }
    float numerator = leadingNumber(parts[0], decimalPoint);
    float denominator = parts[1].empty() ? 1.0f : leadingNumber(parts[1], decimalPoint);
    // The negated test also catches NaN; "3/0" and "3/-4" both give 3.
    if (!(denominator > 0.0f)) denominator = 1.0f;
    return double(numerator / denominator);
}

} // namespace hssdk
