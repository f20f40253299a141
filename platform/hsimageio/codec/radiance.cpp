#include "radiance.h"

#include "plausible_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace hsimageio::codec::radiance {
namespace {

// Headers are a few lines; a longer one is not a picture file.
constexpr size_t headerLimit = 64 * 1024;
// Each side fits the 32-bit row and column numbers of the line tables.
constexpr int64_t sideLimit = std::numeric_limits<int32_t>::max();
// The run-length forms only code scan lines of this length.
constexpr int64_t minRunLength = 8;
constexpr int64_t maxRunLength = 0x7fff;
constexpr int minRun = 4;

CodecError fault(const std::string& text) { return CodecError("hdr : " + text); }

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A decimal side of the resolution line, 1 to sideLimit.
int64_t parseSide(const std::string& text) {
    if (text.empty() || text.size() > 10) throw fault("bad size '" + text + "' in the resolution line");
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw fault("bad size '" + text + "' in the resolution line");
        value = value * 10 + (c - '0');
    }
    if (value == 0 || value > sideLimit) throw fault("bad size '" + text + "' in the resolution line");
    return value;
}

// Where scan line `line`, pixel `at` lands in the picture (rows from the
// top), for the axes of the resolution line.
struct Axes {
    bool rowsAreScanLines = true; // first axis Y
    bool firstDescending = true;  // '-' on the first axis
    bool secondDescending = false;
    int64_t scanLines = 0;
    int64_t scanLength = 0;
};

Axes parseResolution(const std::string& line, Header& header) {
    // "s1 A n1 s2 B n2", single blanks, as written by every Radiance tool.
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size() && words.size() < 7) {
        const size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? line.size() : end + 1;
    }
    auto axis = [](const std::string& word, char& name, bool& descending) {
        if (word.size() != 2 || (word[0] != '+' && word[0] != '-') || (word[1] != 'X' && word[1] != 'Y'))
            return false;
        descending = word[0] == '-';
        name = word[1];
        return true;
    };
    Axes axes;
    char first = 0, second = 0;
    if (words.size() != 4 || !axis(words[0], first, axes.firstDescending) ||
        !axis(words[2], second, axes.secondDescending) || first == second)
        throw fault("bad resolution line '" + line.substr(0, 40) + "'");
    axes.scanLines = parseSide(words[1]);
    axes.scanLength = parseSide(words[3]);
    axes.rowsAreScanLines = first == 'Y';
    header.width = axes.rowsAreScanLines ? axes.scanLength : axes.scanLines;
    header.height = axes.rowsAreScanLines ? axes.scanLines : axes.scanLength;
    header.orientation = words[0] + " " + words[2];
    return axes;
}

Axes headerAndAxes(const uint8_t* data, size_t size, Header& header) {
    header = Header();
    const size_t limit = std::min(size, headerLimit);
    size_t at = 0;
    // The next line without its '\n'; throws at the end of the data.
    auto nextLine = [&]() {
        const void* end = std::memchr(data + at, '\n', limit - at);
        if (!end) {
            if (limit == headerLimit) throw fault("the header is too long");
            throw fault("the header is truncated");
        }
        const size_t stop = size_t(static_cast<const uint8_t*>(end) - data);
        std::string line(reinterpret_cast<const char*>(data + at), stop - at);
        at = stop + 1;
        return line;
    };
    if (size < 2 || data[0] != '#' || data[1] != '?') throw fault("not a Radiance picture");
    nextLine();
    // A header without FORMAT is RGBE by convention.
    for (;;) {
        const std::string line = nextLine();
        if (line.empty()) break;
        if (startsWith(line, "FORMAT=")) {
            const std::string format = line.substr(7);
            if (format == "32-bit_rle_rgbe")
                header.xyz = false;
            else if (format == "32-bit_rle_xyze")
                header.xyz = true;
            else
                throw fault("unsupported pixel format '" + format.substr(0, 40) + "'");
        } else if (startsWith(line, "EXPOSURE=")) {
            const char* text = line.c_str() + 9;
            char* end = nullptr;
            const double exposure = std::strtod(text, &end);
            while (end && (*end == ' ' || *end == '\t' || *end == '\r')) ++end;
            if (end == text || *end || !std::isfinite(exposure) || exposure <= 0)
                throw fault("bad exposure '" + line.substr(9, 40) + "'");
            header.exposure *= exposure;
        }
        // Other variables (SOFTWARE, PRIMARIES, COLORCORR, ...) and comments
        // carry nothing the samples need.
    }
    Axes axes = parseResolution(nextLine(), header);
    header.dataOffset = at;
    return axes;
}

