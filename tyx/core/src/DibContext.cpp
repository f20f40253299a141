/*
 * Frees the memory behind a DIB the way it was obtained: as a resource, with free, or with
 * operator delete. Each owning class's destructor calls its Release, which nulls data_ so that a
 * second call does nothing.
 */
#include "tyx/DibContext.h"

#include <cstdlib>
#include <new>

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

GlobalDibContext::~GlobalDibContext() { Release(); }

void GlobalDibContext::Release() {
    if (data_) std::free(const_cast<void*>(data_));
    data_ = nullptr;
}

TrcDibContext::~TrcDibContext() { Release(); }

void TrcDibContext::Release() {
    ::operator delete(const_cast<void*>(data_));
    data_ = nullptr;
}

TrcResourceDibContext::~TrcResourceDibContext() { Release(); }

void TrcResourceDibContext::Release() {
    // data_ lies kFileHeaderSize bytes into its block, so the delete steps back to the start; a
    // null must not be shifted.
    if (data_) ::operator delete(const_cast<char*>(static_cast<const char*>(data_)) - kFileHeaderSize);
    data_ = nullptr;
}

} // namespace tyx
