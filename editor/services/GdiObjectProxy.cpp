/*
 * Wraps device contexts, pens, brushes and other drawing objects in reference-counted proxies that
 * plug-ins can hold. A DC proxy keeps a reference to each object selected through it. Windows does
 * not delete a GDI object properly while it is selected in a DC, so a change first restores the
 * DC's own object, then releases the old proxy and then takes the new one. The destructors keep to
 * the same order, and the service table gives plug-ins the counting and the raw handle.
 */
#include "services/GdiObjectProxy.h"

#include "services/ServiceEntry.h"

#include "helioscribe/system/NamingService.h"
#include "hssdk/GdiObject.h"
#include "tyx/Dc.h"

GdiObjectProxy::~GdiObjectProxy() = default;

void GdiObjectProxy::Release() {
    // The object may be gone when this returns, so the caller must not touch it again without
    // another reference.
    if (--count_ <= 0) delete this;
}

DcProxy::DcProxy(tyx::Dc* dc)
    : GdiObjectProxy(dc), backgroundColor(GetSysColor(COLOR_WINDOW)), textColor(GetSysColor(COLOR_WINDOWTEXT)) {}

DcProxy::~DcProxy() {
    // Puts the DC's own objects back first, since the releases below may delete the pen, brush or
    // font still selected.
    Detach();
    for (GdiObjectProxy* held : {static_cast<GdiObjectProxy*>(pen_), static_cast<GdiObjectProxy*>(brush_), font_,
                                 static_cast<GdiObjectProxy*>(backgroundBrush_)})
        if (held) held->Release();
}

tyx::Dc* DcProxy::GetDc() const { return static_cast<tyx::Dc*>(Get()); }
HDC DcProxy::GetHdc() const { return GetDc() ? GetDc()->GetDc() : nullptr; }

void DcProxy::Detach() {
    // A detached proxy or a DC without a handle has nothing to restore. The restoring precedes the
    // base class's Detach because it needs the DC.
    if (tyx::Dc* dc = GetDc(); dc && dc->GetDc()) {
        dc->RestorePen();
        dc->RestoreBrush();
        dc->RestoreFont();
        dc->RestoreBitmap();
    }
    GdiObjectProxy::Detach();
}

namespace {

// Puts back the DC's own object of the kind, releases the held proxy and
// holds (and selects) the new one.
template <typename Proxy, typename Select>
void reselect(Proxy*& held, Proxy* given, void (tyx::Dc::*restore)(), tyx::Dc* dc, Select select) {
    if (dc && dc->GetDc()) (dc->*restore)();
    if (held) held->Release();
    held = given;
    // Null is a valid choice: the DC is left with its own object and nothing is held.
    if (!given) return;
    given->AddRef();
    // Without a live DC or a native object the proxy is still held, just not selected.
    if (dc && dc->GetDc() && given->Get()) select(*dc, given);
}

} // namespace

void DcProxy::SelectPen(PenProxy* pen) {
    reselect(pen_, pen, &tyx::Dc::RestorePen, GetDc(),
             [](tyx::Dc& dc, PenProxy* p) { dc.SelectPen(*static_cast<tyx::Pen*>(p->Get())); });
}

void DcProxy::SelectBrush(BrushProxy* brush) {
    reselect(brush_, brush, &tyx::Dc::RestoreBrush, GetDc(),
             [](tyx::Dc& dc, BrushProxy* b) { dc.SelectBrush(*static_cast<tyx::Brush*>(b->Get())); });
}

void DcProxy::SelectFont(GdiObjectProxy* font) {
    reselect(font_, font, &tyx::Dc::RestoreFont, GetDc(),
             [](tyx::Dc& dc, GdiObjectProxy* f) { dc.SelectFont(*static_cast<tyx::Font*>(f->Get())); });
}

