#pragma once
// How the tone-mapping dialog computes: one action pipeline per dialog over
// the document's three preview buffers (0 the image itself, 1 the image
// scaled down to the preview control's size, 2 the tone-mapped small
// image), with three stage groups:
//
//   "control"  1 clear the histograms
//              2 tone-map buffer 1 into 2, output curves, add to the histograms
//              3 hand the colour histograms (grey: the one) to the control
//              4 colour only: luminance after the colour levels, hand it over
//              5 levels on buffer 2
//              6 show buffer 2 in the preview control
//   "preview"  7 tone-map buffer 0 into the views, region by region (with
//                Preview off: the untouched image)
//              8 redraw the whole preview
//   "tonemap"  9 tone-map buffer 0 in place: OK's run, disabled otherwise
//
// The document and the dialog's controls are reached through two small
// interfaces, so the pipeline runs against fakes as well as against the
// editor. The output curves and the levels are the dialog's; the pipeline
// reads the curve selection it was given and the control's black and white
// points while it runs.
//
// Threads: every member runs on the GUI thread. Stages run on the
// pipeline's coordinator and workers; the view calls of stages 3, 4 and 6,
// the region updates of stage 7 and getLevels come from those threads.
// Whatever the stages read (operator, curves, preview flag) changes only
// while the pipeline is stopped: stop(), change, restart().

#include "helioscribe/quendrik/CurvesAndLevels.h"
#include "helioscribe/quendrik/TonemapOperators.h"
#include "hssdk/ActionQueue.h"
#include "hssdk/Tonemap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace helioscribe::quendrik {

inline constexpr const char* controlStageName = "control";
inline constexpr const char* previewStageName = "preview";
inline constexpr const char* tonemapStageName = "tonemap";

// The undo state OK pushes before the image changes.
inline constexpr const char* tonemapUndoName = "Tone-Mapping";
// Strings of the plug-in that OK's task progress shows.
inline constexpr uint32_t tonemapTaskText = 32907;       // "Tone-Mapping"
inline constexpr uint32_t sixteenBitTaskText = 32916;    // "16 bit conversion"
inline constexpr uint32_t eightBitTaskText = 32917;      // "8 bit conversion"

// outputFormat of OK: the depth the document ends at.
enum OutputFormat : int32_t { output8Bit = 0, output16Bit = 1, output32Bit = 2 };

inline constexpr int histogramBins = 256;

// The document in preview mode with the dialog's two extra buffers.
class PipelineDocument {
public:
    virtual ~PipelineDocument() = default;
    // Handle of preview buffer 0, 1 or 2, without a new reference.
    virtual void* getPreviewBuffer(int32_t index) = 0;
    // The views show the job's output region (slot 1) in its rectangle;
    // null redraws the whole preview. From pipeline threads.
    virtual void updatePreview(hssdk::RegionJob* job) = 0;
    // raw: the views show the preview without their exposure and gamma.
    virtual void setRawPreview(bool raw) = 0;
    // False when no backup of the present state could be kept.
    virtual bool pushUndoState(const char* name) = 0;
    virtual void setGamma(double gamma) = 0;
    virtual void setExposure(double exposure) = 0;
    // 8 or 16, not undoable, without a progress of its own.
    virtual void setBitsPerSample(int32_t bits) = 0;
    virtual void notifyImageChanged() = 0;
};

// The dialog's side: the histogram and preview controls, the wait cursor
// and the task progress of OK.
class PipelineViews {
public:
    virtual ~PipelineViews() = default;
    // counts: four pointers to 256 counts (grey images fill the first
    // only); only the channel's is read. From a pipeline thread.
    virtual void setHistogram(const uint64_t* const* counts, int32_t channel) = 0;
    // The histogram control's black and white points on 0..255, index 0
    // luminance, 1 red, 2 green, 3 blue. From pipeline threads.
    virtual void getLevels(int64_t* low, int64_t* high) = 0;
    // Copies preview buffer 2 into the preview control. From a pipeline
    // thread.
    virtual void showPreviewImage() = 0;
    virtual void beginWaitCursor() = 0;
    virtual void endWaitCursor() = 0;
    // OK's task progress: begun with a text, told fractions and new texts
    // (string ids of the plug-in), ended.
    virtual void beginTask(uint32_t textId) = 0;
    virtual void setTaskText(uint32_t textId) = 0;
    virtual void setTaskProgress(double fraction) = 0;
    virtual void endTask() = 0;
};

