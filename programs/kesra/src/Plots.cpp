/*
 * Draws three curves over [0, 1] into a 256 by 256 picture and writes it as an RGB image file.
 * drawPlot marks cells with the codes 253, 254 and 255 for the first, second and third curve, and
 * plotCurves turns these into red, green and blue and the unmarked cells into a dotted grid on
 * black. A later curve covers an earlier one, so three equal curves show as blue. An
 * ImageIoException ends as a warning on standard error, so a failed plot does not stop the caller.
 */
#include "helioscribe/kesra/Plots.h"

#include "helioscribe/kesra/HdrIo.h"
#include "hssdk/Exceptions.h"

#include <cstdio>
#include <memory>

namespace helioscribe::kesra {

std::array<uint8_t, 256 * 256> drawPlot(const hssdk::Curve* const curves[3], bool histogram) {
    std::array<uint8_t, 256 * 256> canvas{};
    double t = 0.0;
    // The step is 1/255, which brings the last column to t = 1 within rounding.
    for (int x = 0; x < 256; ++x, t += 0.00392156862745098) {
        for (int k = 0; k < 3; ++k) {
            // A value of 0.5 gives 128 and so row 127, since row 0 is the top.
            const double position = curves[k]->evaluate(t) * 255.0 + 0.5;
            if (!(position > -1.0 && position < 256.0)) continue;  // truncated towards 0, NaN never drawn
            const int32_t y = int32_t(position);
            const uint8_t code = uint8_t(253 + k);
            canvas[size_t(255 - y) * 256 + x] = code;
            // Fills the column from below the mark down to the bottom row; at y = 0 the loop has
            // nothing to do.
            if (histogram)
                for (int row = 256 - y; row <= 255; ++row) canvas[size_t(row) * 256 + x] = code;
        }
    }
    return canvas;
}

void plotCurves(const hssdk::ImageFormatRegistry& formats, const std::string& path,
                const hssdk::Curve* const curves[3], bool histogram) {
    static const uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    try {
        const auto canvas = std::make_unique<std::array<uint8_t, 256 * 256>>(drawPlot(curves, histogram));
        hssdk::ImageDirectory directory;
        directory.addEntry(256, hssdk::entryShort, 1, 256);
        directory.addEntry(257, hssdk::entryShort, 1, 256);
        directory.addEntry(258, hssdk::entryShort, 3, 8, 8, 8);
        directory.addEntry(339, hssdk::entryShort, 3, 1, 1, 1);
        directory.addEntry(277, hssdk::entryShort, 1, 3);
        directory.addEntry(282, hssdk::entryRational, 1, 300.0);
        directory.addEntry(283, hssdk::entryRational, 1, 300.0);
        directory.addEntry(274, hssdk::entryShort, 1, 1);
        directory.addEntry(296, hssdk::entryShort, 1, 2);
        directory.addEntry(262, hssdk::entryShort, 1, 2);
        directory.addEntry(259, hssdk::entryShort, 1, 32946);
        directory.addEntry(65537, hssdk::entryShort, 1, 100);
        writeLdrImageFile(formats, path, directory, hssdk::ImageDirectory(nullptr), 256,
                          [&](int32_t r, ScanLineRow& row) {
                              for (int i = 0; i < 256; ++i, row.nextPixel()) {
                                  // Column 32 is dotted on even rows and row 32 on even columns;
                                  // row 0 and column 0 carry no grid line of their own.
                                  const bool grid = (i % 32 == 0 && i > 0 && r % 2 == 0) ||
                                                    (r % 32 == 0 && r > 0 && i % 2 == 0);
                                  const uint8_t grey = grid ? 100 : 0;
                                  const uint8_t code = (*canvas)[size_t(r) * 256 + i];
                                  for (int k = 0; k < 3; ++k)
                                      row.setSample(code >= 253 ? colours[code - 253][k] : grey, k);
                              }
                          });
    } catch (const hssdk::ImageIoException& failure) {
        std::fprintf(stderr, "\nwarning curve plot: %s\n", failure.what());
    }
}

} // namespace helioscribe::kesra
