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
    void Detach() { object_.reset(); }

    // The proxy behind a plug-in's handle (the proxy's address), or null.
    static GdiObjectProxy* FromHandle(void* handle) { return static_cast<GdiObjectProxy*>(handle); }

private:
    std::unique_ptr<tyx::GdiBase> object_;
    int32_t count_ = 0;
};

// A device context.
class DcProxy : public GdiObjectProxy {
public:
    explicit DcProxy(tyx::Dc* dc);
    tyx::Dc* GetDc() const;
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