// One scan line of `length` pixels from data[at..size): decoded into
// `pixels` (room for exactly the line), or, when Decode is false, only
// walked. The walk meets every fault the decoding would, so a file is
// refused before anything is allocated for its picture.
template <bool Decode>
void scanLine(const uint8_t* data, size_t size, size_t& at, int64_t length, uint8_t* pixels, int64_t line) {
    auto truncated = [&]() { return fault("scan line " + std::to_string(line) + " is truncated"); };
    if (size - at < 4) throw truncated();
    const uint8_t* first = data + at;
    const bool newForm = length >= minRunLength && length <= maxRunLength && first[0] == 2 && first[1] == 2 &&
                         (first[2] & 0x80) == 0;
    if (newForm) {
        if (((int64_t(first[2]) << 8) | first[3]) != length)
            throw fault("scan line " + std::to_string(line) + " has the wrong length");
        at += 4;
        for (int component = 0; component < 4; ++component) {
            int64_t x = 0;
            while (x < length) {
                if (at >= size) throw truncated();
                int code = data[at++];
                if (code > 128) {
                    code &= 127;
                    if (at >= size) throw truncated();
                    if (code > length - x) throw fault("a run overruns scan line " + std::to_string(line));
                    const uint8_t value = data[at++];
                    if constexpr (Decode)
                        for (int i = 0; i < code; ++i) pixels[(x + i) * 4 + component] = value;
                    x += code;
                } else {
                    if (code == 0 || code > length - x)
                        throw fault("bad run in scan line " + std::to_string(line));
                    if (size_t(code) > size - at) throw truncated();
                    if constexpr (Decode)
                        for (int i = 0; i < code; ++i) pixels[(x + i) * 4 + component] = data[at + size_t(i)];
                    at += size_t(code);
                    x += code;
                }
            }
        }
        return;
    }
    // Flat pixels, where 1,1,1,n repeats the previous pixel n << shift times
    // and consecutive repeats shift by 8 more bits: a few bytes can claim
    // billions of pixels, so a repeat is held to the room left in the line.
    int shift = 0;
    int64_t x = 0;
    while (x < length) {
        if (size - at < 4) throw truncated();
        const uint8_t* pixel = data + at;
        at += 4;
        if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1) {
            if (x == 0) throw fault("scan line " + std::to_string(line) + " starts with a repeat");
            if (shift > 24) throw fault("a run overruns scan line " + std::to_string(line));
            const int64_t count = int64_t(pixel[3]) << shift;
            if (count > length - x) throw fault("a run overruns scan line " + std::to_string(line));
            if constexpr (Decode) {
                uint32_t previous;
                std::memcpy(&previous, pixels + (x - 1) * 4, 4);
                for (int64_t i = 0; i < count; ++i) std::memcpy(pixels + (x + i) * 4, &previous, 4);
            }
            x += count;
            shift += 8;
        } else {
            if constexpr (Decode) std::memcpy(pixels + x * 4, pixel, 4);
            ++x;
            shift = 0;
        }
    }
}

} // namespace

Header readHeader(const uint8_t* data, size_t size) {
    Header header;
    headerAndAxes(data, size, header);
    return header;
}

Picture decode(const uint8_t* data, size_t size) {
    Picture picture;
    const Axes axes = headerAndAxes(data, size, picture.header);
    const int64_t width = picture.header.width, height = picture.header.height;
    // Rows are delivered as three floats a pixel.
    requirePlausibleSize("hdr", width, height, 3 * sizeof(float), size);
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels > std::numeric_limits<size_t>::max() / 4) throw fault("the picture is too large");
    // The whole data is walked first: a header that claims more than its
    // data codes, or more than the codes it holds could plausibly give,
    // fails before the picture is allocated, and the picture is allocated
    // once, at its size.
    size_t at = picture.header.dataOffset;
    for (int64_t line = 0; line < axes.scanLines; ++line)
        scanLine<false>(data, size, at, axes.scanLength, nullptr, line);
    // The walk ends where the last scan line's codes end: what follows
    // (padding, junk) codes no pixel, so the picture is held to the bytes
    // up to there.
    requirePlausibleSize("hdr", width, height, 3 * sizeof(float), size, at);
    picture.rgbe.resize(size_t(pixels) * 4);
    at = picture.header.dataOffset;
    const size_t lineBytes = size_t(axes.scanLength) * 4;
    if (axes.rowsAreScanLines && axes.firstDescending && !axes.secondDescending) {
        for (int64_t line = 0; line < axes.scanLines; ++line)
            scanLine<true>(data, size, at, axes.scanLength, picture.rgbe.data() + size_t(line) * lineBytes, line);
        return picture;
    }
    std::vector<uint8_t> scanned(lineBytes);
    for (int64_t line = 0; line < axes.scanLines; ++line) {
        scanLine<true>(data, size, at, axes.scanLength, scanned.data(), line);
        // Y grows upwards, so a descending Y axis walks rows from the top.
        const int64_t across = axes.firstDescending ? axes.scanLines - 1 - line : line;
        for (int64_t i = 0; i < axes.scanLength; ++i) {
            const int64_t along = axes.secondDescending ? axes.scanLength - 1 - i : i;
            const int64_t x = axes.rowsAreScanLines ? along : across;
            const int64_t row = height - 1 - (axes.rowsAreScanLines ? across : along);
            std::memcpy(picture.rgbe.data() + (row * width + x) * 4, scanned.data() + i * 4, 4);
        }
    }
    return picture;
}

