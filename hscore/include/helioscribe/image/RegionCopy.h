#pragma once
// Moving pixels between image buffers with pixel-format conversion: copies
// of rectangles (piece by piece along the source's blocks, in parallel on
// the core's global worker pool when it is free), imports from caller
// memory, scaling of one rectangle into another, and conversion of a whole
// buffer between grey and RGB.
//
// The conversion parameters (display lookup, exposure, offset) are handed
// unchanged to every PixelConversion. Every operation answers false for an
// empty rectangle and for a piece that could not be locked; none throws,
// except InterruptException when the calling thread is interrupted while
// waiting for the pool. Threads: any; a source and destination that are the
// same buffer cannot be copied (each thread holds one lock per buffer).

#include "helioscribe/image/DisplayCurves.h"
#include "helioscribe/image/ImageBuffer.h"
#include "helioscribe/image/ImageProgress.h"
#include "helioscribe/image/RegionRunner.h"
#include "helioscribe/image/Resample.h"

#include <cstdint>

namespace helioscribe::image {

// Null rectangles mean the whole source, and for the destination the
// source rectangle's origin; the destination rectangle gives only the
// origin, the source rectangle the amount copied.
bool copyRegion(ImageBuffer& source, const ImageRect* sourceRect, ImageBuffer& destination,
                const ImageRect* destinationRect, const DisplayLookup* lookup, float exposure, float offset);
// Converts the caller's region (data, row skip, size and descriptor filled
// in) into the rectangle of the destination (null: all of it); a size
// mismatch converts nothing.
bool importRegion(const LockedRegion& source, ImageBuffer& destination, const ImageRect* rect,
                  const DisplayLookup* lookup, float exposure, float offset);
// Equal rectangles copy; otherwise the source rectangle is resampled into
// the destination rectangle ("triangle", blur 0.8). Null destination
// rectangle: the source rectangle.
bool scaleRegion(ImageBuffer& source, const ImageRect* sourceRect, ImageBuffer& destination,
                 const ImageRect* destinationRect);
// Photometric 0 and 1 are grey, 2 RGB. Grey from RGB is
// 0.59 G + 0.3 R + 0.11 B (truncated for integer samples); RGB from grey
// repeats the grey value; an alpha is carried over or set to 0. False for
// different sample depths and for channel counts the conversion cannot
// address.
bool convertPhotometric(ImageBuffer& source, int32_t sourcePhotometric, ImageBuffer& destination,
                        int32_t destinationPhotometric, ImageProgress* progress);
// The region function of convertPhotometric (slot 0 source, slot 1
// destination).
void convertChannelsRegion(RegionJob* job);

} // namespace helioscribe::image
