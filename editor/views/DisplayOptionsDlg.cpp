// The HDR display options dialog: three value sliders with their edits, a
// pipeline that renders the document's image into its display buffer with
// the present exposure, offset and gamma curves, and the preview that keeps
// the document's view showing it while the dialog is open.

#include "views/DisplayOptionsDlg.h"

#include "views/ImageFrame.h"

#include "helioscribe/system/NumberEntry.h"
#include "hssdk/App.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/Properties.h"
#include "hssdk/gui/WindowEvents.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

struct WaitCursor {
    WaitCursor() {
        if (hssdk::appServices && hssdk::appServices->beginWaitCursor) hssdk::appServices->beginWaitCursor();
    }
    ~WaitCursor() {
        if (hssdk::appServices && hssdk::appServices->endWaitCursor) hssdk::appServices->endWaitCursor();
    }
};

const char* const kFormat = "%.2f";

// Whether the range's end, written as a box shows it, reads as another
// number than the one typed. Only then is it written over the text, which
// would put the keys still to come in front of it: "1" typed into the
// gamma box, whose range begins at 1.001 ("1.00"), stays as typed for the
// "1.8" it begins.
bool showsAnother(double end, double typed, char decimalPoint) {
    char text[64];
    std::snprintf(text, sizeof text, kFormat, end);
    return helioscribe::system::readOneNumber(text, decimalPoint, helioscribe::system::NumberKind::decimal) != typed;
}

} // namespace

DisplayOptionsDlg::DisplayOptionsDlg(std::unique_ptr<Document> document, hssdk::Window* parent)
    : hssdk::Form(parent, TemplateId), document_(std::move(document)) {
    initialGamma_ = document_->getGamma();
    initialExposure_ = currentExposure_ = document_->getExposure();
    initialOffset_ = currentOffset_ = document_->getOffset();
    try {
        pipeline_ = std::make_unique<hssdk::ActionPipeline>(uint64_t(ImageFrame::WorkerCount()));
    } catch (...) {
        pipeline_.reset();
    }
}

DisplayOptionsDlg::~DisplayOptionsDlg() {
    stopPipeline();
    pipeline_.reset();
    if (curves_) hssdk::ImageUtil::destroyDisplayCurves(curves_);
}

hssdk::EventTable& DisplayOptionsDlg::getEventSupport() {
    static hssdk::EventTable events;
    return events;
}

void DisplayOptionsDlg::registerEvents() {
    static hssdk::LinkVoid<DisplayOptionsDlg> created(&DisplayOptionsDlg::onCreated);
    static hssdk::LinkScroll<DisplayOptionsDlg> scroll(&DisplayOptionsDlg::onScroll);
    static hssdk::LinkNotify<DisplayOptionsDlg> notify(&DisplayOptionsDlg::onNotify);
    static hssdk::LinkVoid<DisplayOptionsDlg> destroy(&DisplayOptionsDlg::onDestroy);
    addLink(hssdk::kEventCreated, &created);
    addLink(hssdk::kEventScroll, &scroll);
    addLink(hssdk::kEventNotify, &notify);
    addLink(hssdk::kEventDestroy, &destroy);
}

void DisplayOptionsDlg::setCurves(double gamma) {
    if (curves_) hssdk::ImageUtil::destroyDisplayCurves(curves_);
    curves_ = hssdk::ImageUtil::createDisplayCurves(gamma);
}

void DisplayOptionsDlg::onCreated() {
    const struct {
        hssdk::ValueSlider& value;
        int32_t slider, edit;
        double initial, min, max;
    } parameters[] = {
        {gamma_, GammaSlider, GammaEdit, initialGamma_, 1.001, 5.0},
        {exposure_, ExposureSlider, ExposureEdit, initialExposure_, -16.0, 16.0},
        {offset_, OffsetSlider, OffsetEdit, initialOffset_, -1.0, 1.0},
    };
    for (const auto& p : parameters) {
        hssdk::WindowFactoryT<hssdk::NumFormatEdit> numbers;
        auto* edit = static_cast<hssdk::NumFormatEdit*>(getControl(p.edit, &numbers));
        auto* slider = static_cast<hssdk::Slider*>(getControl(p.slider));
        if (!edit || !slider) continue;
        edit->mode = hssdk::NumFormatEdit::decimalNumber;
        slider->setPageSize(4);
        p.value.attach(slider, edit, nullptr, kFormat, p.initial, p.min, p.max);
    }

    WaitCursor wait;
    document_->setRawPreview(false);
    previewBegun_ = document_->beginPreview();
    if (!previewBegun_) {
        messageBox("Not enough memory!", "Helioscribe", 0);
        return;
    }
    setCurves(document_->getGamma());
    if (!pipeline_) return;
    const hssdk::ImageBuffer image = document_->getImageBuffer();
    const hssdk::ImageBuffer display = document_->getDisplayBuffer();
    const ImageFrame::RenderBand band =
        ImageFrame::RenderBandFor(image.handle ? int32_t(hssdk::imageBufferServices->getWidth(image.handle)) : 0);
    std::copy(band.size, band.size + 2, renderBand_);
    stagesAdded_ = pipeline_->processImages({image, display},
                                            reinterpret_cast<hssdk::RegionFunction>(&DisplayOptionsDlg::renderRegion),
                                            this, nullptr, 0, nullptr, nullptr, renderBand_, nullptr) &&
                   pipeline_->addStage(&DisplayOptionsDlg::updatePreview, this, nullptr);
}

void DisplayOptionsDlg::renderRegion(helioscribe::image::RegionJob* job) {
    auto* dialog = static_cast<DisplayOptionsDlg*>(job->context);
    if (job->regionCount < 2 || !job->regions[0] || !job->regions[1]) return;
    ImageFrame::RenderRegion(*job->regions[0], *job->regions[1], dialog->currentExposure_, dialog->currentOffset_,
                             reinterpret_cast<const helioscribe::image::DisplayLookup*>(dialog->curves_));
}

