// Exports that only the core's tests call, to force failures that nothing
// outside the core can bring about on demand. The programs never call them.

#include <cstdint>

#include "helioscribe/image/ImageBufferServices.h"

// Non-zero: every write through the "hssdk::ImageBuffer" table fails, as a
// buffer that cannot take the pixels does; 0 restores the writes.
extern "C" __declspec(dllexport) void failImageBufferWrites(int32_t fail) {
    helioscribe::image::failTableWrites(fail != 0);
}