namespace {

void rgbeToFloat(const uint8_t* rgbe, float* rgb) {
    if (rgbe[3] == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const float scale = std::ldexp(1.0f, int(rgbe[3]) - (128 + 8));
    for (int c = 0; c < 3; ++c) rgb[c] = (float(rgbe[c]) + 0.5f) * scale;
}

void floatToRgbe(const float* rgb, uint8_t* rgbe) {
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = rgb[c] > 0 ? rgb[c] : 0; // NaN and negatives: 0
    const float largest = std::max(v[0], std::max(v[1], v[2]));
    if (largest < 1e-32f) {
        std::memset(rgbe, 0, 4);
        return;
    }
    int exponent = 0;
    const float mantissa = std::frexp(largest, &exponent);
    if (!std::isfinite(largest) || exponent > 127) {
        // Past the largest RGBE value: the brightest channels saturate.
        for (int c = 0; c < 3; ++c)
            rgbe[c] = std::isfinite(largest) ? uint8_t(v[c] / largest * 255.0f) : std::isinf(v[c]) ? 255 : 0;
        rgbe[3] = 255;
        return;
    }
    const float scale = mantissa * 256.0f / largest;
    for (int c = 0; c < 3; ++c) rgbe[c] = uint8_t(std::min(255.0f, v[c] * scale));
    rgbe[3] = uint8_t(exponent + 128);
}

} // namespace

void toFloats(const Picture& picture, int64_t row, float* rgb) {
    const int64_t width = picture.header.width;
    const uint8_t* in = picture.rgbe.data() + size_t(row * width) * 4;
    for (int64_t x = 0; x < width; ++x) rgbeToFloat(in + x * 4, rgb + x * 3);
    if (!picture.header.xyz) return;
    // CIE XYZ to linear RGB of the Radiance standard primaries (those of
    // Rec. 709 with an equal-energy white point).
    for (int64_t x = 0; x < width; ++x) {
        float* p = rgb + x * 3;
        const float X = p[0], Y = p[1], Z = p[2];
        p[0] = 2.5650f * X - 1.1665f * Y - 0.3986f * Z;
        p[1] = -1.0221f * X + 1.9782f * Y + 0.0439f * Z;
        p[2] = 0.0747f * X - 0.2519f * Y + 1.1772f * Z;
    }
}

std::string encodeHeader(int64_t width, int64_t height, double exposure) {
    if (width <= 0 || height <= 0 || width > sideLimit || height > sideLimit)
        throw fault("bad picture size " + std::to_string(width) + " x " + std::to_string(height));
    std::string header = "#?RADIANCE\nSOFTWARE=Helioscribe\nFORMAT=32-bit_rle_rgbe\n";
    if (exposure != 1) {
        if (!std::isfinite(exposure) || exposure <= 0) throw fault("bad exposure " + std::to_string(exposure));
        char text[64];
        std::snprintf(text, sizeof text, "EXPOSURE=%.9g\n", exposure);
        header += text;
    }
    return header + "\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n";
}

void encodeRow(const float* rgb, int64_t width, std::vector<uint8_t>& out) {
    std::vector<uint8_t> pixels(size_t(width) * 4);
    for (int64_t x = 0; x < width; ++x) floatToRgbe(rgb + x * 3, pixels.data() + x * 4);
    if (width < minRunLength || width > maxRunLength) {
        out.insert(out.end(), pixels.begin(), pixels.end());
        return;
    }
    out.push_back(2);
    out.push_back(2);
    out.push_back(uint8_t(width >> 8));
    out.push_back(uint8_t(width & 0xff));
    for (int component = 0; component < 4; ++component) {
        auto value = [&](int64_t x) { return pixels[size_t(x) * 4 + component]; };
        int64_t x = 0;
        while (x < width) {
            // The next run of at least minRun equal values, if any.
            int64_t runStart = x, runLength = 0;
            while (runStart < width) {
                runLength = 1;
                while (runStart + runLength < width && runLength < 127 &&
                       value(runStart + runLength) == value(runStart))
                    ++runLength;
                if (runLength >= minRun) break;
                runStart += runLength;
            }
            if (runStart >= width) runLength = 0;
            // Literals up to the run, in pieces of at most 128.
            while (x < runStart) {
                const int64_t count = std::min<int64_t>(128, runStart - x);
                out.push_back(uint8_t(count));
                for (int64_t i = 0; i < count; ++i) out.push_back(value(x + i));
                x += count;
            }
            if (runLength >= minRun) {
                out.push_back(uint8_t(128 + runLength));
                out.push_back(value(runStart));
                x = runStart + runLength;
            }
        }
    }
}

} // namespace hsimageio::codec::radiance
