#pragma once
// Short-lived conversion buffers for one platform call: WideBuffer<N> turns a
// narrow text into UTF-16, NarrowBuffer<N> a UTF-16 text into narrow. Each
// holds an inline array of N characters and takes an exact-size heap array
// only when the converted text with its terminator does not fit; it frees
// that array itself. Only ever locals: build, pass Text, let it go.

#include "tyx/TextConversion.h"

#include <cstddef>

namespace tyx {

template <size_t N>
class WideBuffer {
public:
    // At most maximum characters (SIZE_MAX: the whole text). A null text, a
    // refused code page or no memory leaves Text null and Length 0.
    WideBuffer(const char* text, UINT codePage, size_t maximum) {
        this->text = multiByteToWide(text, codePage, inline_, N, &length, maximum);
        if (!this->text) length = 0;
    }
    ~WideBuffer() {
        if (text != inline_) delete[] text;
    }
    WideBuffer(const WideBuffer&) = delete;
    WideBuffer& operator=(const WideBuffer&) = delete;

    bool IsInline() const { return text == inline_; }

    wchar_t* text;
    size_t length = 0;  // units converted, terminator not counted

private:
    wchar_t inline_[N];
};

template <size_t N>
class NarrowBuffer {
public:
    // count units (-1: up to the terminator); count must not be 0.
    NarrowBuffer(const wchar_t* text, UINT codePage, int count)
        : text(wideToMultiByte(text, codePage, inline_, N, count)) {}
    ~NarrowBuffer() {
        if (text != inline_) delete[] text;
    }
    NarrowBuffer(const NarrowBuffer&) = delete;
    NarrowBuffer& operator=(const NarrowBuffer&) = delete;

    bool IsInline() const { return text == inline_; }

    char* text;

private:
    char inline_[N];
};

} // namespace tyx
