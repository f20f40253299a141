#pragma once
// Plug-in dialogs and forms from the dialog templates of the plug-in's own
// module. A client made here is registered and owned by ObjectUtil: make
// it with new and never delete it. A modal dialog's window is gone before
// doModal returns, and its final event deletes the client inside doModal,
// so the caller must not touch the dialog afterwards; a dialog hands its
// results out through storage it does not own.

#include "hssdk/gui/Window.h"

namespace hssdk {

class WindowFactory;

class Dialog : public Window {
public:
    // templateId: a resource number (below 0x10000) or a UTF-8 name; token
    // null: the default module token.
    Dialog(Window* parent, const void* templateId, const void* token = nullptr);
    Dialog(Window* parent, int32_t templateId, const void* token = nullptr)
        : Dialog(parent, reinterpret_cast<const void*>(intptr_t(templateId)), token) {}
    // Runs the dialog; the value it ended with (0 when the host made none).
    intptr_t doModal();
    // The client of a child control (getControlOf, Controls.h).
    Window* getControl(int32_t id, WindowFactory* factory = nullptr);
};

class Form : public Window {
public:
    // A modeless child form of the parent (null: the main window).
    Form(Window* parent, int32_t templateId, const void* token = nullptr);
    // The client of a child control (getControlOf, Controls.h).
    Window* getControl(int32_t id, WindowFactory* factory = nullptr);
};

} // namespace hssdk
