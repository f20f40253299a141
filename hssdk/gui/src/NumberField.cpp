#include "hssdk/gui/NumberField.h"

#include "hssdk/NumberText.h"

#include "helioscribe/system/NumberEntry.h"

#include <algorithm>

namespace hssdk {

namespace {

// The text with the field's point as '.'; with another point a '.' ends
// the number, as any character that is no part of one does.
float leadingNumber(const std::string& text, char decimalPoint) {
    std::string converted;
    for (char c : text) {
        if (c == decimalPoint)
            c = '.';
        else if (c == '.')
            break;
        converted += c;
    }
    return float(parseDouble(converted.c_str()));
}

} // namespace

bool acceptNumberChar(int32_t mode, char decimalPoint, const std::string& text, int32_t start, int32_t end,
                      uint32_t code) {
    if ((code >= '0' && code <= '9') || code == 8 || helioscribe::system::isEditChord(code)) return true;
    auto point = uint32_t(static_cast<unsigned char>(decimalPoint));
    if (code != '-' && code != '/' && code != point) return false;
    // A '-' or a point typed over a selection that holds one replaces it.
    const std::string after = helioscribe::system::textAfterKey(text, start, end, code);
    const auto count = [&after](char c) { return std::count(after.begin(), after.end(), c); };
    if (code == '-') return count('-') <= 1;
    if (mode == 0) return false;
    if (mode == 1) return count(decimalPoint) + count('/') <= 1;
    if (mode == 2) return code == point && count(decimalPoint) <= 1;
    return true;
}

double readNumberField(int32_t mode, char decimalPoint, const std::string& text) {
    if (text.empty()) return 0.0;
    if (mode == 0 || mode == 2) return double(leadingNumber(text, decimalPoint));
    std::string parts[2];
    int part = 0;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == decimalPoint || c == '-') {
            parts[part] += c;
        } else if (c == '/') {
            if (part == 1) break;
            part = 1;
        }
    }
    float numerator = leadingNumber(parts[0], decimalPoint);
    float denominator = parts[1].empty() ? 1.0f : leadingNumber(parts[1], decimalPoint);
    if (!(denominator > 0.0f)) denominator = 1.0f;
    return double(numerator / denominator);
}

} // namespace hssdk
