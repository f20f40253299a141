// Automatic display exposure: the mean luminance of the measuring area,
// taken over float image regions on the pipeline's workers, and the
// exposure that maps it to 0.35 (log2(0.35 / mean) EV). The frame queues
// the visible areas as the user scrolls and measures the oldest one next;
// slow runs keep the queue short so the display follows the latest area.

#include "views/ImageFrame.h"

#include "app/FormatText.h"
#include "views/ImageView.h"

#include "helioscribe/image/PixelFormat.h"
#include "helioscribe/system/NumberEntry.h"
#include "hssdk/App.h"
#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/Properties.h"

#include "tyx/Application.h"
#include "tyx/NumFormatEdit.h"
#include "tyx/Slider.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <limits>

using helioscribe::image::LockedRegion;

// Measures float pixels into sums, turns their mean into an exposure and renders the image with
// it. The pipeline's stages reset, measure, compute, render and present; they hand results on
// through meanLuminance_ and exposureChange_, where a zero change in auto mode leaves the picture
// as it is. Scrolling queues areas, a posted message takes the oldest and starts a run, and the
// finish message posts the next while areas wait. A dragged or typed exposure runs the same
// pipeline with the measuring stages disabled. The handlers change the area or exposure while no
// run is in progress, because the stages read both.
void ImageFrame::MeasureRegion(const LockedRegion& region, const RECT& area, MeasureSum& sum) {
    const auto* descriptor = region.descriptor;
    // The rows below are read as floats, so other sample formats are skipped. They add nothing to
    // the sum, and a run without pixels ends in a NaN mean and an unchanged exposure.
    if (!descriptor || !region.data || descriptor->bitsPerSample != 32 ||
        descriptor->sampleFormat != helioscribe::image::sampleFormatFloat)
        return;
    const uint64_t channels = descriptor->channels;
    // One channel is taken as the luminance itself; with three or four the first three are
    // weighted and a fourth is ignored.
    if (channels != 1 && channels != 3 && channels != 4) return;
    const RECT bounds{region.x, region.y, region.x + region.width, region.y + region.height};
    // Both rectangles exclude their right and bottom edges, so two that merely touch share no
    // pixel.
    if (!(bounds.left < area.right && area.left < bounds.right && bounds.top < area.bottom && area.top < bounds.bottom))
        return;
    const LONG left = std::max(bounds.left, area.left), right = std::min(bounds.right, area.right);
    const LONG top = std::max(bounds.top, area.top), bottom = std::min(bounds.bottom, area.bottom);
    // An inverted area (a visible side of 20 pixels or less) can pass the
    // overlap test inside a larger region but holds no pixel.
    if (right <= left || bottom <= top) return;
    // The stride spans the region's full width plus rowSkip bytes, not the clipped part that is
    // summed. It is computed in 64 bits so that wide rows cannot overflow an int.
    const int64_t rowBytes = int64_t(descriptor->bytesPerPixel) * region.width + region.rowSkip;
    float regionSum = 0.0f;
    for (LONG y = top; y < bottom; ++y) {
        // Image coordinates become offsets from the region's origin: whole rows are counted in
        // bytes, then columns in floats, which is why the cast sits between the two additions.
        const auto* row = reinterpret_cast<const float*>(static_cast<const char*>(region.data) +
                                                         int64_t(y - region.y) * rowBytes) +
                          uint64_t(left - region.x) * channels;
        if (channels == 1) {
            for (LONG x = left; x < right; ++x) regionSum += *row++;
        } else {
            // The weights add up to 1, so a grey pixel of 0.5, 0.5, 0.5 counts 0.5, the same as in
            // a one-channel image.
            for (LONG x = left; x < right; ++x, row += channels)
                regionSum += 0.212656f * row[0] + 0.715158f * row[1] + 0.072186f * row[2];
        }
    }
    sum.count += uint64_t(right - left) * uint64_t(bottom - top);
    sum.sum += double(regionSum);
}

// Weights the mean by pixels instead of averaging the partial means: sums of 50 over 100 pixels
// and 30 over 300 give 80 / 400 = 0.2, not 0.3.
double ImageFrame::ReduceMeasure(const MeasureSum* sums, size_t count) {
    uint64_t pixels = 0;
    double total = 0.0;
    for (size_t i = 0; i < count; ++i) {
        pixels += sums[i].count;
        total += sums[i].sum;
    }
    // NaN stands for "nothing measured"; it fails the mean > 0 tests in TargetExposure and in the
    // render and present stages.
    if (pixels == 0) return std::numeric_limits<double>::quiet_NaN();
    return total / double(pixels);
}

