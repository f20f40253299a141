#pragma once
// Deflate through zlib streams kept from call to call and reset, not made,
// cleared and freed at every call as compress2 does (about 270 KB of state
// a stream): for many small pieces, the OpenEXR writer's chunks and the
// TIFF writer's trials. Any thread.

#include <zlib.h>

#ifdef __cplusplus
extern "C" {
#endif

// The bytes compress2 makes at the level, and its answers.
int exr_kept_compress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level);

// The same at the level and strategy of deflateInit2 (a zlib stream, 32 KB
// window, memory level 8).
int helio_kept_deflate(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level,
                       int strategy);

#ifdef __cplusplus
}
#endif
