#pragma once
// Whether a file could plausibly hold the picture its header claims, for
// the codings that can expand without bound: Radiance's flat repeats (each
// repeat after another shifts its count by 8 more bits, so 20 bytes fill a
// line of 2^31 pixels) and BMP's run-length deltas and end-of-bitmap code
// (which leave any number of pixels to the background). Codings with a
// hard bound are held to that bound by their own readers instead (Deflate's
// 1032:1 for PNG, a JPEG block's bits, OpenEXR's and TIFF's chunks): a
// picture past it is impossible, and one below it may be a valid file, such
// as a large white PNG.
//
// A picture whose samples, as the reader delivers them, pass both figures
// below is refused from its header, before anything is allocated for it or
// decoded: what a writer makes of a real picture in these codings comes
// nowhere near a thousand bytes of samples a byte, while a hostile file of
// a few bytes could cost the reader and every program after it gigabytes.
// Smaller pictures cost little whatever their files hold. Every reader of
// such a coding asks here, so the programs refuse the same files with the
// same reason.

#include <cstdint>

namespace hsimageio::codec {

// Bytes of samples for each byte of the file...
constexpr uint64_t plausibleExpansion = 1000;
// ...past which, once the samples pass this, a picture is implausible.
constexpr uint64_t plausibleSampleBytes = uint64_t(256) << 20;

// Throws CodecError "area : W x H pixels are N MiB of samples, more than
// 1000 times the file's M bytes: ..." when the picture of width x height
// pixels, of sampleBytesPerPixel bytes each as delivered, is implausible
// for a file of fileBytes. A reader that knows where the file's data ends
// counts the bytes up to there, saying so in `counted` ("up to ..."), which
// follows the bytes in the text: padding after the data holds no picture.
void requirePlausibleSize(const char* area, int64_t width, int64_t height, uint64_t sampleBytesPerPixel,
                          uint64_t fileBytes, const char* counted = nullptr);

} // namespace hsimageio::codec