BrushProxy* DcProxy::GetBackgroundBrush() {
    // Made on first request from the DC's background colour and then kept. The pointer is lent:
    // the caller gets no reference of its own and must add one to outlive this proxy.
    if (backgroundBrush_) return backgroundBrush_;
    tyx::Dc* dc = GetDc();
    if (!dc || !dc->GetDc()) return nullptr;
    try {
        const COLORREF colour = dc->GetBkColor();
        std::unique_ptr<tyx::Brush> brush(new tyx::Brush(colour));
        auto* made = new BrushProxy(brush.get(), colour, 0, nullptr);
        // The brush is given up just after the proxy stands, so a failing allocation still frees
        // it.
        brush.release();
        made->AddRef();
        backgroundBrush_ = made;
    } catch (...) {
        return nullptr;
    }
    return backgroundBrush_;
}

void DcProxy::SetBackgroundBrush(BrushProxy* brush) {
    if (!brush) return;
    // Taking the new reference before dropping the old one keeps the brush alive when it is the
    // one already held.
    brush->AddRef();
    if (backgroundBrush_) backgroundBrush_->Release();
    backgroundBrush_ = brush;
    // Just the background colour reaches the DC; the brush itself is not selected.
    if (tyx::Dc* dc = GetDc(); dc && dc->GetDc()) dc->SetBkColor(brush->GetColour());
}

MemoryDcProxy::MemoryDcProxy(tyx::MemoryDc* dc) : DcProxy(dc) {}

MemoryDcProxy::~MemoryDcProxy() {
    // The bitmap must leave the DC before its proxy is released. This happens here because the
    // base destructor, which runs later, knows nothing of bitmap_.
    if (tyx::Dc* dc = GetDc(); dc && dc->GetDc()) static_cast<tyx::MemoryDc*>(dc)->RestoreBitmap();
    if (bitmap_) bitmap_->Release();
    bitmap_ = nullptr;
}

void MemoryDcProxy::SelectBitmap(GdiObjectProxy* bitmap) {
    auto* dc = static_cast<tyx::MemoryDc*>(GetDc());
    // Follows the order of reselect: restore, release, hold, select.
    if (dc && dc->GetDc()) dc->RestoreBitmap();
    if (bitmap_) bitmap_->Release();
    bitmap_ = bitmap;
    if (!bitmap) return;
    bitmap->AddRef();
    if (dc && dc->GetDc() && bitmap->Get()) dc->SelectBitmap(*static_cast<tyx::Bitmap*>(bitmap->Get()));
}

PenProxy::PenProxy(tyx::Pen* pen, COLORREF colour, int32_t width, int32_t style, GdiObjectProxy* pattern)
    : GdiObjectProxy(pen), colour_(colour), width_(width), style_(style), pattern_(pattern) {
    // The pattern is held for as long as the pen lives and released in the destructor; null means
    // there is none.
    if (pattern_) pattern_->AddRef();
}

PenProxy::~PenProxy() {
    if (pattern_) pattern_->Release();
}

BrushProxy::BrushProxy(tyx::Brush* brush, COLORREF colour, int32_t hatch, GdiObjectProxy* pattern)
    : GdiObjectProxy(brush), colour_(colour), hatch_(hatch), pattern_(pattern) {
    if (pattern_) pattern_->AddRef();
}

BrushProxy::~BrushProxy() {
    if (pattern_) pattern_->Release();
}

namespace {

GdiObjectProxy* proxy(void* handle) { return GdiObjectProxy::FromHandle(handle); }

const hssdk::GdiObjectServices gdiObjectTable = {
    [](void* object) {
        serviceEntry([&] {
            // A null handle is ignored here and in the release entry, and answered with null by
            // the last one.
            if (object) proxy(object)->AddRef();
        });
    },
    [](void* object) {
        serviceEntry([&] {
            if (object) proxy(object)->Release();
        });
    },
    [](void* object) -> void* { return serviceEntry<void*>(nullptr, [&] { return object ? proxy(object)->GetHandle() : nullptr; }); },
};

const bool registered = registerServiceTable("hssdk::GdiObject", &gdiObjectTable);

} // namespace

bool gdiObjectServicesRegistered() { return registered; }