void DisplayOptionsDlg::updatePreview(void* context) { static_cast<DisplayOptionsDlg*>(context)->document_->updatePreview(); }

void DisplayOptionsDlg::stopPipeline() { ImageFrame::CancelAndWait(pipeline_.get()); }

void DisplayOptionsDlg::restart() {
    if (!pipeline_ || !stagesAdded_) return;
    try {
        pipeline_->start();
    } catch (...) {
    }
}

// Sets the parameter of the slider to the value (the restart rule: the run
// is stopped before the value changes, started after).
void DisplayOptionsDlg::change(int32_t sliderId, double v) {
    if (sliderId == GammaSlider) {
        if (v == document_->getGamma()) return;
        stopPipeline();
        document_->setGamma(v, false);
        setCurves(v);
    } else if (sliderId == ExposureSlider) {
        stopPipeline();
        document_->setExposure(v, false);
        currentExposure_ = v;
    } else {
        stopPipeline();
        document_->setOffset(v, false);
        currentOffset_ = v;
    }
    restart();
}

void DisplayOptionsDlg::onScroll(unsigned code, hssdk::ScrollBar&) {
    if (code == 8) return;  // end of scrolling
    // The slider that moved is the one whose thumb left the value it showed.
    const struct {
        hssdk::ValueSlider& value;
        int32_t id;
    } sliders[] = {{gamma_, GammaSlider}, {exposure_, ExposureSlider}, {offset_, OffsetSlider}};
    for (const auto& s : sliders) {
        if (!s.value.slider) continue;
        s.value.onScroll();
        if (s.value.changed) change(s.id, s.value.slider->getValue());
    }
}

int DisplayOptionsDlg::onNotify(intptr_t param) {
    const auto* record = reinterpret_cast<const hssdk::NotifyEventRecord*>(param);
    if (!record) return 0;
    switch (record->id) {
    case IDOK:
        // A box whose text is no number keeps the dialog open, with the keys
        // in it: what it says is not what the sliders show.
        if (hssdk::NumFormatEdit* wrong = unreadBox()) {
            wrong->refuse();
            return 0;
        }
        if (gamma_.slider && gamma_.slider->getValue() != initialGamma_) initialGamma_ = gamma_.slider->getValue();
        initialExposure_ = currentExposure_;
        initialOffset_ = currentOffset_;
        accepted_ = true;
        if (pipeline_) pipeline_->wait();
        close();
        return 0;
    case IDCANCEL:
        stopPipeline();
        close();
        return 0;
    case GammaEdit:
    case ExposureEdit:
    case OffsetEdit: {
        // Only what the user types: the numeric edit's key notification.
        if (record->code != 0) return 0;
        hssdk::ValueSlider& value = record->id == GammaEdit ? gamma_ : record->id == ExposureEdit ? exposure_ : offset_;
        if (!value.slider || !value.edit) return 0;
        // A text that is not one number ("1.500-02", "-") is marked, and the
        // slider and the picture show the number the box read before it was
        // typed.
        auto* edit = static_cast<hssdk::NumFormatEdit*>(value.edit);
        const helioscribe::system::FollowedNumber shown =
            helioscribe::system::followedNumber(edit->readNumber(), edit->numberBeforeTyping());
        edit->showValid(shown.taken);
        if (!shown.number) return 0;
        const double typed = *shown.number;
        const double v = std::clamp(typed, value.slider->getMin(), value.slider->getMax());
        value.setValue(v, shown.taken && v != typed && showsAnother(v, typed, edit->decimalPoint));
        change(record->id == GammaEdit ? GammaSlider : record->id == ExposureEdit ? ExposureSlider : OffsetSlider, v);
        return 0;
    }
    case DefaultButton: {
        const double d = document_->getDefaultExposure();
        if (!gamma_.slider || !exposure_.slider || !offset_.slider) return 0;
        if (gamma_.slider->getValue() == 2.2 && offset_.slider->getValue() == 0.0 && exposure_.slider->getValue() == d)
            return 0;
        stopPipeline();
        gamma_.setValue(2.2, true);
        document_->setGamma(2.2, false);
        setCurves(2.2);
        exposure_.setValue(d, true);
        document_->setExposure(d, false);
        currentExposure_ = d;
        offset_.setValue(0.0, true);
        document_->setOffset(0.0, false);
        currentOffset_ = 0.0;
        restart();
        return 0;
    }
    default:
        return 0;
    }
}

hssdk::NumFormatEdit* DisplayOptionsDlg::unreadBox() {
    for (hssdk::ValueSlider* value : {&exposure_, &gamma_, &offset_}) {
        auto* edit = static_cast<hssdk::NumFormatEdit*>(value->edit);
        if (edit && !edit->readNumber()) return edit;
    }
    return nullptr;
}

void DisplayOptionsDlg::onDestroy() {
    stopPipeline();
    if (accepted_) {
        if (previewBegun_) document_->endPreview(false);
    } else {
        bool changed = false;
        if (document_->getExposure() != initialExposure_) {
            document_->setExposure(initialExposure_, false);
            changed = true;
        }
        if (document_->getOffset() != initialOffset_) {
            document_->setOffset(initialOffset_, false);
            changed = true;
        }
        if (document_->getGamma() != initialGamma_) {
            document_->setGamma(initialGamma_, false);
            changed = true;
        }
        if (previewBegun_) {
            if (changed) {
                WaitCursor wait;
                document_->endPreview(true);
            } else {
                document_->endPreview(false);
            }
        }
    }
    previewBegun_ = false;
}
