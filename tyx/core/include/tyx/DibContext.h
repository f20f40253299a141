#pragma once
// A DibContext owns the memory block of a packed DIB (information header,
// colour table, pixel rows) and knows how to give it back; Dibs share a
// context through CountedRef<DibContext>, and the block goes with the last
// reference. Each concrete class releases in its own destructor.

#include "tyx/Tyx.h"

#include <cstdint>

namespace tyx {

class TYX_API DibContext {
public:
    virtual ~DibContext();
    DibContext(const DibContext&) = delete;
    DibContext& operator=(const DibContext&) = delete;

    // Gives the block back; afterwards Data is null.
    virtual void Release() = 0;

    const BITMAPINFOHEADER* Data() const { return static_cast<const BITMAPINFOHEADER*>(data_); }
    uint64_t Size() const { return size_; }

protected:
    DibContext(const void* data, uint64_t size) : data_(data), size_(size) {}

    const void* data_;
    uint64_t size_;
};

// A locked Win32 RT_BITMAP resource, given back with FreeResource.
class TYX_API RcDibContext : public DibContext {
public:
    RcDibContext(const void* data, uint64_t size, HGLOBAL resource);
    ~RcDibContext() override;
    void Release() override;

    HGLOBAL Resource() const { return resource_; }

private:
    HGLOBAL resource_;
};

} // namespace tyx
