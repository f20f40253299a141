// Runs each tone-mapping operator plug-in on one radiance map, as the
// tone-mapping dialog does (prepare, then one pipeline run over the whole
// image), and a plain scale loop next to the exposure operator:
//
//   tonemap_bench IN.pfm OUT_DIR [THREADS [ROUNDS [SET]]]
//
// IN is an RGB PFM ("PF"); each result goes to OUT_DIR/<operator>.pfm.
// THREADS: the pipeline's workers, "cpu.count" when 0 or missing, as the
// tone-mapping dialog passes. ROUNDS (default 3): each operator is created,
// prepared, run and destroyed that many times on the same source and
// destination buffers, as the dialog keeps its buffers between runs; the
// first round also pays for new memory. SET "peer" (default): parameters
// matching the counterparts' defaults: bilateral contrast 5 (log10 5
// decades of base) and saturation 1; adaptive logarithmic bias 0.85,
// exposure 0; exposure 0 EV. SET "default": every operator's own defaults;
// SET "contrastN": the defaults with the bilateral's target contrast N.
// Prints one line per operator and round:
// "<operator> round R prepare S  map S  total S". Needs hscore.dll and
// hsimageio.dll beside it and the operators in its plug-ins/ folder.

#include "TonemapBench.h"

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/ActionQueue.h"
#include "hssdk/App.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/Properties.h"
#include "hssdk/ServiceBinding.h"
#include "hssdk/Tonemap.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tonemap_bench::Image;
using tonemap_bench::readPfm;
using tonemap_bench::writePfm;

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

// Source and destination of every run, made once.
struct Buffers {
    explicit Buffers(const Image& image)
        : source(image.width, image.height, 3, 32, 3, 2, "", nullptr, 0),
          destination(image.width, image.height, 3, 32, 3, 2, "", nullptr, 0) {
        if (!source.handle || !destination.handle) throw std::runtime_error("no memory for the image buffers");
        hssdk::imageBufferServices->write(source.handle, 0, 0, image.width, image.height, image.samples.data(), 0);
    }
    hssdk::ImageBuffer source;
    hssdk::ImageBuffer destination;
};

void runOperator(const char* className, const char* label, const std::map<std::string, double>& values,
                 const Image& image, Buffers& buffers, const std::string& outDir, uint64_t threads, int rounds) {
    const std::string factoryKey = std::string(hssdk::tonemapFactoryKeyPrefix) + className;
    auto* factoryClass = static_cast<const hssdk::TonemapFactoryClass*>(hssdk::namingServices->lookup(factoryKey.c_str()));
    auto* factory = static_cast<hssdk::TonemapFactory*>(hssdk::namingServices->lookupObject(factoryKey.c_str()));
    auto* table = static_cast<const hssdk::TonemapClass*>(
        hssdk::namingServices->lookup((std::string(hssdk::tonemapKeyPrefix) + className).c_str()));
    if (!factoryClass || !factory || !table) throw std::runtime_error(std::string(className) + " is not loaded");

    hssdk::ActionPipeline pipeline(threads);
    for (int round = 1; round <= rounds; ++round) {
        hssdk::Tonemap* tonemap = factoryClass->create(factory);
        for (hssdk::TonemapParameter* p = table->getParameters(tonemap)->first; p; p = p->next) {
            auto value = values.find(p->name);
            if (value != values.end()) p->value = value->second;
        }
        RunContext context{table, tonemap};
        const auto start = std::chrono::steady_clock::now();
        void* handles[] = {buffers.source.handle};
        const bool prepared = table->prepare(tonemap, handles, 1) != 0;
        const double prepare = seconds(start);
        const auto mapStart = std::chrono::steady_clock::now();
        table->process(tonemap, pipeline.handle, 0, buffers.source.handle, buffers.destination.handle, &context, label,
                       mapRegion);
        pipeline.start();
        pipeline.wait();
        const double map = seconds(mapStart);
        pipeline.clear();
        table->destroy(tonemap);
        if (!prepared) throw std::runtime_error(std::string(className) + " could not prepare");
        std::printf("%s round %d prepare %.3f  map %.3f  total %.3f\n", label, round, prepare, map, prepare + map);
        std::fflush(stdout);
    }

    Image out = image;
    hssdk::imageBufferServices->read(buffers.destination.handle, 0, 0, image.width, image.height, out.samples.data(),
                                     0);
    writePfm(outDir + "/" + label + ".pfm", out);
}

// The parameters of a set (see the file comment).
std::map<std::string, std::map<std::string, double>> parameterSet(const std::string& set) {
    if (set == "peer")
        return {{"bilateral", {{"contrast", (5.0 - 10.0) / 290.0}, {"saturation", 1.0}}},
                {"logmap", {{"exposure", 0.0}, {"bias", (0.85 - 0.6) / 0.3911}}},
                {"exposure", {{"exposure", 0.0}}}};
    if (set == "default") return {{"bilateral", {}}, {"logmap", {}}, {"exposure", {}}};
    if (set.rfind("contrast", 0) == 0) {
        char* end = nullptr;
        const double contrast = std::strtod(set.c_str() + 8, &end);
        if (end != set.c_str() + 8 && *end == 0 && contrast > 0.0)
            return {{"bilateral", {{"contrast", (contrast - 10.0) / 290.0}}}, {"logmap", {}}, {"exposure", {}}};
    }
    throw std::runtime_error("unknown parameter set: " + set);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tonemap_bench IN.pfm OUT_DIR [THREADS [ROUNDS [SET]]]\n");
        return 2;
    }
    try {
        const Image image = readPfm(argv[1]);
        const std::string outDir = argv[2];
        uint64_t threads = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
        const int rounds = argc > 4 ? std::max(std::atoi(argv[4]), 1) : 3;
        const auto values = parameterSet(argc > 5 ? argv[5] : "peer");
        helioscribe::plugin::Registry registry;
        tonemap_bench::loadPlugIns(registry);
        threads = tonemap_bench::pipelineThreads(threads);
        std::printf("image %d x %d, %llu threads, %d rounds\n", image.width, image.height,
                    (unsigned long long)threads, rounds);
        {
            Buffers buffers(image);
            runOperator("hssdk::Bilateral", "bilateral", values.at("bilateral"), image, buffers, outDir, threads,
                        rounds);
            runOperator("hssdk::Logmap", "logmap", values.at("logmap"), image, buffers, outDir, threads, rounds);
            runOperator("hssdk::ExpTmo", "exposure", values.at("exposure"), image, buffers, outDir, threads, rounds);
        }

        // The plain scale the exposure operator is measured against, into an
        // array of its own that the first round writes for the first time.
        const size_t count = image.samples.size();
        std::unique_ptr<float[]> scaled(new float[count]);
        const float factor = std::pow(2.0f, -2.64f);
        for (int round = 1; round <= rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (size_t i = 0; i < count; ++i) scaled[i] = image.samples[i] * factor;
            std::printf("plain-scale round %d total %.3f (checksum %.3g)\n", round, seconds(start),
                        double(scaled[count / 2]));
        }
        registry.unloadAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tonemap_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