// The factor is 1 / 0.35. A mean of 0.35 gives 0 EV, 0.7 gives -1, and 0.0875 gives log2(0.25)
// negated, +2.
std::optional<double> ImageFrame::TargetExposure(double mean) {
    // Written as a negation so that NaN is turned away along with zero and negative means, none of
    // which has a usable logarithm.
    if (!(mean > 0.0)) return std::nullopt;
    return -std::log2(mean * 2.857142857142857);
}

// Cuts a fifth off each side: a view of 1000 x 500 at 0, 0 gives 200, 100 to 800, 400. For a side
// of 20 or less the whole length is cut from both ends, so the area comes out inverted and
// MeasureRegion counts no pixel in it.
RECT ImageFrame::MeasuringArea(int x, int y, int width, int height) {
    const int dx = width > 20 ? width / 5 : width;
    const int dy = height > 20 ? height / 5 : height;
    return RECT{x + dx, y + dy, x + width - dx, y + height - dy};
}

double ImageFrame::RunsPerSecond(DWORD startTick, DWORD endTick) {
    // Unsigned subtraction gives the right span even when the tick count wraps to zero between
    // start and end.
    const DWORD elapsed = endTick - startTick;
    // A run shorter than the tick resolution counts as infinitely fast, which AreaQueueLimit maps
    // to the longest queue.
    if (elapsed == 0) return std::numeric_limits<double>::infinity();
    return 1000.0 / double(elapsed);
}

// Allows about half a second of queued work, between 1 and 7 areas: a run of 400 ms is 2.5 runs a
// second and gives 2, while anything above 12 a second gives 7.
int ImageFrame::AreaQueueLimit(double runsPerSecond) {
    for (int limit = 1; limit < 7; ++limit)
        if (runsPerSecond <= 2.0 * limit) return limit;
    return 7;
}

// Returns false for a repeat of the newest area, so the caller posts no message for it. Otherwise
// the oldest areas make room: with five queued and a limit of 3, three go and the new one becomes
// the third. A limit below 1 counts as 1.
bool ImageFrame::AreaQueue::Add(const RECT& area, int limit) {
    if (!areas_.empty()) {
        const RECT& newest = areas_.at(areas_.size() - 1);
        if (newest.left == area.left && newest.top == area.top && newest.right == area.right &&
            newest.bottom == area.bottom)
            return false;
    }
    while (!areas_.empty() && areas_.size() >= uint64_t(std::max(limit, 1))) areas_.popFront();
    return areas_.pushBack(area);
}

// Hands out the oldest area; with an empty queue the caller's rectangle stays untouched.
bool ImageFrame::AreaQueue::Take(RECT& area) {
    if (areas_.empty()) return false;
    area = areas_.front();
    areas_.popFront();
    return true;
}

// The format supplies a plus sign for positive values, as printf prints just the minus: 1.5 reads
// "+1.5" and 0 reads "0.0".
std::string ImageFrame::ExposureText(double ev) { return formatText(ev > 0.0 ? "+%.1f" : "%.1f", ev); }

// --- The exposure pipeline --------------------------------------------------------------

namespace {

// The reset, measure and compute stages share this name, by which ApplyExposure disables them and
// OnMeasureNextArea enables them again.
const char* const AutoStage = "autoExposure";
const char* const ExposureStage = "exposure";

// Gives null for a null window, so callers need to test just the handle. The qualified call takes
// the base class's handle even where a derived class overrides GetHandle.
HWND handleOf(const tyx::Window* window) { return window ? window->tyx::Window::GetHandle() : nullptr; }

// The curve the view renders with: none up to gamma 1.001.
const helioscribe::image::DisplayLookup* displayCurve(ImageDoc& document) {
    if (document.GetGamma() <= 1.001) return nullptr;
    return reinterpret_cast<const helioscribe::image::DisplayLookup*>(document.GetDisplayCurve());
}

} // namespace

// Prefers the host's processor count; without host services, after an exception or with a count
// below 1 it falls back to the system's, and the result is at least 1.
int ImageFrame::WorkerCount() {
    try {
        if (hssdk::appServices) {
            const int count = hssdk::App::getSystemProperties().getInt("cpu.count");
            if (count > 0) return count;
        }
    } catch (...) {
    }
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return int(std::max<DWORD>(info.dwNumberOfProcessors, 1));
}

