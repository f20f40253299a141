/*
 * Turns pixels of four inks plus extra samples into RGB plus the same extras, one sample fewer per
 * pixel. Both entry points pick a sample width for the shared convert template, which uses unInked
 * for plain pixels and divides by alpha for premultiplied ones.
 */
#include "codec/inks.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace hsimageio::codec {
namespace {

// (full - a)(full - b) / full, rounded, without a division: exact for 8
// and 16-bit levels.
template <typename T>
uint32_t unInked(uint32_t a, uint32_t b) {
    constexpr unsigned bits = 8 * sizeof(T);
    constexpr uint32_t full = std::numeric_limits<T>::max();
    // For 8 bits, a = 55 and b = 155 give 200 * 100 + 128 = 20128; adding 20128 >> 8 = 78 and
    // shifting again gives 78, as 20000 / 255 = 78.4. At 16 bits the largest sum still fits 32
    // bits.
    const uint32_t product = (full - a) * (full - b) + (uint32_t(1) << (bits - 1));
    return (product + (product >> bits)) >> bits;
}

template <typename T>
void convert(const uint8_t* in, unsigned samples, uint8_t* out, size_t pixels, bool associatedAlpha) {
    auto load = [](const uint8_t* p, unsigned i) {
        T value;
        std::memcpy(&value, p + i * sizeof(T), sizeof(T));
        return uint32_t(value);
    };
    auto store = [](uint8_t* p, unsigned i, uint32_t value) {
        const T sample = T(value);
        std::memcpy(p + i * sizeof(T), &sample, sizeof(T));
    };
    // Four samples leave no alpha to read, so the flag then has no effect.
    const bool premultiplied = associatedAlpha && samples > 4;
    for (size_t x = 0; x < pixels; ++x, in += samples * sizeof(T), out += (samples - 1) * sizeof(T)) {
        if (!premultiplied) {
            const uint32_t k = load(in, 3);
            for (unsigned c = 0; c < 3; ++c) store(out, c, unInked<T>(load(in, c), k));
        } else {
            // Inks past their alpha are taken at it.
            const uint32_t a = load(in, 4), k = std::min(load(in, 3), a);
            for (unsigned c = 0; c < 3; ++c) {
                // The clamps keep the unsigned subtractions from wrapping. a = 200, c = 50 and k =
                // 100 give (150 * 100 + 100) / 200 = 75.
                const uint64_t product = uint64_t(a - std::min(load(in, c), a)) * (a - k);
                store(out, c, a == 0 ? 0 : uint32_t((product + a / 2) / a));
            }
        }
        for (unsigned s = 4; s < samples; ++s) store(out, s - 1, load(in, s));
    }
}

} // namespace

void inksToRgb(const uint8_t* inks, unsigned samples, uint8_t* rgb, size_t pixels, bool associatedAlpha) {
    convert<uint8_t>(inks, samples, rgb, pixels, associatedAlpha);
}

void inksToRgb16(const uint8_t* inks, unsigned samples, uint8_t* rgb, size_t pixels, bool associatedAlpha) {
    convert<uint16_t>(inks, samples, rgb, pixels, associatedAlpha);
}

} // namespace hsimageio::codec
