#pragma once
// Pieces the codec tests share: sample rows with ramps and noise, and JPEG
// files made by hand (a frame header and its scans, the tables left out:
// the header checks read no table).

#include "codec/codec_error.h"
#include "codec/picture_header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Rows of width x channels samples: ramps with noise, so every predictor
// sees carries and every compression both runs and literals.
inline std::vector<uint8_t> pattern(uint32_t width, uint32_t height, unsigned channels, unsigned bytes, bool floats) {
    std::vector<uint8_t> out;
    uint32_t state = 99;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            float level = std::exp2(float((x * 5 + y * 11) % 40) / 4.0f - 5.0f);
            for (unsigned c = 0; c < channels; ++c) {
                state = state * 1103515245u + 12345u;
                const uint32_t value = (x + y) % 4 == 0 ? state >> 9 : x * 9 + y * 5 + c * 40;
                if (floats) {
                    // Positive colours LogLuv keeps to about 1 %.
                    const float v = level * (1.0f + 0.15f * float(c));
                    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
                } else if (bytes == 1) {
                    out.push_back(uint8_t(value));
                } else {
                    const uint16_t v = uint16_t(value * 263);
                    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 2);
                }
            }
        }
    return out;
}

// A scan of a hand-made JPEG: the ids of its components, its spectral
// start (0: DC coefficients or a sequential scan), its entropy-coded bytes,
// its spectral end (0 after a start of 0, 63 after another, unless given)
// and its successive approximation (Ah in the high half, Al in the low).
struct JpegScan {
    std::string components;
    int spectralStart;
    std::string data;
    int spectralEnd = -1;
    uint8_t approximation = 0;
};

// A JPEG that holds a frame header of the marker, size, components and
// sampling (one byte per component, horizontal factor in the high half;
// component ids from 1) and then the scans.
inline std::string jpegOf(int width, int height, const std::string& sampling, const std::vector<JpegScan>& scans,
                          uint8_t marker = 0xc0) {
    std::string file = {char(0xff), char(0xd8), char(0xff), char(marker), 0, char(8 + 3 * sampling.size()), 8,
                        char(height >> 8), char(height), char(width >> 8), char(width), char(sampling.size())};
    for (size_t c = 0; c < sampling.size(); ++c) file += {char(c + 1), sampling[c], 0};
    for (const JpegScan& scan : scans) {
        file += {char(0xff), char(0xda), 0, char(6 + 2 * scan.components.size()), char(scan.components.size())};
        for (char id : scan.components) file += {id, 0};
        const int end = scan.spectralEnd >= 0 ? scan.spectralEnd : scan.spectralStart ? 63 : 0;
        file += {char(scan.spectralStart), char(end), char(scan.approximation)};
        file += scan.data;
    }
    return file + std::string("\xff\xd9", 2);
}

// A hand-made JPEG header and what its check must say: the start of its
// refusal, or null when it reads.
struct JpegHeaderCase {
    const char* name;
    std::string bytes;
    const char* refusal;
};

template <size_t N>
void expectJpegHeaders(const JpegHeaderCase (&cases)[N]) {
    for (const JpegHeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            hsimageio::codec::readJpegHeader(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
            EXPECT_EQ(c.refusal, nullptr) << "read";
        } catch (const hsimageio::codec::CodecError& error) {
            EXPECT_NE(c.refusal, nullptr) << error.what();
            if (c.refusal) {
                EXPECT_EQ(std::string(error.what()).rfind(c.refusal, 0), 0u) << error.what();
            }
        }
    }
}

// The file of jpegOf with every component of its frame named `id`.
inline std::string oneId(std::string file, char id) {
    for (size_t c = 0; c < size_t(uint8_t(file[11])); ++c) file[12 + 3 * c] = id;
    return file;
}

// A JPEG of one sequential scan of every component holding `data` bytes.
inline std::string jpegOf(int width, int height, const std::string& sampling, size_t data) {
    std::string components;
    for (size_t c = 0; c < sampling.size(); ++c) components += char(c + 1);
    return jpegOf(width, height, sampling, {{components, 0, std::string(data, '\0')}});
}

} // namespace