// The wait after the cancel is what lets callers change or delete what the stages use. Exceptions
// end here because the frame's destructor comes this way too.
void ImageFrame::CancelAndWait(hssdk::ActionPipeline* pipeline) {
    if (!pipeline) return;
    try {
        pipeline->cancel();
        pipeline->wait();
    } catch (...) {
    }
}

bool ImageFrame::IsPipelineRunning() const {
    try {
        return pipeline_ && pipeline_->isRunning();
    } catch (...) {
        return false;
    }
}

void ImageFrame::StopPipeline() { CancelAndWait(pipeline_); }

// The stages hold a pointer to this frame and work on its buffers, so the run has to stop before
// either goes. The null pointer lets CreatePipeline build anew.
void ImageFrame::DeletePipeline() {
    StopPipeline();
    delete pipeline_;
    pipeline_ = nullptr;
    buffers_.clear();
}

// Does nothing while a pipeline exists. The stages and buffers chosen here depend on
// autoExposure_, so a change of that flag needs DeletePipeline first.
void ImageFrame::CreatePipeline() {
    if (pipeline_ || !document_) return;
    const int workers = WorkerCount();
    buffers_.clear();
    buffers_.push_back(document_->GetImageBuffer());
    hssdk::ImageBuffer* shown = document_->GetDisplayBuffer();
    // An empty buffer holds the place of a missing display, which keeps the order fixed: the image
    // at 0, the display buffers from 1.
    buffers_.push_back(shown ? *shown : hssdk::ImageBuffer(nullptr));
    bool second = false;
    // Auto mode renders into a second display buffer while the first is on screen. If none can be
    // created, the single buffer is used and refreshed through UpdatePreview.
    if (autoExposure_ && shown && shown->handle) {
        hssdk::ImageBuffer other = hssdk::DisplayBufferUtil::create(
            int32_t(hssdk::imageBufferServices->getWidth(shown->handle)),
            int32_t(hssdk::imageBufferServices->getHeight(shown->handle)));
        if (other.handle) {
            if (ImageView* view = GetImageView()) view->AddDisplayBuffer(other);
            buffers_.push_back(other);
            second = true;
        }
    }
    try {
        pipeline_ = new hssdk::ActionPipeline(uint64_t(workers), this);
    } catch (...) {
        pipeline_ = nullptr;
        return;
    }
    // The first automatic run renders into the new buffer, because index 0 is the one being shown.
    nextDisplayIndex_ = second ? 1 : 0;
    displayBufferCount_ = second ? 2 : 1;
    if (autoExposure_) {
        measureStart_ = MeasureSum{};
        // The pipeline is given the addresses of measureStart_ and reduction_, so both are members
        // and not locals of this method.
        reduction_ = helioscribe::image::RegionReduction{this, sizeof(MeasureSum), &measureStart_, &MergeMeasure};
        pipeline_->addStage(&ImageFrame::ResetMeasureStage, this, AutoStage);
        pipeline_->processImages({buffers_[0]}, reinterpret_cast<hssdk::RegionFunction>(&MeasureRegionStage), this,
                                 AutoStage, 0, nullptr, nullptr, nullptr, &reduction_);
        pipeline_->addStage(&ImageFrame::ComputeExposureStage, this, AutoStage);
    }
    renderBand_ = RenderBandFor(
        buffers_[0].handle ? int32_t(hssdk::imageBufferServices->getWidth(buffers_[0].handle)) : 0);
    pipeline_->processImages(buffers_, reinterpret_cast<hssdk::RegionFunction>(&RenderRegionStage), this,
                             ExposureStage, 0, nullptr, nullptr, renderBand_.size, nullptr);
    pipeline_->addStage(&ImageFrame::PresentDisplayStage, this, ExposureStage);
}

// Zeroes the results first, so a run that measures nothing leaves exposureChange_ at 0 and the
// render and present stages do nothing.
void ImageFrame::ResetMeasureStage(void* context) {
    auto* frame = static_cast<ImageFrame*>(context);
    frame->meanLuminance_ = 0.0;
    frame->targetExposure_ = 0.0;
    frame->exposureChange_ = 0.0;
    frame->startTick_ = GetTickCount();
}

