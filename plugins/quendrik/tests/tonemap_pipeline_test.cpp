// The tone-mapping dialog's pipeline without windows: a document of three
// real image buffers and the dialog's controls as records. The stages run
// on the core's pipeline, with a scaling operator made here or with the
// shipped operators from the plug-ins folder beside the test.

#include "FakeOperators.h"

#include "helioscribe/quendrik/TonemapPipeline.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ServiceNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

using namespace quendrik_testing;
using helioscribe::image::LockedRegion;

namespace {

// Checks TonemapPipeline through two records of its work: the order of the calls it makes and the
// pixels it leaves behind. A Scene ties three float buffers, a scaling operator and recording
// versions of the document and the controls to one EventLog. A test sets the levels, calls setUp,
// then restart and wait, takes the events and compares the buffers with what expected() computes
// on copies. Regions are processed outside the test's thread, so after a restart wait() has to
// come before the results are read. Pixels carries an image as interleaved rows without padding,
// width * height * channels floats.
struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 0;
    std::vector<float> samples;
};

// The index runs from 0 to 22, so with scale 1 the samples go from 10^-1.5, about 0.03, to 10^0.5,
// about 3.2, on both sides of 1. The steps 7, 3 and 5 are not multiples of 23, so neighbours in x,
// in y and in channel differ and a shifted row or a swapped channel shows up in a comparison.
Pixels pattern(int32_t width, int32_t height, int channels, float scale = 1.0f) {
    Pixels image{width, height, channels, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                image.samples.push_back(scale * std::pow(10.0f, -1.5f + 2.0f * float((x * 7 + y * 3 + c * 5) % 23) / 22));
    return image;
}

hssdk::ImageBuffer makeBuffer(const Pixels& image) {
    hssdk::ImageBuffer buffer(image.width, image.height, uint64_t(image.channels), 32, 3, image.channels < 3 ? 1 : 2,
                              "", nullptr, 0);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. A failed write still marks the test as failed.
    EXPECT_TRUE(hssdk::imageBufferServices->write(buffer.handle, 0, 0, image.width, image.height,
                                                  image.samples.data(), 0));
    return buffer;
}

Pixels readBuffer(void* handle) {
    Pixels image{hssdk::imageBufferServices->getWidth(handle), hssdk::imageBufferServices->getHeight(handle),
                 int(hssdk::imageBufferServices->getChannels(handle)), {}};
    // read() fills memory the caller provides, so the vector gets its full size first, taken from
    // the buffer's own width, height and channels.
    image.samples.resize(size_t(image.width) * size_t(image.height) * size_t(image.channels));
    EXPECT_TRUE(hssdk::imageBufferServices->read(handle, 0, 0, image.width, image.height, image.samples.data(), 0));
    return image;
}

// Colour channels times factor; alpha kept. Regions of the small image
// (narrower than bigWidth) are counted apart, and the first region of the
// big one can be held until an event, to keep a run in progress.
class ScaleTonemap : public hssdk::Tonemap {
public:
    bool prepare(const std::vector<hssdk::ImageBuffer>&) override { return true; }
    hssdk::TonemapParameterSet* getParameters() override { return &set; }
    // regions[0] is read and regions[1] is written, row by row. With 3 or 4 channels the first
    // three are scaled, with fewer only the first; for n = 4, i % n == 3 is alpha and is copied as
    // it is.
    void processRegion(hssdk::RegionJob* job) override {
        const LockedRegion* in = job->regions[0];
        const LockedRegion* out = job->regions[1];
        const int n = int(in->descriptor->channels);
        const int colour = n >= 3 ? 3 : 1;
        if (job->imageWidth < bigWidth) {
            ++smallRegions;
        } else {
            // The event is read before bigRegions is raised. A test that sees a count above 0
            // therefore knows that the first region already has its event, and may change
            // holdFirstBig for the next run. The region that brings the count to 1 is the one that
            // waits, and for 60 seconds at most, so a broken test fails instead of hanging.
            HANDLE hold = holdFirstBig.load();
            if (++bigRegions == 1 && hold) WaitForSingleObject(hold, 60000);
        }
        const float f = float(factor.load());
        for (int32_t y = 0; y < in->height; ++y) {
            const float* p = hssdk::regionRow(in, y);
            float* q = hssdk::regionRow(out, y);
            for (int32_t i = 0; i < in->width * n; ++i) q[i] = i % n < colour ? p[i] * f : p[i];
        }
    }

    hssdk::TonemapParameterSet set{nullptr, "scale"};
    std::atomic<double> factor{0.5};
    // Larger than the test images, so regions count as small until Scene puts the real width of
    // the big image here.
    int32_t bigWidth = 1 << 30;
    std::atomic<HANDLE> holdFirstBig{nullptr};
    std::atomic<int> smallRegions{0};
    std::atomic<int> bigRegions{0};
};

// The calls of document and controls, in the order they came; the regions
// of one preview run count as one event.
class EventLog {
public:
    // How many regions a run is cut into is not part of what the tests check, so a repeated
    // "preview region" is dropped while it is the last event. Another event in between starts a
    // new entry. The lock is needed because regions are logged while the test's thread may use the
    // log.
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (event == "preview region" && !events_.empty() && events_.back() == event) return;
        events_.push_back(event);
    }
    // Hands over the events and leaves the log empty in one locked step, so the next take() starts
    // with what came after this one.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(events_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// The document: the three preview buffers, what the views were shown (the
// output regions put together), and every other call as an event.
class RecordingDocument : public PipelineDocument {
public:
    explicit RecordingDocument(EventLog& log) : log(log) {}
    void* getPreviewBuffer(int32_t index) override { return index < 3 ? buffers[size_t(index)].handle : nullptr; }
    void updatePreview(hssdk::RegionJob* job) override {
        // A null job is the end mark of a run that got through the view; a cancelled run is
        // recognised by its absence.
        if (!job) {
            log.add("preview done");
            return;
        }
        log.add("preview region");
        const LockedRegion* out = job->regions[1];
        const int n = int(out->descriptor->channels);
        for (int32_t y = 0; y < out->height; ++y) {
            const float* row = hssdk::regionRow(out, y);
            // Places a region's row in the whole image. For x = 10, y = 2 in a 90 pixel wide image
            // with 3 channels the first row starts at (2 * 90 + 10) * 3 = 570. The copy does not
            // grow shown, so it must have the image's size and channels before a run starts.
            std::copy(row, row + out->width * n,
                      shown.samples.begin() + (size_t(job->y + y) * size_t(shown.width) + size_t(job->x)) * n);
        }
    }
    void setRawPreview(bool raw) override { log.add(raw ? "raw on" : "raw off"); }
    bool pushUndoState(const char* name) override {
        log.add(std::string("undo ") + name);
        // The image is read at the moment of the call, so undoImage shows whether the state was
        // pushed before the mapping changed buffer 0. With pushResult false it stays empty.
        if (pushResult) undoImage = readBuffer(buffers[0].handle);
        return pushResult;
    }
    void setGamma(double gamma) override { log.add("gamma " + std::to_string(gamma)); }
    void setExposure(double exposure) override { log.add("exposure " + std::to_string(exposure)); }
    void setBitsPerSample(int32_t bits) override { log.add("bits " + std::to_string(bits)); }
    void notifyImageChanged() override { log.add("changed"); }

    EventLog& log;
    std::vector<hssdk::ImageBuffer> buffers;
    Pixels shown;
    Pixels undoImage;
    bool pushResult = true;
};

// The dialog's controls: the histograms handed over, the levels to give
// out, and the other calls as events.
class RecordingViews : public PipelineViews {
public:
    explicit RecordingViews(EventLog& log) : log(log) {}
    void setHistogram(const uint64_t* const* counts, int32_t channel) override {
        log.add("histogram " + std::to_string(channel));
        // Copies the bins of the named channel alone and replaces those of the run before, so a
        // total taken later belongs to the latest run.
        received[channel].assign(counts[channel], counts[channel] + histogramBins);
    }
    void getLevels(int64_t* lowOut, int64_t* highOut) override {
        // Both arrays of the caller need room for four values: index 0 for luminance, then one per
        // colour channel, starting with red.
        std::copy(low, low + 4, lowOut);
        std::copy(high, high + 4, highOut);
    }
    void showPreviewImage() override { log.add("show"); }
    void beginWaitCursor() override { log.add("wait"); }
    void endWaitCursor() override { log.add("wait end"); }
    void beginTask(uint32_t textId) override { log.add("task " + std::to_string(textId)); }
    void setTaskText(uint32_t textId) override { log.add("text " + std::to_string(textId)); }
    // Progress is logged in rounded tenths, so 0.2 becomes "progress 2" and small floating-point
    // errors cannot change the text.
    void setTaskProgress(double fraction) override { log.add("progress " + std::to_string(int(fraction * 10 + 0.5))); }
    void endTask() override { log.add("task end"); }

    EventLog& log;
    int64_t low[4] = {0, 0, 0, 0};
    int64_t high[4] = {255, 255, 255, 255};
    std::vector<uint64_t> received[4];
};

uint64_t total(const std::vector<uint64_t>& counts) {
    uint64_t sum = 0;
    for (uint64_t n : counts) sum += n;
    return sum;
}

// What the stages should make of an image: times the factor, then the
// curves and the levels of the views.
Pixels expected(Pixels image, float factor, const CurveTable* curves, const RecordingViews& views) {
    // The same choice of channels as in ScaleTonemap::processRegion; the two must change together
    // or the comparisons fail on alpha.
    for (size_t i = 0; i < image.samples.size(); ++i)
        if (int(i % size_t(image.channels)) < (image.channels >= 3 ? 3 : 1)) image.samples[i] *= factor;
    const size_t stride = size_t(image.width) * size_t(image.channels) * sizeof(float);
    // Curves come before levels, as in the pipeline, and a null table skips them. These are the
    // functions the plug-in itself offers, so the comparison proves their order and inputs, not
    // their arithmetic. The levels are read from views now and must still be those of the run.
    if (curves) applyCurves(image.samples.data(), stride, image.width, image.height, image.channels, curves);
    float low[4], high[4];
    levelVectors(views.low, views.high, image.channels, low, high);
    applyLevels(image.samples.data(), stride, image.width, image.height, image.channels, low, high);
    return image;
}

void expectPixels(const Pixels& actual, const Pixels& wanted, const std::string& what) {
    // The loop below indexes both vectors by the size of one, so different sizes must end here.
    // ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(actual.samples.size(), wanted.samples.size()) << what;
    size_t wrong = 0;
    // The tolerance is 1e-6 up to a magnitude of 1 and relative above it, so 3.0 may be off by
    // 3e-6. The test is written as a negated <= so that NaN, which compares false, counts as
    // wrong. Counting first gives one failure per image instead of thousands.
    for (size_t i = 0; i < actual.samples.size(); ++i)
        if (!(std::fabs(actual.samples[i] - wanted.samples[i]) <= 1e-6f * std::max(1.0f, std::fabs(wanted.samples[i]))))
            ++wrong;
    EXPECT_EQ(wrong, 0u) << what;
}

// One document with the scaling operator and recording controls.
struct Scene {
    Scene(const Pixels& image, const Pixels& small) {
        // The order is what getPreviewBuffer's index means: 0 the image, 1 the small source, 2 the
        // small result, which starts as zeros.
        document.buffers = {makeBuffer(image), makeBuffer(small),
                            makeBuffer(Pixels{small.width, small.height, small.channels,
                                              std::vector<float>(small.samples.size())})};
        document.shown = Pixels{image.width, image.height, image.channels, std::vector<float>(image.samples.size())};
        // Regions are told apart by width alone, so the small image must be narrower than the big
        // one.
        scale.bigWidth = image.width;
        op.displayName = "Scale";
        op.group = "scale";
        op.tonemapClass = &hssdk::tonemapClass;
        op.tonemap = &scale;
    }
    std::vector<std::string> takeEvents() { return log.take(); }

    // Declared before document and views, which keep references to it, so it is built first and
    // destroyed last. The operator also points into the Scene, so a Scene must stay where it was
    // made.
    EventLog log;
    ScaleTonemap scale;
    TonemapOperator op;
    RecordingDocument document{log};
    RecordingViews views{log};
};

using PipelineTest = OperatorTest;

TEST_F(PipelineTest, StagesRunInOrderInTheirGroups) {
    const struct {
        int channels;
        std::vector<std::string> events;
        std::vector<int> histograms;
    } cases[] = {
        {1, {"histogram 0", "show", "preview region", "preview done"}, {0}},
        {3, {"histogram 1", "histogram 2", "histogram 3", "histogram 0", "show", "preview region", "preview done"},
         {0, 1, 2, 3}},
        {4, {"histogram 1", "histogram 2", "histogram 3", "histogram 0", "show", "preview region", "preview done"},
         {0, 1, 2, 3}},
    };
    const double gammaCurve[] = {0.0, 0.5, 0.75, 1.0};
    const CurveTable curves[3] = {{gammaCurve, 4}, {gammaCurve, 4}, {gammaCurve, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("channels " + std::to_string(c.channels));
        const Pixels image = pattern(90, 70, c.channels), small = pattern(30, 20, c.channels, 0.8f);
        Scene scene(image, small);
        scene.views.high[1] = 204;  // red white point at 0.8
        scene.views.low[0] = 26;    // luminance black point at about 0.1

        TonemapPipeline pipeline(scene.document, scene.views, 3);
        ASSERT_TRUE(pipeline.setUp(scene.op));
        pipeline.setOutputCurves(curves);
        // Neither setUp nor setOutputCurves may start a stage; the first calls to the document and
        // the controls come after restart().
        EXPECT_TRUE(scene.takeEvents().empty()) << "set-up runs nothing";
        // The second run shows what is left over from the first: a histogram that was not cleared
        // would hold 1200 counts instead of 30 * 20 = 600.
        for (int run = 0; run < 2; ++run) {
            pipeline.restart();
            pipeline.wait();
            EXPECT_EQ(scene.takeEvents(), c.events) << "run " << run;
            EXPECT_GT(scene.scale.smallRegions.load(), 0);
            EXPECT_GT(scene.scale.bigRegions.load(), 0);
            // Histograms cleared before every run: one count per pixel.
            for (int k : c.histograms)
                EXPECT_EQ(total(scene.views.received[k]), uint64_t(small.width * small.height)) << "histogram " << k;
        }
        expectPixels(readBuffer(scene.document.buffers[2].handle), expected(small, 0.5f, curves, scene.views),
                     "small preview");
        expectPixels(scene.document.shown, expected(image, 0.5f, curves, scene.views), "view");
        expectPixels(readBuffer(scene.document.buffers[0].handle), image, "the image is untouched");
    }
}

// The pipeline table with a cancel that also sets an event, while the
// object lives.
class TellingCancel {
public:
    // table_ is copied from *original_, so original_ has to stay declared before it. The services
    // pointer is global and the replacement reaches this object through the static current_, so
    // one object at a time may live.
    TellingCancel() : original_(hssdk::actionPipelineServices), table_(*original_) {
        current_ = this;
        // A lambda without captures, because the table holds a plain function pointer. The real
        // cancel runs before the event is set: a held region that woke earlier could let its run
        // go on to the end.
        table_.cancel = [](void* pipeline) {
            current_->original_->cancel(pipeline);
            SetEvent(current_->cancelled);
        };
        hssdk::actionPipelineServices = &table_;
    }
    // The original table goes back before the event is closed, so a later cancel cannot signal a
    // closed handle. In a test this object is declared before the pipeline and so outlives it.
    ~TellingCancel() {
        hssdk::actionPipelineServices = original_;
        CloseHandle(cancelled);
    }
    TellingCancel(const TellingCancel&) = delete;
    TellingCancel& operator=(const TellingCancel&) = delete;

    // A manual-reset event: once set it lets waiting regions through until ResetEvent, which the
    // test calls before the next run.
    HANDLE cancelled = CreateEventW(nullptr, TRUE, FALSE, nullptr);

private:
    static inline TellingCancel* current_ = nullptr;
    const hssdk::ActionPipelineServices* original_;
    hssdk::ActionPipelineServices table_;
};

TEST_F(PipelineTest, SliderMovesDuringARunCancelItAndOnlyTheLastValuesRunCompletes) {
    const Pixels image = pattern(1024, 768, 3), small = pattern(40, 30, 3);
    Scene scene(image, small);
    // Every run but the last holds its first region of the view until it is
    // cancelled, so that each slider move lands while its run is busy with
    // the view, however late the move comes.
    TellingCancel cancels;
    scene.scale.holdFirstBig = cancels.cancelled;
    TonemapPipeline pipeline(scene.document, scene.views, 2);
    ASSERT_TRUE(pipeline.setUp(scene.op));
    pipeline.restart();
    // Three runs in all: the first with factor 0.5 and the one with 0.25 are held and cancelled,
    // the one with 0.125 completes. The polling below gives up after 60 seconds; the unsigned
    // difference of tick counts stays right when the counter wraps.
    for (double factor : {0.25, 0.125}) {
        // The handler of a slider: the run is busy with the view's regions.
        for (DWORD start = GetTickCount(); scene.scale.bigRegions.load() == 0 && GetTickCount() - start < 60000;)
            Sleep(1);
        ASSERT_GT(scene.scale.bigRegions.load(), 0) << "the run to reach the view's regions";
        pipeline.stop();
        // Reset after stop(), whose cancel sets the event. In the opposite order the event would
        // stay set and the next run would pass its first region without being held.
        ResetEvent(cancels.cancelled);
        if (factor == 0.125) scene.scale.holdFirstBig = nullptr;
        // Back to 0 before the restart, so that the next run's first region counts as 1 again and
        // is held, and the polling loop does not see the old count.
        scene.scale.bigRegions = 0;
        scene.scale.factor = factor;
        pipeline.restart();
    }
    pipeline.wait();
    const std::vector<std::string> events = scene.takeEvents();
    // How far the cancelled runs got depends on timing, so the full list is not compared. One
    // "preview done", in last place, proves that neither of them completed the view.
    EXPECT_EQ(std::count(events.begin(), events.end(), "preview done"), 1);
    EXPECT_EQ(events.back(), "preview done");
    expectPixels(scene.document.shown, expected(image, 0.125f, nullptr, scene.views), "the view shows the last value");
    expectPixels(readBuffer(scene.document.buffers[2].handle), expected(small, 0.125f, nullptr, scene.views),
                 "the small preview shows the last value");
}

TEST_F(PipelineTest, PreviewOffShowsTheUntouchedImageOnceAndKeepsTheControlStagesRunning) {
    const Pixels image = pattern(90, 70, 3), small = pattern(30, 20, 3);
    Scene scene(image, small);
    TonemapPipeline pipeline(scene.document, scene.views, 3);
    ASSERT_TRUE(pipeline.setUp(scene.op));
    pipeline.restart();
    pipeline.wait();
    scene.takeEvents();

    // No wait() follows: the untouched image has been shown by the time setPreview returns,
    // between the two wait cursor calls.
    pipeline.setPreview(false);
    EXPECT_FALSE(pipeline.previewOn());
    EXPECT_EQ(scene.takeEvents(),
              (std::vector<std::string>{"raw off", "wait", "preview region", "preview done", "wait end"}));
    expectPixels(scene.document.shown, image, "the view shows the untouched image");

    // A new factor makes the two results differ, so the small preview must come from this run,
    // while the view must still hold the untouched image.
    scene.scale.factor = 0.25;
    pipeline.restart();
    pipeline.wait();
    EXPECT_EQ(scene.takeEvents(),
              (std::vector<std::string>{"histogram 1", "histogram 2", "histogram 3", "histogram 0", "show"}));
    expectPixels(readBuffer(scene.document.buffers[2].handle), expected(small, 0.25f, nullptr, scene.views),
                 "the small preview follows");
    expectPixels(scene.document.shown, image, "the view is left alone");

    // Switching the preview on starts a run by itself, without restart(). It uses the factor 0.25
    // that was set while the preview was off.
    pipeline.setPreview(true);
    pipeline.wait();
    const std::vector<std::string> events = scene.takeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "raw on");
    EXPECT_EQ(events.back(), "preview done");
    expectPixels(scene.document.shown, expected(image, 0.25f, nullptr, scene.views), "tone-mapped again");
}

TEST_F(PipelineTest, OkTonemapsTheImageInPlaceBehindAnUndoStateAtTheOutputDepth) {
    // The expected events are put together from three parts: start is common to the cases, mapped
    // follows only if the undo state was pushed, and end depends on the format. No "preview
    // region" appears, so the view is not fed during OK.
    const std::vector<std::string> start = {"wait", "task 32907", "progress 2", "undo Tone-Mapping"};
    const std::vector<std::string> mapped = {"progress 4", "progress 6", "progress 8", "gamma 1.000000",
                                             "exposure 0.000000"};
    const struct {
        const char* what;
        int32_t format;
        bool pushed;
        std::vector<std::string> end;
    } cases[] = {
        {"8 bit", output8Bit, true, {"text 32917", "bits 8", "progress 10", "task end", "wait end"}},
        {"16 bit", output16Bit, true, {"text 32916", "bits 16", "progress 10", "task end", "wait end"}},
        {"32 bit", output32Bit, true, {"changed", "task end", "wait end"}},
        {"no undo state", output8Bit, false, {"task end", "wait end"}},
    };
    const double gammaCurve[] = {0.0, 0.5, 0.75, 1.0};
    const CurveTable curves[3] = {{gammaCurve, 4}, {gammaCurve, 4}, {gammaCurve, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels image = pattern(90, 70, 4), small = pattern(30, 20, 4);
        Scene scene(image, small);
        scene.document.pushResult = c.pushed;
        scene.views.low[2] = 40;
        scene.views.high[0] = 220;
        TonemapPipeline pipeline(scene.document, scene.views, 3);
        ASSERT_TRUE(pipeline.setUp(scene.op));
        pipeline.setOutputCurves(curves);
        pipeline.restart();
        pipeline.wait();
        scene.takeEvents();

        // Returns after the work is finished, so the events and the image are read without wait().
        // Without an undo state it returns false and must leave the image alone, since the change
        // could not be taken back.
        EXPECT_EQ(pipeline.applyToDocument(c.format), c.pushed);
        std::vector<std::string> events = start;
        if (c.pushed) events.insert(events.end(), mapped.begin(), mapped.end());
        events.insert(events.end(), c.end.begin(), c.end.end());
        EXPECT_EQ(scene.takeEvents(), events);
        // The document only records setBitsPerSample, so the buffer still holds floats after the 8
        // and 16 bit cases and the same comparison serves all of them.
        const Pixels result = readBuffer(scene.document.buffers[0].handle);
        if (c.pushed) {
            expectPixels(result, expected(image, 0.5f, curves, scene.views), "mapped in place");
            expectPixels(scene.document.undoImage, image, "the undo state holds the image");
        } else {
            expectPixels(result, image, "unchanged");
        }
    }
}

// The shipped operators through the whole pipeline: the image OK leaves is
// what the operator makes of it by itself, through the same curves and
// levels.
TEST_F(PipelineTest, OkGivesEachShippedOperatorsOwnOutput) {
    loadOperators();
    std::vector<std::string> classNames;
    hssdk::listServiceSuffixes(hssdk::tonemapFactoryKeyPrefix, classNames);
    // The pipeline and the reference calculation each take their operator from a model of their
    // own, so each can be selected on its own buffers.
    ParameterModel model(classNames, user), reference(classNames, user);
    ASSERT_EQ(model.operators.size(), 3u);
    // Scale 20 gives samples from about 0.6 to 63, mostly far above 1, so the operators have a
    // range to compress.
    Pixels image = pattern(120, 80, 3, 20.0f);
    const Pixels small = pattern(40, 27, 3, 20.0f);
    const double gammaCurve[] = {0.0, 0.6, 0.8, 0.9, 1.0};
    const CurveTable curves[3] = {{gammaCurve, 5}, {gammaCurve, 5}, {gammaCurve, 5}};
    for (size_t i = 0; i < model.operators.size(); ++i) {
        SCOPED_TRACE(model.operators[i].displayName);
        // A new Scene for each operator, because OK overwrites the image. Its scaling operator
        // stays out of this test: setUp gets the one from the model.
        Scene scene(image, small);
        scene.views.low[0] = 10;
        scene.views.high[3] = 230;
        RecordingControls controls;
        model.selectOperator(i, scene.document.buffers[0].handle, scene.document.buffers[1].handle, controls, user);
        TonemapPipeline pipeline(scene.document, scene.views, 3);
        ASSERT_TRUE(pipeline.setUp(model.operators[i]));
        pipeline.setOutputCurves(curves);
        pipeline.restart();
        pipeline.wait();
        ASSERT_TRUE(pipeline.applyToDocument(output32Bit));
        const Pixels result = readBuffer(scene.document.buffers[0].handle);

        // The operator alone on copies of the same buffers.
        hssdk::ImageBuffer source = makeBuffer(image), sourceSmall = makeBuffer(small);
        // The source is made again from image, since buffer 0 of the scene holds the mapped result
        // by now.
        hssdk::ImageBuffer out = makeBuffer(Pixels{image.width, image.height, 3, std::vector<float>(image.samples.size())});
        reference.selectOperator(i, source.handle, sourceSmall.handle, controls, user);
        const TonemapOperator& op = reference.operators[i];
        hssdk::ActionPipeline run(2);
        // process() is given the run before start(), and the output is read after wait(). The
        // operator travels as the context pointer, because the callback is a lambda without
        // captures and finds it again in job->context.
        ASSERT_EQ(op.tonemapClass->process(op.tonemap, run.handle, 0, source.handle, out.handle,
                                           const_cast<TonemapOperator*>(&op), "tonemap",
                                           [](hssdk::RegionJob* job) {
                                               auto* self = static_cast<TonemapOperator*>(job->context);
                                               self->tonemapClass->processRegion(self->tonemap, job);
                                           }),
                  1);
        run.start();
        run.wait();
        Pixels own = readBuffer(out.handle);
        const size_t stride = size_t(own.width) * 3 * sizeof(float);
        applyCurves(own.samples.data(), stride, own.width, own.height, 3, curves);
        float low[4], high[4];
        levelVectors(scene.views.low, scene.views.high, 3, low, high);
        applyLevels(own.samples.data(), stride, own.width, own.height, 3, low, high);
        // Compared exactly, without the tolerance of expectPixels: the same operator, curves and
        // levels on the same input must give the same floats, however the work is split up.
        EXPECT_EQ(result.samples, own.samples);
        // Guards against an empty success, where both ways hand back the input unchanged.
        EXPECT_NE(result.samples, image.samples);
    }
}

} // namespace
