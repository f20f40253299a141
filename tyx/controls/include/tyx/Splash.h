#pragma once
// Splash: a bitmap shown in a modeless dialog, centred on the screen's
// work area or on its parent window (or at the screen's origin), closed by
// its own timer. The dialog template gives the window and its styles; the
// splash sizes it to the bitmap and paints the bitmap itself.
//
// Ownership: the splash owns its bitmap. A splash made by Show deletes
// itself once its timer closed it; one made by the caller stays the
// caller's (and its parent's child). GUI thread only.

#include "tyx/Dialog.h"

#include <string>

namespace tyx {

class Bitmap;

class TYX_API Splash : public Dialog {
    TYX_DISPATCH_CLASS(Splash)
public:
    enum : UINT_PTR { kCloseTimer = 1026 };
    // Where the splash goes; any other value puts it at the origin.
    enum Placement : int { kCentreOnWorkArea = 0, kCentreOnParent = 1 };

    // The dialog template and the bitmap are a resource name (UTF-8) or
    // number (MAKEINTRESOURCEA) of the application's module; the bitmap is
    // loaded at once.
    Splash(Window* parent, const char* dialogTemplate, const char* bitmap, UINT delay, int placement,
           Application* application = nullptr);
    ~Splash() override;

    // A splash on the heap, shown at once. 0.
    static int Show(Window* parent, const char* dialogTemplate, const char* bitmap, UINT delay, int placement,
                    Application* application = nullptr);

    // Places and shows the window on top and starts the timer.
    void SetupWindow() override;

    void LoadBitmap();
    const Bitmap* GetBitmap() const { return bitmap_; }
    // The work area, the parent's window rectangle, or all zero.
    RECT GetPlacementArea() const;
    // All zero without a bitmap.
    RECT GetSplashRect() const;
    // The rectangle of a picture of size for the placement in area.
    static RECT PlaceRect(int placement, const RECT& area, SIZE size);

    // --- Bindings ------------------------------------------------------------------------
    void OnPaint();
    // Only kCloseTimer closes the splash (hidden, then destroyed).
    void OnTimer(UINT_PTR id);

private:
    Bitmap* bitmap_ = nullptr;
    const char* bitmapResource_;  // a number, or points into bitmapName_
    std::string bitmapName_;
    UINT delay_;
    int placement_;
    bool deletesItself_ = false;
};

} // namespace tyx
