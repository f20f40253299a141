#include "tyx/DibContext.h"

namespace tyx {

DibContext::~DibContext() = default;

RcDibContext::RcDibContext(const void* data, uint64_t size, HGLOBAL resource)
    : DibContext(data, size), resource_(resource) {}

RcDibContext::~RcDibContext() { Release(); }

void RcDibContext::Release() {
    if (resource_) FreeResource(resource_);
    resource_ = nullptr;
    data_ = nullptr;
}

} // namespace tyx
