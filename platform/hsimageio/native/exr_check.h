#pragma once
// What the two OpenEXR cross-check tools share: raw files of floats, the
// list of a corpus, the deterministic samples and the sample-by-sample
// comparison tallied by compression. exr_tool runs our codec, exr_reference
// OpenEXR's C++ library; neither links the other's code.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace exrcheck {

inline std::vector<float> loadFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("can't read " + path);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

inline void saveFloats(const std::string& path, const std::vector<float>& values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
    if (!out) throw std::runtime_error("can't write " + path);
}

// One file of a corpus: its name (NAME.exr beside NAME.raw, the expected
// samples) and what the comparison needs to know of it.
struct Entry {
    std::string name;
    std::string compression; // "NONE" .. "DWAB"
    int width = 0, height = 0, channels = 0;
    bool half = false; // our writer's files: stored as halves
};

inline void saveList(const std::string& path, const std::vector<Entry>& entries) {
    std::ofstream out(path);
    for (const Entry& e : entries)
        out << e.name << ' ' << e.compression << ' ' << e.width << ' ' << e.height << ' ' << e.channels << ' '
            << (e.half ? "half" : "float") << '\n';
    if (!out) throw std::runtime_error("can't write " + path);
}

inline std::vector<Entry> loadList(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("can't read " + path);
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry e;
        std::string type;
        if (fields >> e.name >> e.compression >> e.width >> e.height >> e.channels >> type) {
            e.half = type == "half";
            entries.push_back(e);
        }
    }
    return entries;
}

// A deterministic stream of numbers, the same on every machine.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
};

inline float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    uint32_t bits = sign;
    if (exponent == 0x1f) {
        bits |= 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        bits |= ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {
        float value = std::ldexp(float(mantissa), -24);
        return sign ? -value : value;
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Samples of a picture that every sample type holds exactly where it is
// half (smooth ramps, steps and noise, both signs, a few of the smallest
// halves), so that a lossless coding must give every one of them back.
inline std::vector<float> halfSamples(int width, int height, int channels, uint32_t seed) {
    Noise noise(seed);
    std::vector<float> samples;
    samples.reserve(size_t(width) * size_t(height) * size_t(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint32_t r = noise.next();
                uint16_t h;
                if ((x + y) % 7 == 3) {
                    h = uint16_t((r >> 8) & 0x7bff); // any finite half
                    if (r & 1) h |= 0x8000;
                } else if ((x * 3 + y) % 11 == 5) {
                    h = uint16_t((r >> 12) & 0x3ff); // the smallest halves
                } else {
                    h = uint16_t(0x3400 + x * 9 + y * 23 + c * 300); // 0.25 upwards, smoothly
                }
                samples.push_back(halfToFloat(h));
            }
    return samples;
}

// The nearest half of a float, ties to even; too large gives infinity.
inline uint16_t floatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x7f800000u) return uint16_t(sign | 0x7c00 | (magnitude > 0x7f800000u ? 0x200 : 0));
    if (magnitude > 0x477fefffu) return uint16_t(sign | 0x7c00);
    if (magnitude >= 0x38800000u) {
        magnitude -= 0x38000000u;
        return uint16_t(sign | ((magnitude + 0xfffu + ((magnitude >> 13) & 1)) >> 13));
    }
    if (magnitude < 0x33000001u) return sign;
    const uint32_t shift = 0x7e - (magnitude >> 23), mantissa = 0x800000u | (magnitude & 0x7fffffu);
    const uint32_t rest = mantissa << (32 - shift);
    uint16_t half = uint16_t(sign | (mantissa >> shift));
    if (rest > 0x80000000u || (rest == 0x80000000u && (half & 1))) ++half;
    return half;
}

// Halves in their order on the number line (negative ones below zero).
inline int halfRank(uint16_t h) { return h & 0x8000 ? -int(h & 0x7fff) : int(h); }

// DWA codes its lossy channels as nonlinear halves, which the decoder
// makes linear again through a table (x^2.2 up to 1, a logarithmic curve
// above, the C++ library's formula). For each linear half: the ranks of
// the coded halves that give it.
inline const std::multimap<uint16_t, int>& dwaCodedOf() {
    static const std::multimap<uint16_t, int> coded = [] {
        std::multimap<uint16_t, int> map;
        const float logBase = float(std::pow(2.7182818, 2.2));
        for (uint32_t i = 0; i < 65536; ++i) {
            if ((i & 0x7c00) == 0x7c00) continue;
            const float h = halfToFloat(uint16_t(i)), sign = h < 0 ? -1.0f : 1.0f;
            const float r = std::fabs(h) <= 1.0f ? sign * std::pow(std::fabs(h), 2.2f)
                                                 : sign * std::pow(logBase, std::fabs(h) - 1.0f);
            map.emplace(floatToHalf(r), halfRank(uint16_t(i)));
        }
        return map;
    }();
    return coded;
}

// Whether two samples of a DWA lossy channel come from neighbouring coded
// halves: the inverse DCT rounded one of them to the next half, which the
// way back to linear spreads to a few halves apart.
inline bool dwaNeighbours(float a, float b) {
    const uint16_t ha = floatToHalf(a), hb = floatToHalf(b);
    if (halfToFloat(ha) != a || halfToFloat(hb) != b) return false;
    const auto& coded = dwaCodedOf();
    const auto [aFirst, aEnd] = coded.equal_range(ha);
    const auto [bFirst, bEnd] = coded.equal_range(hb);
    for (auto i = aFirst; i != aEnd; ++i)
        for (auto j = bFirst; j != bEnd; ++j)
            if (std::abs(i->second - j->second) <= 1) return true;
    return false;
}

// Samples compared, by compression: how many differ in their bits, and how
// many differ by more than the check allows (nothing, except for DWA one
// coded half-ulp).
struct Tally {
    uint64_t samples = 0, differ = 0, beyond = 0, files = 0, failedFiles = 0;
};

// Tallies a's samples that differ from b's; returns whether all are within
// what is allowed. NaN equals NaN of the same bits.
inline bool compare(const std::vector<float>& a, const std::vector<float>& b, bool dwa, Tally& tally) {
    ++tally.files;
    tally.samples += b.size();
    if (a.size() != b.size()) {
        tally.differ += b.size();
        tally.beyond += b.size();
        return false;
    }
    const uint64_t before = tally.beyond;
    for (size_t i = 0; i < a.size(); ++i) {
        uint32_t p, q;
        std::memcpy(&p, &a[i], 4);
        std::memcpy(&q, &b[i], 4);
        if (p == q) continue;
        ++tally.differ;
        if (!dwa || !dwaNeighbours(a[i], b[i])) ++tally.beyond;
    }
    return tally.beyond == before;
}

// A file that could not be decoded: every sample counts as different.
inline void refused(size_t samples, Tally& tally) {
    ++tally.files;
    ++tally.failedFiles;
    tally.samples += samples;
    tally.differ += samples;
    tally.beyond += samples;
}

inline void printTallies(const char* title, const std::map<std::string, Tally>& tallies) {
    std::printf("%s\n%-11s %6s %10s %10s %10s %8s\n", title, "coding", "files", "samples", "differ", "beyond",
                "refused");
    for (const auto& [name, t] : tallies)
        std::printf("%-11s %6llu %10llu %10llu %10llu %8llu\n", name.c_str(), (unsigned long long)t.files,
                    (unsigned long long)t.samples, (unsigned long long)t.differ, (unsigned long long)t.beyond,
                    (unsigned long long)t.failedFiles);
}

} // namespace exrcheck
