#pragma once
// Counted GDI objects handed to plug-ins as opaque handles (the
// "hssdk::GdiObject" table): a GdiObjectProxy owns one framework GDI
// wrapper. A creator hands a new proxy out with count 0; every holder adds
// one reference, getters add none, and the last release deletes it.
// Detach drops the framework object early (a device context whose HDC is
// only lent for one message): the proxy stays valid for its holders and
// answers a null handle, so drawing through it fails harmlessly.
// GUI thread only.

#include "tyx/Gdi.h"

#include <cstdint>
#include <memory>

namespace tyx {
class Dc;
class MemoryDc;
}

class GdiObjectProxy {
public:
    // Takes the framework object (null: none).
    explicit GdiObjectProxy(tyx::GdiBase* object) : object_(object) {}
    virtual ~GdiObjectProxy();
    GdiObjectProxy(const GdiObjectProxy&) = delete;
    GdiObjectProxy& operator=(const GdiObjectProxy&) = delete;

    void AddRef() { ++count_; }
    // Deletes the proxy when the count reaches 0 (or was 0 already).
    void Release();
    int32_t Count() const { return count_; }

    tyx::GdiBase* Get() const { return object_.get(); }
    // The GDI handle, or the HDC of a device context; null once detached.
    void* GetHandle() const { return object_ ? object_->GetHandle() : nullptr; }
    // Drops the framework object now; a device context first puts back
    // what it selected.
    virtual void Detach() { object_.reset(); }

    // The proxy behind a plug-in's handle (the proxy's address), or null.
    static GdiObjectProxy* FromHandle(void* handle) { return static_cast<GdiObjectProxy*>(handle); }

private:
    std::unique_ptr<tyx::GdiBase> object_;
    int32_t count_ = 0;
};

class BrushProxy;
class PenProxy;

// A device context with the SDK's drawing state: the selected pen, brush
// and font (one reference each while selected), the background mode (1
// opaque, else transparent), brush and colours that textOut applies for
// its call only. Deleting it puts back what it selected, releases its
// objects and ends the DC its framework way.
class DcProxy : public GdiObjectProxy {
public:
    explicit DcProxy(tyx::Dc* dc);
    ~DcProxy() override;
    tyx::Dc* GetDc() const;
    HDC GetHdc() const;
    void Detach() override;

    // Null puts back what the DC had before; the previous one is released.
    void SelectPen(PenProxy* pen);
    void SelectBrush(BrushProxy* brush);
    void SelectFont(GdiObjectProxy* font);
    PenProxy* GetPen() const { return pen_; }
    BrushProxy* GetBrush() const { return brush_; }
    GdiObjectProxy* GetFont() const { return font_; }

    int32_t backgroundMode = 0;
    COLORREF backgroundColor;
    COLORREF textColor;
    // The stored background brush, made of the DC's background colour on
    // first use; null when it could not be made.
    BrushProxy* GetBackgroundBrush();
    void SetBackgroundBrush(BrushProxy* brush);

private:
    PenProxy* pen_ = nullptr;
    BrushProxy* brush_ = nullptr;
    GdiObjectProxy* font_ = nullptr;
    BrushProxy* backgroundBrush_ = nullptr;
};

// A memory DC with the bitmap selected into it (one reference).
class MemoryDcProxy : public DcProxy {
public:
    explicit MemoryDcProxy(tyx::MemoryDc* dc);
    ~MemoryDcProxy() override;
    void SelectBitmap(GdiObjectProxy* bitmap);
    GdiObjectProxy* GetBitmap() const { return bitmap_; }

private:
    GdiObjectProxy* bitmap_ = nullptr;
};

// A brush, with what the SDK reads back: its colour, its SDK hatch code
// and the pattern bitmap of a pattern brush (one reference held).
class BrushProxy : public GdiObjectProxy {
public:
    BrushProxy(tyx::Brush* brush, COLORREF colour, int32_t hatch, GdiObjectProxy* pattern);
    ~BrushProxy() override;

    COLORREF GetColour() const { return colour_; }
    int32_t GetHatch() const { return hatch_; }
    GdiObjectProxy* GetPattern() const { return pattern_; }

private:
    COLORREF colour_;
    int32_t hatch_;
    GdiObjectProxy* pattern_;
};

// A pen, with its colour, width, SDK style and the pattern bitmap of a
// pattern pen (one reference held).
class PenProxy : public GdiObjectProxy {
public:
    PenProxy(tyx::Pen* pen, COLORREF colour, int32_t width, int32_t style, GdiObjectProxy* pattern);
    ~PenProxy() override;

    COLORREF GetColour() const { return colour_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetStyle() const { return style_; }
    GdiObjectProxy* GetPattern() const { return pattern_; }

private:
    COLORREF colour_;
    int32_t width_;
    int32_t style_;
    GdiObjectProxy* pattern_;
};
