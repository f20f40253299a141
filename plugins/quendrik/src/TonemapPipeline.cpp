/*
 * Runs one tone-mapping operator over the document's buffers as queued work under three stage
 * names, which are switched on and off to choose what a run does. "control" maps the small buffer,
 * counts histograms and applies levels for the dialog; "preview" fills the document's preview;
 * "tonemap" overwrites the image itself. setUp queues all the work and has to come before a run
 * has anything to do. The static callbacks receive the TonemapPipeline as their context and share
 * its operator, curves, channel count and histograms, the latter guarded by a mutex while regions
 * add to them.
 */
#include "helioscribe/quendrik/TonemapPipeline.h"

#include <algorithm>
#include <cstring>

namespace helioscribe::quendrik {

namespace {

using helioscribe::image::LockedRegion;

// The context is the `this` that setUp passes along with each region callback, so the cast depends
// on setUp passing nothing else.
TonemapPipeline* pipelineOf(hssdk::RegionJob* job) { return static_cast<TonemapPipeline*>(job->context); }

// Distance in bytes between row starts, not the bytes of the pixels alone: 5 pixels of 12 bytes
// with a rowSkip of 4 give 64.
size_t rowStride(const LockedRegion* region) {
    return size_t(region->descriptor->bytesPerPixel) * size_t(region->width) + size_t(region->rowSkip);
}

int channelsOf(const LockedRegion* region) { return int(region->descriptor->channels); }

float* samplesOf(const LockedRegion* region) { return static_cast<float*>(region->data); }

// The wait cursor for a scope.
class WaitCursor {
public:
    explicit WaitCursor(PipelineViews& views) : views_(views) { views_.beginWaitCursor(); }
    // Being a destructor, this also runs on the early return in applyToDocument.
    ~WaitCursor() { views_.endWaitCursor(); }

private:
    PipelineViews& views_;
};

} // namespace

// Turns control values of 0 to 255 into the order applyLevels expects. With three channels, low
// values {0, 51, 102, 153} become {0.2, 0.4, 0.6, 0}; with one channel, index 0 fills all four
// entries.
void levelVectors(const int64_t* low, const int64_t* high, int channels, float* lowVector, float* highVector) {
    // This is 1/255, so a control value of 255 becomes 1.
    constexpr float toUnit = 0.00392156862745098f;
    // Control channels 1, 2, 3 (red, green, blue) then 0 (luminance); grey
    // images use the luminance pair alone, first.
    static const int colourOrder[4] = {1, 2, 3, 0};
    static const int greyOrder[4] = {0, 0, 0, 0};
    const int* order = channels >= 3 ? colourOrder : greyOrder;
    for (int i = 0; i < 4; ++i) {
        lowVector[i] = float(low[order[i]]) * toUnit;
        highVector[i] = float(high[order[i]]) * toUnit;
    }
}

TonemapPipeline::TonemapPipeline(PipelineDocument& document, PipelineViews& views, uint64_t threads)
    : document_(document), views_(views), threads_(threads) {
    // Sized once here, so the data pointers handed to the counting functions cover histogramBins
    // entries from the first run on.
    for (auto& counts : histograms_) counts.assign(histogramBins, 0);
}

TonemapPipeline::~TonemapPipeline() {
    // An exception leaving a destructor would end the program, so whatever clear throws stops
    // here.
    try {
        clear();
    } catch (...) {
    }
}

// Queues the stages anew for this operator, which is kept by address and must outlive the runs.
bool TonemapPipeline::setUp(TonemapOperator& op) {
    void* image = document_.getPreviewBuffer(0);
    void* small = document_.getPreviewBuffer(1);
    void* output = document_.getPreviewBuffer(2);
    if (!pipeline_)
        pipeline_ = std::make_unique<hssdk::ActionPipeline>(threads_);
    else
        pipeline_->clear();
    operator_ = &op;
    // A null image gives 0 channels, which takes the same paths as grey: no luminance stages, and
    // only histogram 0 is handed over.
    channels_ = image ? int(hssdk::imageBufferServices->getChannels(image)) : 0;

    const hssdk::TonemapClass& table = *op.tonemapClass;
    // In the lines below the call stands to the left of `&& added`, so a failure does not keep
    // later stages from being queued; the result still turns false.
    bool added = pipeline_->addStage(clearHistograms, this, controlStageName);
    added = table.process(op.tonemap, pipeline_->handle, 1, small, output, this, controlStageName, controlRegion) &&
            added;
    // The colour counts are taken before levels are applied, so moving a level leaves the red,
    // green and blue histograms as they were.
    added = pipeline_->addStage(handOverColourHistograms, this, controlStageName) && added;
    // Grey images already have their counts in histogram 0 from controlRegion and need no separate
    // luminance pass.
    if (channels_ >= 3) {
        added = pipeline_->processImages({hssdk::ImageBuffer(output)}, levelledLuminanceRegion, this,
                                         controlStageName, 0, nullptr, nullptr, nullptr, nullptr) &&
                added;
        added = pipeline_->addStage(handOverLuminanceHistogram, this, controlStageName) && added;
    }
    // Levels change the output buffer in place, so this has to be queued after both countings;
    // earlier, the luminance pass would apply levels a second time.
    added = pipeline_->processImages({hssdk::ImageBuffer(output)}, levelsRegion, this, controlStageName, 0, nullptr,
                                     nullptr, nullptr, nullptr) &&
            added;
    added = pipeline_->addStage(showPreviewImage, this, controlStageName) && added;
    added = table.process(op.tonemap, pipeline_->handle, 0, image, nullptr, this, previewStageName, previewRegion) &&
            added;
    added = pipeline_->addStage(previewStageDone, this, previewStageName) && added;
    // Source and target are the same buffer, so a run replaces the document's pixels.
    // applyToDocument therefore saves an undo state before it enables this stage.
    added = table.process(op.tonemap, pipeline_->handle, 0, image, image, this, tonemapStageName, tonemapRegion) &&
            added;
    // New stages take part in the runs: "control" and "preview" run again,
    // whatever the Preview box left disabled.
    pipeline_->disableStage(tonemapStageName);
    return added;
}

void TonemapPipeline::restart() {
    if (pipeline_) pipeline_->start();
}

// Cancels and then waits, so that callers change shared state only after the wait has returned.
void TonemapPipeline::stop() {
    if (!pipeline_) return;
    pipeline_->cancel();
    pipeline_->wait();
}

void TonemapPipeline::wait() {
    if (pipeline_) pipeline_->wait();
}

void TonemapPipeline::clear() {
    if (pipeline_) pipeline_->clear();
}

// Stops first because previewRegion reads previewOn_ during a run. The flag and the document's raw
// preview are set even when no pipeline exists yet.
void TonemapPipeline::setPreview(bool on) {
    stop();
    previewOn_ = on ? 1 : 0;
    document_.setRawPreview(on);
    if (!pipeline_) return;
    // An earlier switch-off left "preview" disabled, and both branches below need it.
    pipeline_->enableStage(previewStageName);
    if (on) {
        restart();
        return;
    }
    // One run of "preview" alone copies the untouched image into the views.
    pipeline_->disableStage(controlStageName);
    {
        WaitCursor wait(views_);
        pipeline_->start();
        pipeline_->wait();
    }
    // From here restart runs "control" without "preview": the dialog's own image and histograms
    // keep following the settings while the document's views stay untouched.
    pipeline_->disableStage(previewStageName);
    pipeline_->enableStage(controlStageName);
}

// A non-null pointer must lead to three tables; null switches the curves off and empties the
// stored ones. No run is started here.
void TonemapPipeline::setOutputCurves(const CurveTable* curves) {
    curvesOn_ = curves != nullptr;
    if (curves)
        std::copy(curves, curves + 3, curves_.begin());
    else
        curves_ = {};
}

bool TonemapPipeline::applyToDocument(int32_t outputFormat) {
    stop();
    WaitCursor wait(views_);
    views_.beginTask(tonemapTaskText);
    views_.setTaskProgress(0.2);
    // A refused undo state ends the call before the image is touched. The task is ended by hand,
    // the wait cursor by its destructor.
    if (!document_.pushUndoState(tonemapUndoName)) {
        views_.endTask();
        return false;
    }
    views_.setTaskProgress(0.4);
    if (pipeline_) {
        pipeline_->cancel();
        pipeline_->wait();
        // Only "tonemap" may run now. The stage states stay this way after the return; setUp
        // queues the work anew.
        pipeline_->disableStage(controlStageName);
        pipeline_->disableStage(previewStageName);
        pipeline_->enableStage(tonemapStageName);
        pipeline_->start();
        pipeline_->wait();
    }
    views_.setTaskProgress(0.6);
    // Only the progress moves here: the curves were already applied region by region in
    // tonemapRegion.
    if (curvesOn_) views_.setTaskProgress(0.8);
    document_.setGamma(1.0);
    document_.setExposure(0.0);
    // The two integer formats convert the samples; other values keep them as they are and only
    // report the change.
    switch (outputFormat) {
    case output8Bit:
    case output16Bit:
        views_.setTaskText(outputFormat == output8Bit ? eightBitTaskText : sixteenBitTaskText);
        document_.setBitsPerSample(outputFormat == output8Bit ? 8 : 16);
        views_.setTaskProgress(1.0);
        break;
    default:
        document_.notifyImageChanged();
        break;
    }
    views_.endTask();
    return true;
}

void TonemapPipeline::currentLevels(float* low, float* high) {
    // These defaults amount to no change (0 and 1 after scaling) wherever getLevels leaves an
    // entry unwritten.
    int64_t controlLow[4] = {0, 0, 0, 0}, controlHigh[4] = {255, 255, 255, 255};
    views_.getLevels(controlLow, controlHigh);
    levelVectors(controlLow, controlHigh, channels_, low, high);
}

// Curves come before levels, the same order as in the "control" stage, so that preview and final
// image agree with what the dialog shows.
void TonemapPipeline::curvesAndLevels(const LockedRegion* region) {
    if (curvesOn_)
        applyCurves(samplesOf(region), rowStride(region), region->width, region->height, channelsOf(region),
                    curves_.data());
    float low[4], high[4];
    currentLevels(low, high);
    applyLevels(samplesOf(region), rowStride(region), region->width, region->height, channelsOf(region), low, high);
}

void TonemapPipeline::clearHistograms(void* self) {
    auto* pipeline = static_cast<TonemapPipeline*>(self);
    // Counting only adds, so without this each run would pile its counts onto those of the run
    // before.
    for (auto& counts : pipeline->histograms_) std::fill(counts.begin(), counts.end(), 0);
}

void TonemapPipeline::controlRegion(hssdk::RegionJob* job) {
    TonemapPipeline* self = pipelineOf(job);
    self->operator_->tonemapClass->processRegion(self->operator_->tonemap, job);
    const LockedRegion* out = job->regions[1];
    if (self->curvesOn_)
        applyCurves(samplesOf(out), rowStride(out), out->width, out->height, channelsOf(out), self->curves_.data());
    // Colour images count red, green and blue in histograms 1 to 3.
    uint64_t* counts[3];
    // Colour uses histograms 1, 2 and 3, leaving 0 for luminance; grey starts at 0.
    const int first = self->channels_ >= 3 ? 1 : 0;
    for (int k = 0; k < 3; ++k) counts[k] = self->histograms_[size_t(std::min(first + k, 3))].data();
    // Locked only for the counting, so regions on different threads can run the operator and the
    // curves side by side.
    std::lock_guard<std::mutex> lock(self->histogramMutex_);
    accumulateHistograms(samplesOf(out), rowStride(out), out->width, out->height, channelsOf(out), counts,
                         histogramBins);
}

void TonemapPipeline::handOverColourHistograms(void* self) {
    auto* pipeline = static_cast<TonemapPipeline*>(self);
    const uint64_t* counts[4];
    for (int k = 0; k < 4; ++k) counts[k] = pipeline->histograms_[size_t(k)].data();
    if (pipeline->channels_ < 3) {
        pipeline->views_.setHistogram(counts, 0);
        return;
    }
    // Histogram 0 is still empty for colour images at this point; handOverLuminanceHistogram
    // delivers it later.
    for (int32_t channel = 1; channel <= 3; ++channel) pipeline->views_.setHistogram(counts, channel);
}

void TonemapPipeline::levelledLuminanceRegion(hssdk::RegionJob* job) {
    TonemapPipeline* self = pipelineOf(job);
    const LockedRegion* region = job->regions[0];
    // Levels are fetched before the lock is taken, so the views are not called with the mutex
    // held. The samples are only read; levelsRegion changes them afterwards.
    float low[4], high[4];
    self->currentLevels(low, high);
    std::lock_guard<std::mutex> lock(self->histogramMutex_);
    accumulateLevelledLuminance(samplesOf(region), rowStride(region), region->width, region->height,
                                channelsOf(region), self->histograms_[0].data(), histogramBins, low, high);
}

void TonemapPipeline::handOverLuminanceHistogram(void* self) {
    auto* pipeline = static_cast<TonemapPipeline*>(self);
    const uint64_t* counts[4];
    for (int k = 0; k < 4; ++k) counts[k] = pipeline->histograms_[size_t(k)].data();
    pipeline->views_.setHistogram(counts, 0);
}

void TonemapPipeline::levelsRegion(hssdk::RegionJob* job) {
    TonemapPipeline* self = pipelineOf(job);
    const LockedRegion* region = job->regions[0];
    float low[4], high[4];
    self->currentLevels(low, high);
    applyLevels(samplesOf(region), rowStride(region), region->width, region->height, channelsOf(region), low, high);
}

void TonemapPipeline::showPreviewImage(void* self) { static_cast<TonemapPipeline*>(self)->views_.showPreviewImage(); }

void TonemapPipeline::previewRegion(hssdk::RegionJob* job) {
    TonemapPipeline* self = pipelineOf(job);
    const LockedRegion* source = job->regions[0];
    const LockedRegion* out = job->regions[1];
    if (self->previewOn_ != 1) {
        // Covers samples only, without the row's skip. Rows are copied one by one because the two
        // regions may have different strides.
        const size_t rowBytes = size_t(source->width) * size_t(channelsOf(source)) * sizeof(float);
        for (int32_t y = 0; y < source->height; ++y)
            std::memcpy(hssdk::regionRow(out, y), hssdk::regionRow(source, y), rowBytes);
    } else {
        self->operator_->tonemapClass->processRegion(self->operator_->tonemap, job);
        self->curvesAndLevels(out);
    }
    self->document_.updatePreview(job);
}

// A null job, in contrast to previewRegion's real one, marks the end of the stage.
void TonemapPipeline::previewStageDone(void* self) { static_cast<TonemapPipeline*>(self)->document_.updatePreview(nullptr); }

void TonemapPipeline::tonemapRegion(hssdk::RegionJob* job) {
    TonemapPipeline* self = pipelineOf(job);
    self->operator_->tonemapClass->processRegion(self->operator_->tonemap, job);
    self->curvesAndLevels(job->regions[1]);
}

} // namespace helioscribe::quendrik