// Adds into the job's own reduction data and not into the frame; MergeMeasure joins the partial
// sums afterwards.
void ImageFrame::MeasureRegionStage(helioscribe::image::RegionJob* job) {
    auto* frame = static_cast<ImageFrame*>(job->context);
    auto* sum = static_cast<MeasureSum*>(job->reductionData);
    if (!sum || job->regionCount < 1 || !job->regions[0]) return;
    MeasureRegion(*job->regions[0], frame->measuringArea_, *sum);
}

void ImageFrame::MergeMeasure(helioscribe::image::RegionReductionSummary* summary) {
    auto* frame = static_cast<ImageFrame*>(summary->result);
    std::vector<MeasureSum> sums;
    for (uint64_t i = 0; i < summary->count; ++i) sums.push_back(*static_cast<const MeasureSum*>(summary->copies[i]));
    frame->meanLuminance_ = ReduceMeasure(sums.data(), sums.size());
}

// Stores present minus target: a mean of 0.7 with the document at 0 EV gives target -1 and a
// change of 1. A nonzero change is the signal for rendering and swapping buffers.
void ImageFrame::ComputeExposureStage(void* context) {
    auto* frame = static_cast<ImageFrame*>(context);
    const std::optional<double> target = TargetExposure(frame->meanLuminance_);
    if (!target || !frame->document_) return;
    frame->targetExposure_ = *target;
    const double present = frame->document_->GetExposure();
    if (*target == present) {
        frame->exposureChange_ = 0.0;
        return;
    }
    frame->exposureChange_ = present - *target;
    frame->document_->SetExposure(*target, false);
}

void ImageFrame::RenderRegionStage(helioscribe::image::RegionJob* job) {
    auto* frame = static_cast<ImageFrame*>(job->context);
    ImageDoc* document = frame->document_;
    if (!document) return;
    if (frame->autoExposure_ && (frame->exposureChange_ == 0.0 || !(frame->meanLuminance_ > 0.0))) return;
    // Region 0 is the image, so display buffer n is found at region n + 1.
    const uint64_t target = uint64_t(frame->nextDisplayIndex_) + 1;
    if (job->regionCount <= target || !job->regions[0] || !job->regions[target]) return;
    RenderRegion(*job->regions[0], *job->regions[target], document->GetExposure(), document->GetOffset(),
                 displayCurve(*document));
}

bool ImageFrame::RenderRegion(const LockedRegion& image, const LockedRegion& display, double exposure, double offset,
                              const helioscribe::image::DisplayLookup* curve) {
    // Passed on through a cast, so this struct's layout has to match hssdk::PixelConversion field
    // by field. A null curve means none is applied.
    const helioscribe::image::PixelConversion conversion{float(exposure), float(offset), curve, &image, &display};
    return hssdk::ImageUtil::convertRegion(reinterpret_cast<const hssdk::PixelConversion*>(&conversion));
}

ImageFrame::RenderBand ImageFrame::RenderBandFor(int32_t imageWidth) {
    constexpr int32_t bandPixels = 1 << 18;
    const int32_t width = imageWidth > 0 ? imageWidth : 1;
    // Aims at 262144 pixels a band, within 1 to 256 rows: a width of 4000 gives 65 rows, 1000
    // would give 262 and is held at 256, and 300000 still gets one.
    return RenderBand{{width, std::clamp(bandPixels / width, 1, 256)}};
}

void ImageFrame::PresentDisplayStage(void* context) {
    auto* frame = static_cast<ImageFrame*>(context);
    if (frame->autoExposure_ && frame->displayBufferCount_ > 1) {
        // Without a new exposure nothing was rendered, so the shown buffer and the next index both
        // stay. Otherwise the fresh buffer is shown and the other one becomes the next target.
        if (frame->exposureChange_ != 0.0 && frame->meanLuminance_ > 0.0) {
            if (ImageView* view = frame->GetImageView()) view->SelectDisplayBuffer(frame->nextDisplayIndex_);
            frame->nextDisplayIndex_ = frame->nextDisplayIndex_ < 1 ? 1 : 0;
        }
        return;
    }
    if (frame->document_) frame->document_->UpdatePreview(nullptr);
}

void ImageFrame::started(int32_t*) {}

void ImageFrame::finished() {
    // SendNotifyMessage does not wait for a window of another thread, so the window's thread can
    // sit in the pipeline's wait without a deadlock.
    if (HWND frame = tyx::Window::GetHandle()) SendNotifyMessageW(frame, ImageFrameMessage::PipelineFinished, 0, 0);
}

