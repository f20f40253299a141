#pragma once
// The window creators a caller of a resource lookup hands in to decide the
// class of the window a factory makes: WindowCreatorT<W> makes a W from
// the record's text, styles, position and size; DialogCreatorT<D> makes a D
// from the dialog template the factory built (D keeps a copy of it). Both
// hold the parent of the windows they make and are deleted with delete.

#include "tyx/Dialog.h"
#include "tyx/Resources.h"

namespace tyx {

template <typename W>
class WindowCreatorT : public WindowCreator {
public:
    explicit WindowCreatorT(Window* parent) : parent_(parent) {}

    // A numeric menu id is kept; a menu handle is not a window's to own.
    Window* Create(const char* text, Window*, int, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                   HMENU menu, const void*) override {
        const char* menuId = IS_INTRESOURCE(menu) ? reinterpret_cast<const char*>(menu) : nullptr;
        return new W(parent_, text, style, exStyle, x, y, cx, cy, menuId, nullptr);
    }
    WindowCreator* Clone() const override { return new WindowCreatorT(parent_); }

private:
    Window* parent_;
};

template <typename D>
class DialogCreatorT : public WindowCreator {
public:
    explicit DialogCreatorT(Window* parent) : parent_(parent) {}

    // Null without a template.
    Window* Create(const char*, Window*, int, DWORD, DWORD, int, int, int, int, HMENU,
                   const void* dialogTemplate) override {
        return dialogTemplate ? new D(dialogTemplate, parent_, nullptr) : nullptr;
    }
    WindowCreator* Clone() const override { return new DialogCreatorT(parent_); }

private:
    Window* parent_;
};

} // namespace tyx
