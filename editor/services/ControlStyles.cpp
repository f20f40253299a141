/*
 * Translates the class-specific style bits of buttons, combo boxes and edit fields between the SDK
 * style word and Win32 styles. Buttons and edits run through one pair table per class, read in
 * either direction by the two templates; combo boxes are written out because their type values
 * overlap.
 */
#include "services/ControlStyles.h"

namespace helioscribe::services {

namespace {

struct BitPair {
    uint32_t sdk;
    DWORD win32;
};

constexpr BitPair buttonBits[] = {{0x1, BS_LEFT},   {0x2, BS_TOP}, {0x4, BS_RIGHT}, {0x10, BS_BOTTOM},
                                  {0x20, 0x4},      {0x40, 0x2},   {0x100, 0x1}};

constexpr BitPair editBits[] = {{0x1, ES_RIGHT},     {0x2, ES_CENTER},     {0x4, ES_MULTILINE},
                                {0x10, ES_READONLY}, {0x20, ES_PASSWORD},  {0x40, ES_NOHIDESEL},
                                {0x100, ES_AUTOHSCROLL}, {0x400, ES_WANTRETURN}};

template <size_t N>
DWORD toWin32(const BitPair (&pairs)[N], uint32_t sdk) {
    DWORD style = 0;
    for (const BitPair& pair : pairs)
        if (sdk & pair.sdk) style |= pair.win32;
    return style;
}

// A row matches on any shared bit, so each win32 value in a table has to be a single bit.
// CBS_DROPDOWNLIST, which is 3, would also match CBS_SIMPLE.
template <size_t N>
uint32_t toSdk(const BitPair (&pairs)[N], DWORD style) {
    uint32_t sdk = 0;
    for (const BitPair& pair : pairs)
        if (style & pair.win32) sdk |= pair.sdk;
    return sdk;
}

} // namespace

DWORD buttonStyleBits(uint32_t sdk) { return toWin32(buttonBits, sdk); }
uint32_t buttonSdkBits(DWORD style) { return toSdk(buttonBits, style); }

DWORD comboBoxStyleBits(uint32_t sdk) {
    DWORD style = 0;
    // The types are 2 and 3, so 0x1 and 0x2 together still give 3.
    if (sdk & 0x1) style |= CBS_DROPDOWN;
    if (sdk & 0x2) style |= CBS_DROPDOWNLIST;
    if (sdk & 0x4) style |= CBS_AUTOHSCROLL;
    if (sdk & 0x10) style |= CBS_SORT;
    return style;
}

uint32_t comboBoxSdkBits(DWORD style) {
    uint32_t sdk = 0;
    if (style & 0x2) sdk |= 0x1;
    if (style & 0x3) sdk |= 0x2;
    if (style & CBS_AUTOHSCROLL) sdk |= 0x4;
    if (style & CBS_SORT) sdk |= 0x10;
    return sdk;
}

DWORD editStyleBits(uint32_t sdk) {
    DWORD style = toWin32(editBits, sdk);
    // An SDK word of 0 therefore yields ES_AUTOVSCROLL, not 0.
    if (!(sdk & 0x200)) style |= ES_AUTOVSCROLL;
    return style;
}

uint32_t editSdkBits(DWORD style) {
    uint32_t sdk = toSdk(editBits, style);
    if (!(style & ES_AUTOVSCROLL)) sdk |= 0x200;
    return sdk;
}

} // namespace helioscribe::services
