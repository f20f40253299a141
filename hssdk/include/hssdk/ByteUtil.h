#pragma once
// Byte access to 32-bit values, as colour values are built byte by byte
// (COLORREF 0x00BBGGRR: red in byte 0, green in byte 1, blue in byte 2).
// Pure; any thread.

#include <cstdint>

namespace hssdk {

// The value with byte `index` (bits 8 * index to 8 * index + 7) replaced by
// `byte`; the other bytes stay. An index outside 0 to 3 names no byte of
// the value, which is returned unchanged.
constexpr uint32_t replaceByte(uint32_t value, int32_t index, uint8_t byte) {
    if (index < 0 || index > 3) return value;
    const unsigned shift = 8u * unsigned(index);
    return (value & ~(uint32_t(0xFF) << shift)) | (uint32_t(byte) << shift);
}

} // namespace hssdk
