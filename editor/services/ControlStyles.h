#pragma once
// The class bits of the SDK style word of buttons, combo boxes and edit
// fields, and back (the common bits of the word are converted with the
// window proxies). Sliders have theirs with SliderControl.
//
// Buttons, bit by bit both ways: 0x1 BS_LEFT, 0x2 BS_TOP, 0x4 BS_RIGHT,
// 0x10 BS_BOTTOM, 0x20 the 0x4 bit, 0x40 the 0x2 bit and 0x100 the 0x1 bit
// of the type field (so BS_CENTER reads 0x1|0x4, BS_AUTOCHECKBOX
// 0x40|0x100, BS_3STATE 0x20|0x100).
// Combo boxes: 0x1 CBS_DROPDOWN, 0x2 CBS_DROPDOWNLIST, 0x4
// CBS_AUTOHSCROLL, 0x10 CBS_SORT; read back, either type bit gives 0x2 and
// the 0x2 bit 0x1, so both drop-down kinds read 0x1|0x2 and CBS_SIMPLE 0x2.
// Edits, bit by bit both ways: 0x1 ES_RIGHT, 0x2 ES_CENTER, 0x4
// ES_MULTILINE, 0x10 ES_READONLY, 0x20 ES_PASSWORD, 0x40 ES_NOHIDESEL,
// 0x100 ES_AUTOHSCROLL, 0x400 ES_WANTRETURN, and 0x200 inverted:
// ES_AUTOVSCROLL when the SDK bit is clear.

#include <windows.h>

#include <cstdint>

namespace helioscribe::services {

DWORD buttonStyleBits(uint32_t sdkStyle);
uint32_t buttonSdkBits(DWORD style);
DWORD comboBoxStyleBits(uint32_t sdkStyle);
uint32_t comboBoxSdkBits(DWORD style);
DWORD editStyleBits(uint32_t sdkStyle);
uint32_t editSdkBits(DWORD style);

} // namespace helioscribe::services
