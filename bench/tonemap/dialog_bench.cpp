// The tone-mapping dialog's pipeline on one radiance map, as the dialog runs
// it in the editor: the image, its copy at the preview control's size and
// the small output; stages 1 to 9 over them. Per operator it times the
// first preview run, then every slider change (stop, new value, restart)
// to the end of the run that follows it (the small preview with its
// histograms and levels, and the full-size preview regions), and OK (the
// image tone-mapped in place, 32-bit float output):
//
//   tonemap_dialog_bench IN.pfm [THREADS [ROUNDS [OUT_DIR]]]
//
// THREADS: the pipeline's workers, "cpu.count" when 0 or missing. ROUNDS
// (default 5): slider changes per operator. Output through the gamma 2.2
// curve and open levels, as the dialog starts. The document here keeps no
// undo copy and shows nothing: its views take the regions and drop them;
// the preview control's copy is a read of the small output. Prints
// "threads N", then "<operator> first S", "<operator> slider R S" and
// "<operator> ok S". With OUT_DIR, OK's image goes to
// OUT_DIR/<operator>-dialog.pfm (display-ready: through the curve). Needs hscore.dll and hsimageio.dll beside it and the
// operators in its plug-ins/ folder.

#include "TonemapBench.h"

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/quendrik/OutputCurves.h"
#include "helioscribe/quendrik/TonemapPipeline.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/App.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageWarping.h"
#include "hssdk/Properties.h"
#include "hssdk/ServiceBinding.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace helioscribe::quendrik;

// The preview control's image for a 4:3 picture in the dialog.
constexpr int32_t previewWidth = 262;
constexpr int32_t previewHeight = 196;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class BenchDocument : public PipelineDocument {
public:
    void* getPreviewBuffer(int32_t index) override { return buffers[size_t(index)].handle; }
    void updatePreview(hssdk::RegionJob*) override {}
    void setRawPreview(bool) override {}
    bool pushUndoState(const char*) override { return true; }
    void setGamma(double) override {}
    void setExposure(double) override {}
    void setBitsPerSample(int32_t) override {}
    void notifyImageChanged() override {}

    std::vector<hssdk::ImageBuffer> buffers;
};

class BenchViews : public PipelineViews {
public:
    void setHistogram(const uint64_t* const* counts, int32_t channel) override {
        std::copy(counts[channel], counts[channel] + histogramBins, copies[channel]);
    }
    void getLevels(int64_t* low, int64_t* high) override {
        std::fill(low, low + 4, 0);
        std::fill(high, high + 4, 255);
    }
    void showPreviewImage() override {
        hssdk::imageBufferServices->read(small, 0, 0, previewWidth, previewHeight, display.data(), 0);
    }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
    void beginTask(uint32_t) override {}
    void setTaskText(uint32_t) override {}
    void setTaskProgress(double) override {}
    void endTask() override {}

    void* small = nullptr;
    std::vector<float> display = std::vector<float>(size_t(previewWidth) * previewHeight * 3);
    uint64_t copies[4][histogramBins] = {};
};

class NoControls : public ParameterControls {
public:
    double setBindingValue(const ValueBinding&, double value) override { return value; }
    void setChecked(int64_t, bool) override {}
    void rebuildTransferCurves(int32_t, double) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tonemap_dialog_bench IN.pfm [THREADS [ROUNDS [OUT_DIR]]]\n");
        return 2;
    }
    try {
        const tonemap_bench::Image image = tonemap_bench::readPfm(argv[1]);
        uint64_t threads = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
        const int rounds = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 5;
        const std::string outDir = argc > 4 ? argv[4] : "";
        helioscribe::plugin::Registry registry;
        tonemap_bench::loadPlugIns(registry);
        threads = tonemap_bench::pipelineThreads(threads);
        std::printf("image %d x %d, preview %d x %d, threads %llu\n", image.width, image.height, previewWidth,
                    previewHeight, (unsigned long long)threads);
        std::fflush(stdout);
        {
            BenchDocument document;
            document.buffers = {hssdk::ImageBuffer(image.width, image.height, 3, 32, 3, 2, "", nullptr, 0),
                                hssdk::ImageBuffer(previewWidth, previewHeight, 3, 32, 3, 2, "", nullptr, 0),
                                hssdk::ImageBuffer(previewWidth, previewHeight, 3, 32, 3, 2, "output", nullptr, 0)};
            for (const hssdk::ImageBuffer& buffer : document.buffers)
                if (!buffer.handle) throw std::runtime_error("no memory for the preview buffers");
            BenchViews views;
            views.small = document.buffers[2].handle;
            hssdk::Properties user;
            ParameterModel model({"hssdk::Bilateral", "hssdk::Logmap"}, user);
            model.bindGamma();
            model.makeRows(user);
            NoControls controls;
            for (size_t i = 0; i < model.operators.size(); ++i) {
                TonemapOperator& op = model.operators[i];
                hssdk::imageBufferServices->write(document.buffers[0].handle, 0, 0, image.width, image.height,
                                                  image.samples.data(), 0);
                hssdk::ImageWarping::resample(document.buffers[0], document.buffers[1], 0.3, "triangle", nullptr);
                model.selectOperator(i, document.buffers[0].handle, document.buffers[1].handle, controls, user);
                if (!op.prepared) throw std::runtime_error(op.displayName + " could not prepare");
                TonemapPipeline pipeline(document, views, threads);
                pipeline.setUp(op);
                // The dialog starts on the gamma curve.
                OutputCurves curves(3, {});
                curves.setTransfer(false, defaultGamma);
                pipeline.setOutputCurves(curves.selected(curveModeGamma));
                auto start = std::chrono::steady_clock::now();
                pipeline.restart();
                pipeline.wait();
                std::printf("%s first %.3f\n", op.group.c_str(), seconds(start));

                // The first parameter with a slider, moved between a quarter
                // and three quarters of its range.
                const ValueBinding* binding = nullptr;
                for (const TonemapSetting& setting : op.settings)
                    if (!setting.own && !setting.controls.empty() && (binding = model.findBinding(setting.controls[0])))
                        break;
                if (!binding) throw std::runtime_error(op.displayName + " has no slider");
                for (int round = 1; round <= rounds; ++round) {
                    const double share = round % 2 ? 0.25 : 0.75;
                    start = std::chrono::steady_clock::now();
                    pipeline.stop();
                    model.applySliderValue(*binding, binding->minimum + share * (binding->maximum - binding->minimum),
                                           controls);
                    pipeline.restart();
                    pipeline.wait();
                    std::printf("%s slider %d %.3f\n", op.group.c_str(), round, seconds(start));
                    std::fflush(stdout);
                }
                start = std::chrono::steady_clock::now();
                pipeline.applyToDocument(output32Bit);
                std::printf("%s ok %.3f\n", op.group.c_str(), seconds(start));
                std::fflush(stdout);
                if (!outDir.empty()) {
                    tonemap_bench::Image out = image;
                    hssdk::imageBufferServices->read(document.buffers[0].handle, 0, 0, image.width, image.height,
                                                     out.samples.data(), 0);
                    tonemap_bench::writePfm(outDir + "/" + op.group + "-dialog.pfm", out);
                }
                pipeline.clear();
            }
        }
        registry.unloadAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tonemap_dialog_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