// --- The document's preview ----------------------------------------------------------------

bool ImageFrame::DocumentPreviewing() const { return document_ && document_->IsPreviewActive(); }

// The frame's own preview: the image itself at its size, no extra buffers.
bool ImageFrame::BeginPreview() {
    if (!document_ || !document_->BeginPreview(2, 0, nullptr)) return false;
    framePreview_ = 1;
    return true;
}

// Ends only a preview this frame began, never another component's.
void ImageFrame::EndPreview(bool keep) {
    if (!document_ || !framePreview_) return;
    // Cleared before the document is called, so a call that comes back here during it finds no
    // preview to end.
    framePreview_ = 0;
    document_->EndPreview(keep);
}

// --- The strip's exposure controls ----------------------------------------------------------

void ImageFrame::FocusView() {
    if (HWND view = handleOf(GetClient())) SetFocus(view);
}

void ImageFrame::ShowDocumentExposure() {
    if (!document_) return;
    ShowExposureText(document_->GetExposure());
    if (tyx::Slider* slider = ExposureSlider()) slider->SetValue(document_->GetExposure());
}

void ImageFrame::EnableExposureControls(bool sliderAndEdit, bool autoBox) {
    for (int id : {int(EditPane), int(SliderPane)})
        if (HWND control = handleOf(GetStripControl(id))) EnableWindow(control, sliderAndEdit);
    if (HWND box = handleOf(GetStripControl(AutoPane))) EnableWindow(box, autoBox);
}

// Renders with a given exposure: the run is stopped first because the render stage reads the
// exposure from the document.
void ImageFrame::ApplyExposure(double ev) {
    if (!document_) return;
    CreatePipeline();
    if (!pipeline_) return;
    StopPipeline();
    try {
        // With the measuring stages enabled, ComputeExposureStage would replace the value set on
        // the next line.
        pipeline_->disableStage(AutoStage);
        document_->SetExposure(ev, false);
        pipeline_->start();
    } catch (...) {
    }
}

void ImageFrame::OnExposureScroll(UINT code, tyx::IScrollBar&) {
    if (!strip_ || !document_) return;
    if (code == TB_ENDTRACK) {
        FocusView();
        exposureChanging_ = 0;
        // If a run is still going, its preview stays open; exposureChanging_ is already 0, so
        // OnPipelineFinished ends it.
        if (pipeline_ && !IsPipelineRunning()) {
            EndPreview(true);
            previewOwned_ = 0;
        }
        return;
    }
    tyx::Slider* slider = ExposureSlider();
    if (!slider) return;
    const double v = slider->GetValue();
    if (v == document_->GetExposure()) return;
    exposureChanging_ = 1;
    // Set before the preview begins, so that OnPreviewStarted takes it for the frame's own and
    // neither disables the controls nor stops the pipeline.
    previewOwned_ = 1;
    if (!DocumentPreviewing()) BeginPreview();
    ApplyExposure(v);
    ShowExposureText(v);
}

int ImageFrame::OnExposureEdit(UINT, NMHDR*) {
    auto* edit = tyx::DispatchCast::To<tyx::NumFormatEdit>(GetStripControl(EditPane));
    tyx::Slider* slider = ExposureSlider();
    if (!edit || !slider || !document_) return 0;
    // A text that is not one number ("3-2", "-", "", "2e1") is no exposure,
    // whatever number it begins with: the slider and the picture show the
    // one the box read before it was typed.
    const helioscribe::system::FollowedNumber shown = helioscribe::system::followedNumber(
        edit->ReadNumber(), edit->NumberBeforeTyping(), [](double ev) { return ev >= -16.0 && ev <= 16.0; });
    edit->ShowValid(shown.taken);
    if (!shown.number) return 0;
    const double v = *shown.number;
    if (v == slider->GetValue()) return 0;
    // The slider takes the value before messages are pumped; the comparison after the pump uses it
    // to tell whether a newer one arrived.
    slider->SetValue(v);
    StopPipeline();
    const std::weak_ptr<int> alive = lifetime_;
    if (tyx::Application* application = tyx::currentApplication()) application->PumpMessages();
    // The frame may have been closed meanwhile, or deleted with its controls.
    if (alive.expired() || !tyx::Window::GetHandle() || !document_) return 0;
    // A key handled while the queue was pumped applied a newer value:
    // this older one must not replace it.
    slider = ExposureSlider();
    if (!slider || slider->GetValue() != v) return 0;
    previewOwned_ = 1;
    // Unlike a drag, this does not set exposureChanging_, so the finish of the single run closes
    // the preview.
    BeginPreview();
    ApplyExposure(v);
    return 0;
}

