/*
 * Serves a borrowed block of bytes through IStream. Seek moves the position and Read copies from
 * it, while the reference count decides when the object deletes itself. Read also drives the
 * progress: it remembers the furthest byte handed out, so a decoder that goes back and rereads
 * adds nothing. Calls that would alter the bytes or duplicate the stream are refused, and Commit
 * and Revert succeed without effect.
 */
#include "ReadingStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace hsimageio {

// A progress object that tests false is stored as null too, so Read needs to test only the
// pointer.
ReadingStream::ReadingStream(const uint8_t* data, uint64_t size, const ReadProgress* progress, float share)
    : data_(data), size_(size), progress_(progress && *progress ? progress : nullptr), share_(share) {}

HRESULT ReadingStream::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream) || IsEqualIID(id, IID_IStream)) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ReadingStream::AddRef() { return ++references_; }

ULONG ReadingStream::Release() {
    // The new count is kept in a local because the member is gone once the object is deleted.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT ReadingStream::Read(void* data, ULONG size, ULONG* read) {
    if (read) *read = 0;
    if (!data) return STG_E_INVALIDPOINTER;
    if (progress_ && progress_->cancelled()) return E_ABORT;
    // A seek may leave the position past the end, where nothing is read.
    const ULONG count = at_ < size_ ? ULONG(std::min<uint64_t>(size, size_ - at_)) : 0;
    // Asking for zero bytes succeeds even at the end; S_FALSE tells a caller who wanted bytes that
    // none are left.
    if (count == 0) return size == 0 ? S_OK : S_FALSE;
    std::memcpy(data, data_ + at_, count);
    at_ += count;
    if (read) *read = count;
    if (progress_ && at_ > furthest_) {
        furthest_ = at_;
        // A report for every two hundredth of the share at most.
        const float reached = share_ * float(double(furthest_) / double(size_));
        // With a share of 0.5 the step is 0.0025: reading 1,000,000 bytes in blocks of 1024, the
        // fifth read reaches 0.00256 and is the first reported. The test for the end delivers a
        // last remainder smaller than a step.
        if (reached - reported_ >= share_ / 200 || furthest_ == size_) {
            progress_->add(reached - reported_);
            reported_ = reached;
        }
    }
    return count < size ? S_FALSE : S_OK;
}

HRESULT ReadingStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    uint64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = at_; break;
    case STREAM_SEEK_END: base = size_; break;
    default: return STG_E_INVALIDFUNCTION;
    }
    // Positions run from the start to the most a LARGE_INTEGER holds, past
    // the end too; a move out of them leaves the position as it was.
    constexpr uint64_t most = uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t to;
    if (move.QuadPart < 0) {
        // Adding one before negating keeps the lowest 64-bit value from overflowing: -5 becomes 4,
        // then 5.
        const uint64_t back = uint64_t(-(move.QuadPart + 1)) + 1;
        if (back > base) return STG_E_INVALIDFUNCTION;
        to = base - back;
    } else {
        // Compared by subtraction so the sum cannot wrap; base is tested first because most - base
        // would wrap too.
        if (base > most || uint64_t(move.QuadPart) > most - base) return STG_E_INVALIDFUNCTION;
        to = base + uint64_t(move.QuadPart);
    }
    at_ = to;
    if (position) position->QuadPart = at_;
    return S_OK;
}

HRESULT ReadingStream::Stat(STATSTG* stat, DWORD) {
    if (!stat) return STG_E_INVALIDPOINTER;
    // Clearing the structure leaves the name pointer null, so the caller has no name to free,
    // whatever the flag asks for.
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size_;
    stat->grfMode = STGM_READ;
    return S_OK;
}

HRESULT ReadingStream::Write(const void*, ULONG, ULONG* written) {
    if (written) *written = 0;
    return STG_E_ACCESSDENIED;
}
HRESULT ReadingStream::SetSize(ULARGE_INTEGER) { return STG_E_ACCESSDENIED; }
HRESULT ReadingStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }
HRESULT ReadingStream::Commit(DWORD) { return S_OK; }
HRESULT ReadingStream::Revert() { return S_OK; }
HRESULT ReadingStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
HRESULT ReadingStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }
HRESULT ReadingStream::Clone(IStream** copy) {
    if (copy) *copy = nullptr;
    return E_NOTIMPL;
}

} // namespace hsimageio
