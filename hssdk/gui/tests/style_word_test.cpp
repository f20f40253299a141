// The SDK style word against the Win32 styles, both ways, over every common
// bit: what a new control gets and what the host reports back.

#include "hssdk/gui/WindowEvents.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

struct StyleCase {
    uint32_t sdk;
    uint32_t style;    // added to WS_CLIPSIBLINGS on creation
    uint32_t exStyle;
    uint32_t readBack; // what the Win32 bits convert back to
};

const StyleCase kCases[] = {
    {hssdk::kStyleTransparent, 0, WS_EX_TRANSPARENT, hssdk::kStyleTransparent},
    {hssdk::kStyleChild, WS_CHILD, 0, hssdk::kStyleChild},
    {hssdk::kStyleVisible, WS_VISIBLE, 0, hssdk::kStyleVisible},
    {hssdk::kStyleClientEdge, 0, WS_EX_CLIENTEDGE, hssdk::kStyleClientEdge},
    {hssdk::kStyleWindowEdge, 0, WS_EX_WINDOWEDGE, hssdk::kStyleWindowEdge},
    // A border is one of the caption's two bits: it reads back as both.
    {hssdk::kStyleBorder, WS_BORDER, 0, hssdk::kStyleBorder | hssdk::kStyleCaption},
    {hssdk::kStyleStaticEdge, 0, WS_EX_STATICEDGE, hssdk::kStyleStaticEdge},
    {hssdk::kStyleVScroll, WS_VSCROLL, 0, hssdk::kStyleVScroll},
    {hssdk::kStyleHScroll, WS_HSCROLL, 0, hssdk::kStyleHScroll},
    {hssdk::kStyleCaption, WS_CAPTION, 0, hssdk::kStyleCaption | hssdk::kStyleBorder},
    // Class bits and the unused common bits make no Win32 bits.
    {0xFFFFF | 0x800000 | 0x10000000, 0, 0, 0},
};

TEST(StyleWord, EachCommonBitMapsBothWays) {
    for (const StyleCase& c : kCases) {
        SCOPED_TRACE(c.sdk);
        EXPECT_EQ(hssdk::sdkToWindowStyle(c.sdk), uint32_t(WS_CLIPSIBLINGS) | c.style);
        EXPECT_EQ(hssdk::sdkToExStyle(c.sdk), c.exStyle);
        EXPECT_EQ(hssdk::windowStyleToSdk(hssdk::sdkToWindowStyle(c.sdk)) |
                      hssdk::exStyleToSdk(hssdk::sdkToExStyle(c.sdk)),
                  c.readBack);
    }
    // WS_DLGFRAME alone still counts as a caption, but not as a border.
    EXPECT_EQ(hssdk::windowStyleToSdk(WS_DLGFRAME), uint32_t(hssdk::kStyleCaption));
}

} // namespace
