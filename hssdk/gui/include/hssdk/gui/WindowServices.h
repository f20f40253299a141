#pragma once
// The editor's window tables as the SDK sees them: "hssdk::Window" (every
// window, dialog, form and control), "hssdk::Control" (named colours and
// texts of framework controls), "hssdk::Dialog" and "hssdk::Form" (windows
// from the plug-in's own dialog templates). A window is named by the opaque
// handle the host gave for it; texts are UTF-8.
//
// Only the editor registers these tables; they are called on its GUI
// thread, except WindowServices::sendEvent and postEvent, which any thread
// may call. No exception leaves an entry: a failure answers null, 0 or ""
// and sets the host's per-thread error text.

#include "hssdk/gui/Rect.h"
#include "hssdk/gui/WindowEvents.h"

#include <cstdint>

namespace hssdk {

struct WindowServices {
    // A new host window of the SDK class (UTF-8 name) from the module of
    // the token; no Win32 window yet. Null for a null token.
    void* (*create)(void* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t style, WindowEventCallback callback, const char* className,
                    const void* moduleToken);
    int32_t (*createWindow)(void* window);
    int32_t (*close)(void* window);
    // The Win32 style, unchanged; the previous one.
    uint32_t (*setStyle)(void* window, uint32_t style);
    // The SDK style word.
    uint32_t (*getStyle)(void* window);
    void (*setText)(void* window, const char* text);
    // Owned by the window; "" for a null handle.
    const char* (*getText)(void* window);
    const char* (*getClassName)(void* window);
    void* (*getParent)(void* window);
    void (*setParent)(void* window, void* parent);
    void (*setFont)(void* window, void* font);
    // Borrowed: the window holds the reference.
    void* (*getFont)(void* window);
    int32_t (*getId)(void* window);
    int32_t (*show)(void* window);
    int32_t (*hide)(void* window);
    int32_t (*enable)(void* window);
    int32_t (*disable)(void* window);
    int32_t (*isEnabled)(void* window);
    int32_t (*isVisible)(void* window);
    int32_t (*update)(void* window);
    // The whole window when width or height is 0.
    int32_t (*invalidate)(void* window, int32_t x, int32_t y, int32_t width, int32_t height);
    void (*centerOnScreen)(void* window);
    int32_t (*move)(void* window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint);
    void (*adjustWindowRect)(void* window, const Rect* client, Rect* result);
    // The Win32 handle of the window that had the focus.
    void* (*setFocus)(void* window);
    int32_t (*hasFocus)(void* window);
    void* (*getFocusWindow)();
    void* (*getHwnd)(void* window);
    // Owner null: the main window. The button pressed.
    int32_t (*messageBox)(void* owner, const char* text, const char* caption, uint32_t flags);
    int32_t (*focusNextControl)(void* window);
    int32_t (*focusPreviousControl)(void* window);
    int32_t (*focusControl)(void* window, int32_t id);
    // From any thread: the callback's result, run on the GUI thread.
    intptr_t (*sendEvent)(void* window, uint64_t code, intptr_t parameter);
    // From any thread: returns at once.
    void (*postEvent)(void* window, uint64_t code, intptr_t parameter);
    int32_t (*getWindowRect)(void* window, Rect* rect);
    int32_t (*getClientRect)(void* window, Rect* rect);
    void (*getTextExtent)(void* window, const char* text, Size* size);
    // The default processing of the event being delivered.
    intptr_t (*defaultEvent)(void* window, uint64_t code, intptr_t parameter);
    void* (*getControl)(void* window, int32_t id, void* unused);
    // Handle 1: the main window; null: the screen.
    void (*mapPoints)(void* from, void* to, Point* points, int32_t count);
    uint32_t (*getSysColor)(int32_t index);
    void* (*setCapture)(void* window);
    int32_t (*releaseCapture)();
    int32_t (*hasCapture)(void* window);
    void* (*getCaptureWindow)();
    int32_t (*isCursorInside)(void* window);
    int32_t (*setCursorPos)(int32_t x, int32_t y);
    int32_t (*getCursorPos)(Point* point);
    void* (*windowFromPoint)(int32_t x, int32_t y);
    int32_t (*setForeground)(void* window);
    int32_t (*sendToBottom)(void* window);
    // A new brush handle (count 0), or null.
    void* (*getCtlColorBrush)(void* parent, void* control);
};

struct ControlServices {
    uint32_t (*getColor)(void* window, const char* name);
    // 1 when the control took the name.
    int32_t (*setColor)(void* window, const char* name, uint32_t colour);
    void (*setText)(void* window, const char* text);
    const char* (*getText)(void* window);
};

struct DialogServices {
    // templateName: a resource number (below 0x10000) or a UTF-8 name.
    void* (*create)(void* parent, const void* templateName, WindowEventCallback callback,
                    const void* moduleToken);
    // The value the dialog ended with; 0 for anything but a dialog.
    intptr_t (*doModal)(void* dialog);
};

struct FormServices {
    void* (*create)(void* parent, intptr_t templateId, WindowEventCallback callback, const void* moduleToken);
};

static_assert(sizeof(WindowServices) == 52 * sizeof(void*));
static_assert(sizeof(ControlServices) == 4 * sizeof(void*));

// The SDK's bindings; null while the editor has not registered them.
extern const WindowServices* windowServices;
extern const ControlServices* controlServices;
extern const DialogServices* dialogServices;
extern const FormServices* formServices;

// Looks the GUI tables up again; bindWindowServices calls it in every
// deliverable that links the GUI half.
void bindGuiServices();

} // namespace hssdk