// The level vectors of the arithmetic (red, green, blue, luminance; grey
// images the luminance pair first) from the control's points.
void levelVectors(const int64_t* low, const int64_t* high, int channels, float* lowVector, float* highVector);

class TonemapPipeline {
public:
    // threads: the pipeline's workers ("cpu.count"). The document and views
    // must outlive the pipeline.
    TonemapPipeline(PipelineDocument& document, PipelineViews& views, uint64_t threads);
    // Clears the pipeline's stages before the objects they use go.
    ~TonemapPipeline();
    TonemapPipeline(const TonemapPipeline&) = delete;
    TonemapPipeline& operator=(const TonemapPipeline&) = delete;

    // The stages for the operator, made at the first call and made again
    // (after a cancel and a wait) at every later one; "tonemap" is disabled.
    // Runs nothing. False when the operator would not add its stages.
    bool setUp(TonemapOperator& op);
    // Cancels a run in progress and starts the enabled stages again;
    // nothing before the first setUp.
    void restart();
    // Cancels a run in progress and waits for it to end.
    void stop();
    // Waits for the run in progress to end.
    void wait();
    // Removes every stage (the dialog's OK and its window going).
    void clear();
    bool isSetUp() const { return pipeline_ != nullptr; }

    // The Preview box. On: the views show the tone-mapped image again and
    // every stage runs. Off: the untouched image is copied into the views
    // once (run and waited for here), then only "control" runs.
    void setPreview(bool on);
    bool previewOn() const { return previewOn_ != 0; }

    // The output curves the stages apply: three tables (the first
    // min(channels, 3) used), or null for none. Call while stopped.
    void setOutputCurves(const CurveTable* curves);

    // OK's run: stops the preview, pushes the undo state "Tone-Mapping",
    // tone-maps buffer 0 in place with the curves and levels, sets the
    // display gamma 1 and exposure 0 and converts to the output format.
    // False when the undo state could not be pushed: nothing was changed
    // and the preview stays stopped.
    bool applyToDocument(int32_t outputFormat);

    // The counts of the last run (4 x 256; grey images use the first).
    const uint64_t* histogram(int channel) const { return histograms_[size_t(channel)].data(); }
    int channelCount() const { return channels_; }

private:
    static void clearHistograms(void* self);
    static void controlRegion(hssdk::RegionJob* job);
    static void handOverColourHistograms(void* self);
    static void levelledLuminanceRegion(hssdk::RegionJob* job);
    static void handOverLuminanceHistogram(void* self);
    static void levelsRegion(hssdk::RegionJob* job);
    static void showPreviewImage(void* self);
    static void previewRegion(hssdk::RegionJob* job);
    static void previewStageDone(void* self);
    static void tonemapRegion(hssdk::RegionJob* job);

    void curvesAndLevels(const helioscribe::image::LockedRegion* region);
    void currentLevels(float* low, float* high);

    PipelineDocument& document_;
    PipelineViews& views_;
    uint64_t threads_;
    std::unique_ptr<hssdk::ActionPipeline> pipeline_;
    TonemapOperator* operator_ = nullptr;
    int channels_ = 0;
    int32_t previewOn_ = 1;
    bool curvesOn_ = false;
    std::array<CurveTable, 3> curves_{};
    std::array<std::vector<uint64_t>, 4> histograms_;
    std::mutex histogramMutex_;
};

} // namespace helioscribe::quendrik
