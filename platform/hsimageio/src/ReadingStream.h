#pragma once
// A read-only COM stream over a file's bytes in memory, which the Imaging
// Component's decoders are given in place of its own memory stream: its
// decoders read the file a kilobyte at a time while they decode (JPEG and
// PNG inside CreateDecoderFromStream), so the stream is where a decode
// shows how far it got and where the caller can stop it. Each read reports
// the share of the file the decoder has taken so far (its furthest read,
// as a part `share` of the whole task) to the progress object, and once
// the progress is cancelled every read fails (E_ABORT), which ends the
// decode with a failure at the decoder's next read.
//
// Counted as COM objects are: made with one reference, deleted by the last
// Release. The bytes and the progress object are borrowed and must outlive
// every read; the stream is read by one thread at a time.

#include "WholeImageFile.h"

#include <windows.h>
#include <objidl.h>

#include <atomic>
#include <cstdint>

namespace hsimageio {

class ReadingStream : public IStream {
public:
    // progress may be null: nothing reported, never cancelled.
    ReadingStream(const uint8_t* data, uint64_t size, const ReadProgress* progress, float share);
    ReadingStream(const ReadingStream&) = delete;
    ReadingStream& operator=(const ReadingStream&) = delete;

    // --- IUnknown: IID_IUnknown, IID_ISequentialStream, IID_IStream --------
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // --- ISequentialStream and IStream: reading and seeking only -----------
    HRESULT STDMETHODCALLTYPE Read(void* data, ULONG size, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* written) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override;

private:
    ~ReadingStream() = default;

    const uint8_t* data_;
    const uint64_t size_;
    const ReadProgress* progress_;
    const float share_;
    std::atomic<ULONG> references_{1};
    uint64_t at_ = 0;
    uint64_t furthest_ = 0;  // the end of the furthest read
    float reported_ = 0.0f;  // of share_, so far
};

} // namespace hsimageio
