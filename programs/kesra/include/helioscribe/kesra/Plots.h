#pragma once
// kesra's diagnostic pictures: the three channel curves it applies, or the
// histograms of the samples it wrote, drawn into a 256 x 256 8-bit RGB
// TIFF or JPEG. Red, green and blue in that order, a later curve over an
// earlier one, on black with a dotted grey grid every 32 pixels.
//
// Threads: the program's main thread.

#include "hssdk/Curve.h"
#include "hssdk/ImageFormatRegistry.h"

#include <array>
#include <cstdint>
#include <string>

namespace helioscribe::kesra {

// One byte per pixel, row 0 at the top: 0 nothing, 253 red, 254 green,
// 255 blue. Curve k evaluated at x / 255 gives the row; in histogram mode
// the column is filled from there down.
std::array<uint8_t, 256 * 256> drawPlot(const hssdk::Curve* const curves[3], bool histogram);

// Draws and writes the plot. An image I/O failure is written to standard
// error as "\nwarning curve plot: %s\n" and the caller goes on.
void plotCurves(const hssdk::ImageFormatRegistry& formats, const std::string& path,
                const hssdk::Curve* const curves[3], bool histogram);

} // namespace helioscribe::kesra
