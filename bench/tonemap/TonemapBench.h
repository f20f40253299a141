#pragma once
// What the tone-mapping benchmarks share: RGB PFM files ("PF",
// little-endian scale; rows stored bottom-up in the file, top row first in
// memory), the plug-ins of the program folder and the pipeline's threads.

#include "../ImagePlugIns.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/App.h"
#include "hssdk/Properties.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tonemap_bench {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<float> samples;  // RGB, top row first
};

inline Image readPfm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    double scale = 0;
    Image image;
    in >> magic >> image.width >> image.height >> scale;
    in.get();
    if (!in || magic != "PF" || scale >= 0 || image.width <= 0 || image.height <= 0)
        throw std::runtime_error("not a little-endian RGB PFM: " + path);
    const size_t row = size_t(image.width) * 3;
    image.samples.resize(row * image.height);
    for (int32_t y = image.height - 1; y >= 0; --y)
        in.read(reinterpret_cast<char*>(&image.samples[row * y]), std::streamsize(row * sizeof(float)));
    if (!in) throw std::runtime_error("short PFM: " + path);
    return image;
}

inline void writePfm(const std::string& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    out << "PF\n" << image.width << ' ' << image.height << "\n-1.0\n";
    const size_t row = size_t(image.width) * 3;
    for (int32_t y = image.height - 1; y >= 0; --y)
        out.write(reinterpret_cast<const char*>(&image.samples[row * y]), std::streamsize(row * sizeof(float)));
}

// hsimageio and hscore beside the program, the operators in its plug-ins/
// folder.
inline void loadPlugIns(helioscribe::plugin::Registry& registry) {
    loadImagePlugIns(registry);
    const std::string folder = helioscribe::system::directory(helioscribe::system::moduleFileName());
    registry.loadPlugIns((folder + "/plug-ins/*.dll").c_str(), "1.0", nullptr, nullptr);
}

// The threads asked for, or "cpu.count" for 0 (the plug-ins loaded).
inline uint64_t pipelineThreads(uint64_t requested) {
    if (requested) return requested;
    return uint64_t(std::max(hssdk::App::getSystemProperties().getInt("cpu.count"), 1));
}

} // namespace tonemap_bench
