// Runs each tone-mapping operator plug-in on one radiance map, as the
// tone-mapping dialog does (prepare, then one pipeline run over the whole
// image), and a plain scale loop next to the exposure operator:
//
//   tonemap_bench IN.pfm OUT_DIR [THREADS]
//
// IN is an RGB PFM ("PF"); each result goes to OUT_DIR/<operator>.pfm.
// Parameters match the counterparts' defaults: bilateral contrast 5
// (log10 5 decades of base) and saturation 1; adaptive logarithmic bias 0.85,
// exposure 0; exposure 0 EV. Prints one line per operator:
// "<operator> prepare S  map S  total S". Needs hscore.dll and hsimageio.dll
// beside it and the operators in its plug-ins/ folder.

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/ActionQueue.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ServiceBinding.h"
#include "hssdk/Tonemap.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<float> samples;  // RGB, top row first
};

// PFM rows are stored bottom-up; little-endian scale only.
Image readPfm(const std::string& path) {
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

void writePfm(const std::string& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    out << "PF\n" << image.width << ' ' << image.height << "\n-1.0\n";
    const size_t row = size_t(image.width) * 3;
    for (int32_t y = image.height - 1; y >= 0; --y)
        out.write(reinterpret_cast<const char*>(&image.samples[row * y]), std::streamsize(row * sizeof(float)));
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct RunContext {
    const hssdk::TonemapClass* table;
    hssdk::Tonemap* tonemap;
};

void mapRegion(hssdk::RegionJob* job) {
    auto* context = static_cast<RunContext*>(job->context);
    context->table->processRegion(context->tonemap, job);
}

void runOperator(const char* className, const char* label, const std::map<std::string, double>& values,
                 const Image& image, const std::string& outDir, uint64_t threads) {
    const std::string factoryKey = std::string(hssdk::tonemapFactoryKeyPrefix) + className;
    auto* factoryClass = static_cast<const hssdk::TonemapFactoryClass*>(hssdk::namingServices->lookup(factoryKey.c_str()));
    auto* factory = static_cast<hssdk::TonemapFactory*>(hssdk::namingServices->lookupObject(factoryKey.c_str()));
    auto* table = static_cast<const hssdk::TonemapClass*>(
        hssdk::namingServices->lookup((std::string(hssdk::tonemapKeyPrefix) + className).c_str()));
    if (!factoryClass || !factory || !table) throw std::runtime_error(std::string(className) + " is not loaded");
    hssdk::Tonemap* tonemap = factoryClass->create(factory);
    for (hssdk::TonemapParameter* p = table->getParameters(tonemap)->first; p; p = p->next) {
        auto value = values.find(p->name);
        if (value != values.end()) p->value = value->second;
    }

    hssdk::ImageBuffer source(image.width, image.height, 3, 32, 3, 2, "", nullptr, 0);
    hssdk::ImageBuffer destination(image.width, image.height, 3, 32, 3, 2, "", nullptr, 0);
    hssdk::imageBufferServices->write(source.handle, 0, 0, image.width, image.height, image.samples.data(), 0);
    hssdk::ActionPipeline pipeline(threads);
    RunContext context{table, tonemap};

    const auto start = std::chrono::steady_clock::now();
    void* handles[] = {source.handle};
    table->prepare(tonemap, handles, 1);
    const double prepare = seconds(start);
    const auto mapStart = std::chrono::steady_clock::now();
    table->process(tonemap, pipeline.handle, 0, source.handle, destination.handle, &context, label, mapRegion);
    pipeline.start();
    pipeline.wait();
    const double map = seconds(mapStart);
    std::printf("%s prepare %.3f  map %.3f  total %.3f\n", label, prepare, map, prepare + map);

    Image out = image;
    hssdk::imageBufferServices->read(destination.handle, 0, 0, image.width, image.height, out.samples.data(), 0);
    writePfm(outDir + "/" + label + ".pfm", out);
    pipeline.clear();
    table->destroy(tonemap);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tonemap_bench IN.pfm OUT_DIR [THREADS]\n");
        return 2;
    }
    try {
        const Image image = readPfm(argv[1]);
        const std::string outDir = argv[2];
        const uint64_t threads = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
        helioscribe::plugin::Registry registry;
        helioscribe::plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        helioscribe::plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
        const std::string folder = helioscribe::system::directory(helioscribe::system::moduleFileName());
        registry.loadPlugIns((folder + "/plug-ins/*.dll").c_str(), "1.0", nullptr, nullptr);
        std::printf("image %d x %d, %llu threads\n", image.width, image.height, (unsigned long long)threads);

        runOperator("hssdk::Bilateral", "bilateral", {{"contrast", (5.0 - 10.0) / 290.0}, {"saturation", 1.0}},
                    image, outDir, threads);
        runOperator("hssdk::Logmap", "logmap", {{"exposure", 0.0}, {"bias", (0.85 - 0.6) / 0.3911}}, image, outDir,
                    threads);
        runOperator("hssdk::ExpTmo", "exposure", {{"exposure", 0.0}}, image, outDir, threads);

        // The plain scale the exposure operator is measured against.
        Image scaled = image;
        const auto start = std::chrono::steady_clock::now();
        const float factor = std::pow(2.0f, -2.64f);
        for (float& value : scaled.samples) value *= factor;
        std::printf("plain-scale total %.3f (checksum %.3g)\n", seconds(start), double(scaled.samples[scaled.samples.size() / 2]));
        registry.unloadAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tonemap_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
