#pragma once
// Sample conversions of the TIFF codec: IEEE half floats, SGI LogL and
// LogLuv (the 16-bit LogL, the 32-bit and the 24-bit LogLuv encodings of
// Greg Ward's paper, as libtiff stores them), whose XYZ colours convert to
// and from sRGB (Rec. 709 primaries, D65 white), as the other programs that
// write and read LogLuv files (OpenCV, pfstools) convert them.
// Predictors 2 (horizontal differences) and 3 (floating-point byte planes)
// over one row.

#include <cstddef>
#include <cstdint>

namespace hsimageio::codec {

float halfToFloat(uint16_t half);
// Round to nearest even; too large values become infinity.
uint16_t floatToHalf(float value);
// The 24-bit floats libtiff writes with the floating-point predictor: sign
// bit, 7 exponent bits (bias 63), 16 mantissa bits, in the low 24 bits.
float float24ToFloat(uint32_t value);
// Round to nearest even; too large values become infinity.
uint32_t floatToFloat24(float value);

// LogL16: sign bit and 15 bits of 256 * (log2 Y + 64).
float logL16ToY(uint16_t value);
uint16_t yToLogL16(float y);
// LogLuv32: LogL16, then 8 bits each of 410 u' and 410 v'.
void logLuv32ToRgb(uint32_t value, float rgb[3]);
uint32_t rgbToLogLuv32(const float rgb[3]);
// LogLuv24: 10 bits of 64 * (log2 Y + 12), then a 14-bit index of the
// u'v' cell inside the visible gamut.
void logLuv24ToRgb(uint32_t value, float rgb[3]);

// Undo (decode) or apply (encode) a predictor in place over one row of
// `pixels` pixels of `samples` interleaved samples each, at bytesPerSample.
// Predictor 2 works on host-order integers; predictor 3 turns host-order
// floats into big-endian byte planes and back.
void undoHorizontal(uint8_t* row, size_t pixels, unsigned samples, unsigned bytesPerSample);
void applyHorizontal(uint8_t* row, size_t pixels, unsigned samples, unsigned bytesPerSample);
void undoFloatingPoint(uint8_t* row, size_t pixels, unsigned samples, unsigned bytesPerSample);
void applyFloatingPoint(uint8_t* row, size_t pixels, unsigned samples, unsigned bytesPerSample);

} // namespace hsimageio::codec
