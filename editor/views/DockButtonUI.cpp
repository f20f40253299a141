/*
 * Paints dock close buttons in the editor's look and hooks that painting into the framework.
 * Registration hands the framework's registry a pointer to one static painter; a draw request that
 * reaches it is turned into a CloseButtonDrawing, composed in a memory bitmap and copied to the
 * button in one step, so no half-drawn state shows.
 */
#include "views/DockButtonUI.h"

#include "app/HelioscribeApp.h"

#include "hsres/Resources.h"
#include "tyx/Dc.h"
#include "tyx/DockButton.h"
#include "tyx/Gdi.h"
#include "tyx/Utility.h"

#include <algorithm>

namespace {

// Deletes a GDI object, or a memory context, at the end of its scope.
template <typename Handle, BOOL (*Delete)(Handle)>
struct Owned {
    Handle handle;
    // A null handle, from a failed create call, is skipped, so paintCloseButton can return early
    // with some objects missing. A copy would delete the handle twice; build these in place.
    ~Owned() {
        if (handle) Delete(handle);
    }
};
BOOL deleteObject(HGDIOBJ object) { return DeleteObject(object); }
using OwnedObject = Owned<HGDIOBJ, deleteObject>;
using OwnedDc = Owned<HDC, DeleteDC>;

HBITMAP defaultGlyph() {
    static HBITMAP glyph = nullptr;
    // A failed load leaves glyph null, so the next draw tries again.
    if (!glyph)
        if (tyx::Module* module = currentModule()) glyph = module->LoadBitmap(MAKEINTRESOURCEW(IDB_DOCK_CLOSE));
    return glyph;
}

} // namespace

COLORREF closeButtonShadow(COLORREF background) {
    // The subtraction is done in int, so a dark channel goes negative and stops at 0 instead of
    // wrapping: 0x20 gives 0, 0x80 gives 0x50.
    auto darker = [](BYTE channel) { return BYTE(std::max(int(channel) - 0x30, 0)); };
    return RGB(darker(GetRValue(background)), darker(GetGValue(background)), darker(GetBValue(background)));
}

void paintCloseButton(const CloseButtonDrawing& d) {
    const RECT& r = d.item;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return;
    // Made from the button's context: a new memory context holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours.
    OwnedObject image{CreateCompatibleBitmap(d.dc, width, height)};
    OwnedObject brush{CreateSolidBrush(d.background)};
    OwnedDc glyphDc{CreateCompatibleDC(d.dc)};
    OwnedDc imageDc{CreateCompatibleDC(d.dc)};
    if (!image.handle || !brush.handle || !glyphDc.handle || !imageDc.handle) return;

    HGDIOBJ oldImage = SelectObject(imageDc.handle, image.handle);
    FillRect(imageDc.handle, &r, static_cast<HBRUSH>(brush.handle));
    HBITMAP glyph = d.glyph ? d.glyph : defaultGlyph();
    BITMAP size{};
    if (glyph && GetObjectW(glyph, sizeof size, &size)) {
        HGDIOBJ oldGlyph = SelectObject(glyphDc.handle, glyph);
        // Centring by right and bottom alone needs an item that starts at 0,0, as a client
        // rectangle does. An item 16 wide with a glyph 8 wide gives x0 = 4 and x1 = 12.
        const int x0 = (r.right - size.bmWidth) / 2, y0 = (r.bottom - size.bmHeight) / 2;
        const int x1 = x0 + size.bmWidth, y1 = y0 + size.bmHeight;
        if (d.itemState & ODS_SELECTED) {
            BitBlt(imageDc.handle, x0 + 1, y0 + 1, size.bmWidth, size.bmHeight, glyphDc.handle, 0, 0, SRCCOPY);
        } else {
            BitBlt(imageDc.handle, x0, y0, size.bmWidth, size.bmHeight, glyphDc.handle, 0, 0, SRCCOPY);
            OwnedObject pen{CreatePen(PS_SOLID, 1, closeButtonShadow(d.background))};
            HGDIOBJ oldPen = SelectObject(imageDc.handle, pen.handle);
            // LineTo leaves out its end point. With x0 = y0 = 4 and x1 = y1 = 12 this line covers
            // rows 5 to 11 of column 12, and the next one columns 5 to 12 of row 12, corner
            // included.
            MoveToEx(imageDc.handle, x1, y0 + 1, nullptr);
            LineTo(imageDc.handle, x1, y1);
            MoveToEx(imageDc.handle, x0 + 1, y1, nullptr);
            LineTo(imageDc.handle, x1 + 1, y1);
            SelectObject(imageDc.handle, oldPen);
        }
        SelectObject(glyphDc.handle, oldGlyph);
    }
    BitBlt(d.dc, r.left, r.top, width, height, imageDc.handle, r.left, r.top, SRCCOPY);
    // A bitmap still selected into a context can't be deleted, so the old one goes back before the
    // owners clean up.
    SelectObject(imageDc.handle, oldImage);
}

namespace {

// Draws what a framework dock close button asks for through paintCloseButton.
class DockButtonUI final : public tyx::TyxUI {
public:
    void Draw(tyx::TyxUIDrawRequest& request, int) override {
        if (!request.rect || !request.dc) return;
        paintCloseButton({request.state, *request.rect, request.dc->GetDc(),
                          request.bitmap ? request.bitmap->GetBitmap() : nullptr, request.background});
    }
};

// The one painter; taken out of the registry before it goes at exit.
struct Registration {
    DockButtonUI painter;
    bool added = false;
    ~Registration() {
        if (added)
            if (tyx::UIRegistry* registry = tyx::UIRegistry::Instance()) registry->Remove("dock.close.button");
    }
};
Registration registration;

} // namespace

void registerDockButtonUI() {
    if (registration.added) return;
    // Without a registry, or when Add fails, added stays false and a later call tries again.
    if (tyx::UIRegistry* registry = tyx::UIRegistry::Instance())
        registration.added = registry->Add("dock.close.button", &registration.painter);
}
