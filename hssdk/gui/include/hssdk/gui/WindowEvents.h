#pragma once
// What the editor's window proxies and the SDK's window clients share: the
// numbered window events with their parameter records, the record that
// carries an event across threads through the main frame, and the SDK style
// word with its conversions to and from the Win32 styles.
//
// The records are built on the stack of the delivering code and are valid
// only during the callback (a record posted across threads belongs to the
// main frame, which frees it). Both sides read them with these declarations,
// so their layouts are pinned below.

#include "hssdk/App.h"

#include <cstddef>
#include <cstdint>

namespace hssdk {

// The events of a plug-in window; the code reaches the callback in the low
// 32 bits of its code argument.
enum WindowEvent : uint32_t {
    kEventCreated = 1,         // after the Win32 window exists; 0
    kEventClose = 2,           // WM_CLOSE; 0
    kEventPaint = 3,           // WM_PAINT; 0
    kEventEraseBackground = 4, // WM_ERASEBKGND; the device-context handle
    kEventDestroy = 5,         // WM_DESTROY; 0
    kEventCommand = 6,         // a menu or accelerator command; the id
    kEventScroll = 7,          // ScrollEventRecord*
    kEventNotify = 8,          // NotifyEventRecord*
    kEventKeyDown = 9,         // KeyEventRecord* (also characters)
    kEventKeyUp = 10,          // KeyEventRecord*
    kEventMouse = 11,          // MouseEventRecord*
    kEventCancelMode = 12,     // 0
    kEventFocusGained = 13,    // the window that lost the focus, or null
    kEventFocusLost = 14,      // the window that gets the focus, or null
    kEventFinal = 15,          // WM_NCDESTROY: the last event of a window
    kEventShow = 16,           // int32_t*: non-zero when being shown
};

// Whether the host performs (or has no) default processing of the event, so
// that a plug-in's request for the default does nothing. Mouse events carry
// the flag only for their enter and leave kinds; a tool frame's close
// request carries it too.
constexpr bool isHostDefaultEvent(uint32_t code) {
    return code == kEventCreated || code == kEventDestroy || code == kEventFinal;
}

// Event 9 and 10. key: the virtual-key code, or the character for WM_CHAR.
struct KeyEventRecord {
    uint64_t key;
    uint64_t isChar;  // 1 for WM_CHAR, 0 otherwise
};

enum MouseKind : int32_t {
    kMouseLeftDown = 0,
    kMouseLeftUp = 1,
    kMouseLeftDouble = 2,
    kMouseRightDown = 3,
    kMouseRightUp = 4,
    kMouseRightDouble = 5,
    kMouseMiddleDown = 6,
    kMouseMiddleUp = 7,
    kMouseMiddleDouble = 8,
    kMouseMove = 9,
    kMouseEnter = 10,
    kMouseLeave = 11,
};

enum MouseFlag : uint64_t {
    kMouseFlagLeft = 0x1,
    kMouseFlagMiddle = 0x2,
    kMouseFlagRight = 0x4,
    kMouseFlagShift = 0x8,
    kMouseFlagControl = 0x10,
    kMouseFlagAlt = 0x20,
};

// Event 11: client coordinates, except a WM_MOUSELEAVE's move (screen).
struct MouseEventRecord {
    int32_t kind;
    uint64_t flags;
    int32_t x;
    int32_t y;
};

// Event 7: SB_ codes 0 to 8 as they come, any larger code 0; the
// scrollable is the scroll bar's handle.
struct ScrollEventRecord {
    uint64_t code;
    void* scrollable;
};

// Event 8. control: the control's window handle, null when none.
struct NotifyEventRecord {
    uint64_t code;
    uint64_t id;
    void* control;
};

// The lParam of the main frame's WM_USER+29 (sent) and WM_USER+30 (posted,
// malloc'ed, freed by the frame): callback(window, event, parameter) runs
// on the GUI thread.
struct WindowCallbackRecord {
    void* window;
    uint64_t event;
    intptr_t parameter;
    WindowEventCallback callback;
};

static_assert(offsetof(KeyEventRecord, isChar) == 8 && sizeof(KeyEventRecord) == 16);
static_assert(offsetof(MouseEventRecord, flags) == 8 && offsetof(MouseEventRecord, x) == 16 &&
              offsetof(MouseEventRecord, y) == 20 && sizeof(MouseEventRecord) == 24);
static_assert(offsetof(ScrollEventRecord, scrollable) == 8 && sizeof(ScrollEventRecord) == 16);
static_assert(offsetof(NotifyEventRecord, id) == 8 && offsetof(NotifyEventRecord, control) == 16 &&
              sizeof(NotifyEventRecord) == 24);
static_assert(offsetof(WindowCallbackRecord, event) == 8 && offsetof(WindowCallbackRecord, parameter) == 16 &&
              offsetof(WindowCallbackRecord, callback) == 24 && sizeof(WindowCallbackRecord) == 32);

// The SDK style word: bits 0 to 19 belong to the window's class, the upper
// bits are common to every window.
enum WindowStyle : uint32_t {
    kStyleClassBits = 0xFFFFF,
    kStyleTransparent = 0x100000,
    kStyleChild = 0x200000,
    kStyleVisible = 0x400000,
    kStyleClientEdge = 0x1000000,
    kStyleWindowEdge = 0x2000000,
    kStyleBorder = 0x4000000,
    kStyleStaticEdge = 0x8000000,
    kStyleVScroll = 0x20000000,
    kStyleHScroll = 0x40000000,
    kStyleCaption = 0x80000000,
};

// The Win32 values the common bits stand for.
namespace win32style {
constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kClipSiblings = 0x4000000, kCaption = 0xC00000,
                   kBorder = 0x800000, kDialogFrame = 0x400000, kVScroll = 0x200000, kHScroll = 0x100000;
constexpr uint32_t kExTransparent = 0x20, kExWindowEdge = 0x100, kExClientEdge = 0x200, kExStaticEdge = 0x20000;
} // namespace win32style

// The Win32 window style of a new control: always WS_CLIPSIBLINGS.
constexpr uint32_t sdkToWindowStyle(uint32_t style) {
    using namespace win32style;
    uint32_t result = kClipSiblings;
    if (style & kStyleChild) result |= kChild;
    if (style & kStyleVisible) result |= kVisible;
    if (style & kStyleBorder) result |= kBorder;
    if (style & kStyleCaption) result |= kCaption;
    if (style & kStyleVScroll) result |= kVScroll;
    if (style & kStyleHScroll) result |= kHScroll;
    return result;
}

constexpr uint32_t sdkToExStyle(uint32_t style) {
    using namespace win32style;
    uint32_t result = 0;
    if (style & kStyleTransparent) result |= kExTransparent;
    if (style & kStyleClientEdge) result |= kExClientEdge;
    if (style & kStyleWindowEdge) result |= kExWindowEdge;
    if (style & kStyleStaticEdge) result |= kExStaticEdge;
    return result;
}

// The common bits of a Win32 style. Either caption bit reads as the
// caption, so a border reads back as border and caption.
constexpr uint32_t windowStyleToSdk(uint32_t style) {
    using namespace win32style;
    uint32_t result = 0;
    if (style & kChild) result |= kStyleChild;
    if (style & kVisible) result |= kStyleVisible;
    if (style & kBorder) result |= kStyleBorder;
    if (style & (kBorder | kDialogFrame)) result |= kStyleCaption;
    if (style & kVScroll) result |= kStyleVScroll;
    if (style & kHScroll) result |= kStyleHScroll;
    return result;
}

constexpr uint32_t exStyleToSdk(uint32_t exStyle) {
    using namespace win32style;
    uint32_t result = 0;
    if (exStyle & kExTransparent) result |= kStyleTransparent;
    if (exStyle & kExClientEdge) result |= kStyleClientEdge;
    if (exStyle & kExWindowEdge) result |= kStyleWindowEdge;
    if (exStyle & kExStaticEdge) result |= kStyleStaticEdge;
    return result;
}

} // namespace hssdk
