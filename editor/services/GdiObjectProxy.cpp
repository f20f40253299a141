#include "services/GdiObjectProxy.h"

#include "services/ServiceEntry.h"

#include "helioscribe/system/NamingService.h"
#include "hssdk/GdiObject.h"
#include "tyx/Dc.h"

GdiObjectProxy::~GdiObjectProxy() = default;

void GdiObjectProxy::Release() {
    if (--count_ <= 0) delete this;
}

DcProxy::DcProxy(tyx::Dc* dc) : GdiObjectProxy(dc) {}

tyx::Dc* DcProxy::GetDc() const { return static_cast<tyx::Dc*>(Get()); }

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
