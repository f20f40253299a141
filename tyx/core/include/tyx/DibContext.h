#pragma once
// A DibContext owns the memory block of a packed DIB (information header,
// colour table, pixel rows) and knows how to give it back; Dibs share a
// context through CountedRef<DibContext>, and the block goes with the last
// reference. Each concrete class releases in its own destructor.
//
//   class                   block                         released with
//   GlobalDibContext        malloc (Dib::Create)          free
//   TrcDibContext           operator new (Dib copies)     operator delete
//   RcDibContext            a locked RT_BITMAP resource   FreeResource
//   TrcResourceDibContext   operator new block of a whole operator delete of the
//                           bitmap file; data is 14 bytes block start
//                           in, past the file header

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

// A malloc'ed block.
class TYX_API GlobalDibContext : public DibContext {
public:
    GlobalDibContext(void* data, uint64_t size) : DibContext(data, size) {}
    ~GlobalDibContext() override;
    void Release() override;
};

// A block from ::operator new.
class TYX_API TrcDibContext : public DibContext {
public:
    TrcDibContext(void* data, uint64_t size) : DibContext(data, size) {}
    ~TrcDibContext() override;
    void Release() override;
};

// A bitmap file image from ::operator new: the information header starts
// past its 14-byte file header, and blockSize counts the whole file.
class TYX_API TrcResourceDibContext : public DibContext {
public:
    static constexpr uint64_t kFileHeaderSize = 14;
    TrcResourceDibContext(void* block, uint64_t blockSize)
        : DibContext(static_cast<char*>(block) + kFileHeaderSize,
                     blockSize > kFileHeaderSize ? blockSize - kFileHeaderSize : 0) {}
    ~TrcResourceDibContext() override;
    void Release() override;
};

} // namespace tyx