void ImageFrame::OnAutoClicked() {
    // The old pipeline was built for the other mode and may still be writing to the second display
    // buffer, which is removed below.
    DeletePipeline();
    HWND box = handleOf(GetStripControl(AutoPane));
    const bool checked = box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!checked) {
        if (ImageView* view = GetImageView()) view->RemoveDisplayBuffer(1);
        autoExposure_ = 0;
        areas_.Clear();
        EndPreview(true);
        if (document_ && !document_->IsBusy()) {
            EnableExposureControls(true, true);
            ShowDocumentExposure();
        }
    } else if (document_ && !document_->IsBusy() && !DocumentPreviewing()) {
        // The order counts: CreatePipeline reads autoExposure_, and OnViewAreaChanged ignores
        // areas while the box is disabled.
        autoExposure_ = 1;
        CreatePipeline();
        EnableExposureControls(false, true);
        const RECT visible = document_->GetVisibleRect();
        OnViewAreaChanged(visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top);
    }
    FocusView();
}

void ImageFrame::OnViewAreaChanged(int x, int y, int width, int height) {
    HWND box = handleOf(GetStripControl(AutoPane));
    // A disabled Auto box means another component's preview is on; areas seen then are dropped,
    // and OnPreviewEnded queues the visible one afresh.
    if (!autoExposure_ || !box || !IsWindowEnabled(box) || !document_ || document_->IsBusy()) return;
    const RECT area = MeasuringArea(x, y, width, height);
    areaQueueLimit_ = AreaQueueLimit(runsPerSecond_);
    if (areas_.Add(area, int(areaQueueLimit_))) PostMessageW(tyx::Window::GetHandle(), ImageFrameMessage::MeasureNextArea, 0, 0);
}

LRESULT ImageFrame::OnMeasureNextArea(WPARAM, LPARAM) {
    // Tested before Take, so an area is not lost while a run is going; OnPipelineFinished posts
    // this message again for it.
    if (areas_.IsEmpty() || !pipeline_ || IsPipelineRunning()) return 0;
    areas_.Take(measuringArea_);
    StopPipeline();
    try {
        pipeline_->enableStage(AutoStage);
        // One preview spans a whole series of areas: exposureChanging_ stays 1 until a run
        // finishes with the queue empty.
        if (!exposureChanging_) {
            exposureChanging_ = 1;
            previewOwned_ = 1;
            BeginPreview();
        }
        pipeline_->start();
    } catch (...) {
    }
    return 0;
}

LRESULT ImageFrame::OnPipelineFinished(WPARAM, LPARAM) {
    runsPerSecond_ = RunsPerSecond(startTick_, GetTickCount());
    if (autoExposure_) {
        if (areas_.IsEmpty())
            exposureChanging_ = 0;
        else
            PostMessageW(tyx::Window::GetHandle(), ImageFrameMessage::MeasureNextArea, 0, 0);
    }
    if (!exposureChanging_) {
        EndPreview(true);
        // The frame's own preview is over, whoever began it: a preview of
        // another component is heard again (a typed value or a drag whose
        // last run outlived the track end would leave the flag set).
        previewOwned_ = 0;
    }
    if (autoExposure_) ShowDocumentExposure();
    tyx::Application* application = tyx::currentApplication();
    if (tyx::Window* main = application ? application->GetMainWindow() : nullptr)
        if (HWND handle = main->tyx::Window::GetHandle()) SendMessageW(handle, WM_ENTERIDLE, 0, 0);
    return 0;
}

LRESULT ImageFrame::OnPreviewStarted(WPARAM, LPARAM) {
    if (!strip_ || previewOwned_) return 0;
    EnableExposureControls(false, false);
    StopPipeline();
    return 0;
}

LRESULT ImageFrame::OnPreviewEnded(WPARAM, LPARAM) {
    if (!strip_ || previewOwned_) return 0;
    // Comes before OnViewAreaChanged, which needs the Auto box enabled. The slider and edit stay
    // off in auto mode.
    EnableExposureControls(!autoExposure_, true);
    ShowDocumentExposure();
    if (autoExposure_ && document_) {
        const RECT visible = document_->GetVisibleRect();
        OnViewAreaChanged(visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top);
    }
    return 0;
}
