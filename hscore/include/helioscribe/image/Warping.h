#pragma once
// Geometric warping: the 2-D affine transform, rotation by any angle and
// mirroring. worldTransform2D fills every destination pixel by mapping it
// through the inverse of the matrix into the source, nearest neighbour or
// with a resampling filter; what falls outside the source gets the fill
// colour. The destination is cut into tiles of at most 128 x 128 pixels,
// run on a private pool of workers that the call starts and stops.
//
// Frame: y up, origin at the centre of the bottom-left pixel; buffer row y
// of an image of height H is frame row H - 1 - y. A positive rotation angle
// turns the picture clockwise as displayed. Multiples of 90 degrees and the
// flips move pixels exactly.
//
// Source and destination must share channel count, bits per sample and
// sample format (callers check). Refusals throw ImageResampleException
// before any thread starts; InterruptException passes when the calling
// thread is interrupted while waiting for the workers.

#include "helioscribe/image/ImageBuffer.h"
#include "helioscribe/image/ImageProgress.h"
#include "helioscribe/image/Resample.h"

#include <cstdint>

namespace helioscribe::image {

// x' = m[0] x + m[1] y + m[4], y' = m[2] x + m[3] y + m[5].
struct TransformMatrix {
    float m[6];
};

// The treatment of the corners a rotation leaves uncovered.
enum RotateOverflow : int32_t {
    autocrop = 0,              // scale the rotated picture to cover the destination
    backgroundColor = 1,       // fill with the given colour (also any unknown value)
    backgroundFromCorner = 2,  // fill with the colour of the source's top-left pixel
};

// "inverse matrix : division by zero" for a singular matrix.
TransformMatrix invertTransform(const TransformMatrix& matrix);

// Maps source frame coordinates to destination frame coordinates through
// `matrix`; fill is four samples in the buffers' scale (null: zeros).
// Worker counts below 1 use one worker. False when a destination tile could
// not be locked (that tile is left as it was); a cancelled call answers
// true with the tiles not yet started left as they were.
bool worldTransform2D(ImageBuffer& source, ImageBuffer& destination, const TransformMatrix& matrix,
                      const resample::Filter* filter, const float* fill, int32_t workers, ImageProgress* progress);

// Turns the picture about its centre and centres it in the destination.
// Exact multiples of 90 degrees drop the filter unless autocrop scales.
// fill: bytes from the lowest are channels 0 to 3, in 8-bit levels.
bool rotateImage(ImageBuffer& source, ImageBuffer& destination, double degrees, const resample::Filter* filter,
                 int32_t overflow, uint32_t fill, int32_t workers, ImageProgress* progress);
// The same with a filter name; a null or unknown name means nearest
// neighbour.
bool rotateImage(ImageBuffer& source, ImageBuffer& destination, double degrees, const char* filter, int32_t overflow,
                 uint32_t fill, int32_t workers, ImageProgress* progress);

// Left-right and top-bottom mirror images, exact, without filter.
bool flipHorizontal(ImageBuffer& source, ImageBuffer& destination, int32_t workers, ImageProgress* progress);
bool flipVertical(ImageBuffer& source, ImageBuffer& destination, int32_t workers, ImageProgress* progress);

} // namespace helioscribe::image
