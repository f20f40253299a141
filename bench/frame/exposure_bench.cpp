// The image frame's display exposure on a large float RGB image: one
// re-render of the display buffer per exposure step (the frame's region
// conversion through gamma 2.2 display curves on an action pipeline with
// one worker per processor) and one "Auto" run (reset, the luminance
// measure over the inset visible area with one sum per worker, the target
// exposure, the re-render). Each line gives the best and the worst of the
// rounds in milliseconds; run.sh prints OpenCV's convertTo plus LUT on the
// same size beside it.
//
//   exposure_bench.exe [megapixels [rounds [threads]]]
//
// threads: the pipelines' workers; 0 or none gives one per processor the
// system reports.

#include "views/ImageFrame.h"

#include "app/AppServices.h"
#include "helioscribe/image/RegionRunner.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/NamingService.h"
#include "hssdk/ActionQueue.h"
#include "hssdk/App.h"
#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using helioscribe::image::RegionJob;

struct Range {
    double best = 1e300, worst = 0;
    void add(double ms) {
        best = std::min(best, ms);
        worst = std::max(worst, ms);
    }
};

// What the stages read and write, as the frame keeps it.
struct Run {
    double exposure = 0.0;
    const helioscribe::image::DisplayLookup* curve = nullptr;
    RECT area{};
    double mean = 0.0;
    ImageFrame::MeasureSum start{};
};

void render(RegionJob* job) {
    const auto* run = static_cast<const Run*>(job->context);
    ImageFrame::RenderRegion(*job->regions[0], *job->regions[1], run->exposure, 0.0, run->curve);
}

void measure(RegionJob* job) {
    const auto* run = static_cast<const Run*>(job->context);
    ImageFrame::MeasureRegion(*job->regions[0], run->area, *static_cast<ImageFrame::MeasureSum*>(job->reductionData));
}

void merge(helioscribe::image::RegionReductionSummary* summary) {
    std::vector<ImageFrame::MeasureSum> sums;
    for (uint64_t i = 0; i < summary->count; ++i)
        sums.push_back(*static_cast<const ImageFrame::MeasureSum*>(summary->copies[i]));
    static_cast<Run*>(summary->result)->mean = ImageFrame::ReduceMeasure(sums.data(), sums.size());
}

void reset(void* context) { static_cast<Run*>(context)->mean = 0.0; }

void target(void* context) {
    auto* run = static_cast<Run*>(context);
    if (const auto ev = ImageFrame::TargetExposure(run->mean)) run->exposure = *ev;
}

double milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The re-render per exposure step and the "Auto" run, each on a pipeline
// that ends here, before the core plug-in goes.
void timeRuns(Run& run, const hssdk::ImageBuffer& image, const hssdk::ImageBuffer& display, uint64_t workers,
              int rounds) {
    // The frame's bands of whole rows.
    ImageFrame::RenderBand band = ImageFrame::RenderBandFor(int32_t(hssdk::imageBufferServices->getWidth(image.handle)));
    // One re-render per exposure step, as the slider moves.
    hssdk::ActionPipeline manual(workers);
    manual.processImages({image, display}, reinterpret_cast<hssdk::RegionFunction>(&render), &run, "exposure", 0,
                         nullptr, nullptr, band.size, nullptr);
    Range step;
    for (int r = 0; r < rounds; ++r)
        for (double ev : {-2.0, -1.0, 0.0, 1.0, 2.0}) {
            run.exposure = ev;
            const auto start = std::chrono::steady_clock::now();
            manual.start();
            manual.wait();
            step.add(milliseconds(start));
        }
    std::printf("%-28s %7.1f / %-7.1f\n", "re-render per exposure step", step.best, step.worst);

    // One automatic run: measure, target, re-render.
    hssdk::ActionPipeline automatic(workers);
    const helioscribe::image::RegionReduction reduction{&run, sizeof(ImageFrame::MeasureSum), &run.start, &merge};
    automatic.addStage(&reset, &run, "autoExposure");
    automatic.processImages({image}, reinterpret_cast<hssdk::RegionFunction>(&measure), &run, "autoExposure", 0,
                            nullptr, nullptr, nullptr, const_cast<helioscribe::image::RegionReduction*>(&reduction));
    automatic.addStage(&target, &run, "autoExposure");
    automatic.processImages({image, display}, reinterpret_cast<hssdk::RegionFunction>(&render), &run, "exposure", 0,
                            nullptr, nullptr, band.size, nullptr);
    Range autoRun;
    for (int r = 0; r < rounds; ++r) {
        run.exposure = 0.0;
        const auto start = std::chrono::steady_clock::now();
        automatic.start();
        automatic.wait();
        autoRun.add(milliseconds(start));
    }
    std::printf("%-28s %7.1f / %-7.1f (exposure %.3f EV)\n", "\"Auto\" run", autoRun.best, autoRun.worst,
                run.exposure);
}

} // namespace

int main(int argc, char** argv) {
    const double megapixels = argc > 1 ? std::atof(argv[1]) : 12.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int threads = argc > 3 ? std::atoi(argv[3]) : 0;
    helioscribe::system::NamingService* names = helioscribe::system::NamingService::instance();
    names->remove("hssdk::App");
    names->remove("hssdk::ImageUtil");
    helioscribe::plugin::Registry registry;
    helioscribe::plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
    mergeAppServices(editorAppServices, *static_cast<hssdk::AppServices*>(names->lookup("hssdk::App")));
    hssdk::bindServices();
    hssdk::bindThreadServices();

    // The buffers' clients go before the core that made them: even a
    // released client reads the core's buffer table when it is destroyed.
    const bool measured = [&] {
        const int32_t width = int32_t(std::sqrt(megapixels * 1e6 * 1.5));
        const int32_t height = int32_t(megapixels * 1e6 / width);
        hssdk::ImageBuffer image(width, height, 3, 32, helioscribe::image::sampleFormatFloat, 2, "image", nullptr, 0);
        hssdk::ImageBuffer display = hssdk::DisplayBufferUtil::create(width, height);
        if (!image.handle || !display.handle) {
            std::printf("no memory for %d x %d\n", width, height);
            return false;
        }
        std::vector<float> row(size_t(width) * 3);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    row[size_t(x) * 3 + c] =
                        float(std::exp2(8.0 * x / width - 4.0) * (1.0 + 0.2 * c) * (1.0 + y % 7) / 4.0);
            hssdk::imageBufferServices->write(image.handle, 0, y, width, 1, row.data(), 0);
        }
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        const uint64_t workers = threads > 0 ? uint64_t(threads) : std::max<DWORD>(info.dwNumberOfProcessors, 1);
        Run run;
        run.curve =
            reinterpret_cast<const helioscribe::image::DisplayLookup*>(hssdk::ImageUtil::createDisplayCurves(2.2));
        run.area = ImageFrame::MeasuringArea(width / 4, height / 4, width / 2, height / 2);
        std::printf("%d x %d float RGB (%.1f MP), %llu workers, %d rounds, ms best / worst\n", width, height,
                    width * double(height) / 1e6, static_cast<unsigned long long>(workers), rounds);

        timeRuns(run, image, display, workers, rounds);
        hssdk::ImageUtil::destroyDisplayCurves(
            reinterpret_cast<hssdk::DisplayLookup*>(const_cast<helioscribe::image::DisplayLookup*>(run.curve)));
        return true;
    }();
    registry.unloadAll();
    return measured ? 0 : 1;
}
