/*
 * Connects the tone-mapping dialog to the preview pipeline, holding the preview document, the
 * pipeline and the output curves. A change to the curves stops the pipeline before the tables are
 * rebuilt, because it works from pointers into them, and then hands the selected tables over
 * again. The pipeline gets this object at construction and reports back through it: levels,
 * histograms, the finished preview and progress. OK applies the operator to the document, Cancel
 * just stops and closes, and onDestroy ends the preview.
 */
#include "helioscribe/quendrik/PipelineProcessing.h"

#include "helioscribe/quendrik/DocumentAccess.h"
#include "hssdk/App.h"
#include "hssdk/FileDialog.h"
#include "hssdk/gui/Controls.h"
#include "hssdk/gui/WindowServices.h"

namespace helioscribe::quendrik {

namespace {

// Message-box flags: OK button, error icon.
constexpr uint32_t errorBoxFlags = 16;
// The caption of the plug-in's message boxes (string 112).
constexpr uint32_t captionText = 112;

template <typename T>
T* controlOf(hssdk::Form& form, int64_t id) {
    hssdk::WindowFactoryT<T> factory;
    return dynamic_cast<T*>(form.getControl(int32_t(id), &factory));
}

} // namespace

// The pipeline's initializer dereferences document_, and the curves read it too, so document_ must
// be declared before both: members are built in declaration order.
PipelineProcessing::PipelineProcessing(TonemapDlg& dialog, std::unique_ptr<PreviewDocument> document,
                                       uint64_t threads)
    : dialog_(dialog),
      document_(std::move(document)),
      pipeline_(*document_, *this, threads),
      curves_(std::make_unique<OutputCurves>(dialog.channelCount, document_->curves())) {
    // A document with usable curves of its own starts in computed mode, and the dialog's combo box
    // takes its first selection from this value.
    if (curves_->hasDocumentCurves()) curveMode_ = curveModeComputed;
}

PipelineProcessing::~PipelineProcessing() { pipeline_.clear(); }

bool PipelineProcessing::makePreviewBuffers(TonemapDlg& dialog) {
    // Without an operator OK would change the document without tone-mapping it.
    if (dialog.model.operators.empty())
        if (hssdk::Window* ok = dialog.getControl(okButtonId)) ok->disable();
    if (!dialog.previewControl) return false;
    const hssdk::Size size = dialog.previewControl->getDisplaySize();
    // False when the display buffer is missing or empty; the dialog then ends its setup early.
    return size.cx > 0 && size.cy > 0 && document_->beginPreview(size.cx, size.cy);
}

void PipelineProcessing::stop(TonemapDlg&) { pipeline_.stop(); }

void PipelineProcessing::operatorSelected(TonemapDlg&, TonemapOperator& op) {
    // The operator is set up first, then given the current curve tables, and only then does the
    // preview start.
    pipeline_.setUp(op);
    useSelectedCurves();
    pipeline_.restart();
}

void PipelineProcessing::parametersChanged(TonemapDlg&) { pipeline_.restart(); }

// Leaves the pipeline stopped. A caller that wants a new preview restarts it, as the dialog does
// after the Rec. 709 box changes; during creation there is no operator to run yet.
void PipelineProcessing::transferChanged(TonemapDlg&, int32_t transfer, double gamma) {
    pipeline_.stop();
    curves_->setTransfer(transfer == 2, gamma);
    useSelectedCurves();
}

void PipelineProcessing::useSelectedCurves() { pipeline_.setOutputCurves(curves_->selected(curveMode_)); }

bool PipelineProcessing::isChecked(int32_t id) {
    auto* box = controlOf<hssdk::Button>(dialog_, id);
    return box && box->isChecked() == 1;
}

void PipelineProcessing::setRawPreview(TonemapDlg&, bool raw) { document_->setRawPreview(raw); }

// Switching a flag on saves the present levels as the manual ones, and switching it off puts them
// back, so a trip through automatic mode does not lose what the user had set.
void PipelineProcessing::setAutomatic(int32_t flag, bool on) {
    HistogramControl* histogram = dialog_.histogramControl;
    if (!histogram) return;
    pipeline_.stop();
    HistogramState& state = histogram->state;
    uint64_t flags = state.autoFlags;
    // Flag 1 covers channel 0 alone, and flag 2 covers channels 1 to 3.
    const int first = flag == 1 ? 0 : 1, last = flag == 1 ? 0 : 3;
    for (int channel = first; channel <= last; ++channel) {
        if (on) {
            manualLow_[channel] = state.low[channel];
            manualHigh_[channel] = state.high[channel];
        } else {
            histogram->setLow(int32_t(manualLow_[channel]), channel);
            histogram->setHigh(int32_t(manualHigh_[channel]), channel);
        }
    }
    // With flags at 1, switching flag 2 on gives 3, and switching it off again gives 1.
    flags = on ? (flags | uint64_t(flag)) : (flags & ~uint64_t(flag));
    // The control answers with a notification, which restarts the pipeline.
    histogram->setAutoFlags(flags, true);
}

// Returns true when the notification was dealt with here; false leaves it to the dialog's own
// switch.
bool PipelineProcessing::onNotify(TonemapDlg& dialog, int64_t id, intptr_t, int& result) {
    result = 0;
    switch (id) {
    case previewCheckId:
        dialog.previewOn = isChecked(previewCheckId) ? 1 : 0;
        pipeline_.setPreview(dialog.previewOn == 1);
        return true;
    case curveComboId:
        pipeline_.stop();
        // The selected index is used as the curve mode itself, so the order of the combo box
        // entries must match the mode constants.
        if (auto* combo = controlOf<hssdk::ComboBox>(dialog, curveComboId)) curveMode_ = combo->getSelection();
        dialog.showCurveControls(curveMode_);
        useSelectedCurves();
        if (dialog.previewOn == 1) pipeline_.restart();
        return true;
    case invertCheckId:
        pipeline_.stop();
        curves_->setInvert(isChecked(invertCheckId));
        useSelectedCurves();
        pipeline_.restart();
        return true;
    case curveLoadButtonId:
        loadCurveFile();
        return true;
    case histogramControlId:
        pipeline_.stop();
        pipeline_.restart();
        return true;
    case autoLumCheckId:
        setAutomatic(1, isChecked(autoLumCheckId));
        return true;
    case autoContrastCheckId:
        setAutomatic(2, isChecked(autoContrastCheckId));
        return true;
    default:
        return false;
    }
}

namespace {

// Loads the confirmed file's curves; the event's data is the output curves.
// A file without them is refused over the file dialog, which stays open.
intptr_t curveFileHook(hssdk::Window* fileDialog, int64_t code, hssdk::FileDialogEvent* event) {
    // Without the output curves there is nothing to load into, so the hook answers 0, as it does
    // for events that need no action.
    if (!event || !event->data) return 0;
    return curveFileHookAnswer(
        int32_t(code), event->text ? event->text : "", *static_cast<OutputCurves*>(event->data),
        [](void* window, const char* message) {
            if (auto* dialog = static_cast<hssdk::Window*>(window))
                dialog->messageBox(message, hssdk::App::loadString(captionText).c_str(), errorBoxFlags);
        },
        fileDialog);
}

} // namespace

void PipelineProcessing::loadCurveFile() {
    TonemapOperator* op = dialog_.model.currentOperator;
    // The last path is remembered per operator group, and the group part is empty while no
    // operator is selected.
    const std::string key = "tonemap." + (op ? op->group : std::string()) + ".last.curve.file.path";
    const char* stored = dialog_.userProperties.getString(key.c_str());
    hssdk::Window* frame = dialog_.getParent();
    if (frame) frame->disable();
    hssdk::SharedRef<hssdk::FileDialogResult> chosen;
    // An exception counts as a cancelled dialog: chosen stays empty, and the frame is enabled
    // again in either case.
    try {
        chosen = hssdk::FileDialog::open(&dialog_, stored ? stored : "", curveFileFilter, 1,
                                         hssdk::fileDialogPathMustExist | hssdk::fileDialogFileMustExist,
                                         curveFileHook, curves_.get());
    } catch (const std::exception&) {
    }
    if (frame) frame->enable();
    if (!chosen) return;
    // The hook loaded what the dialog showed; the chosen file is read once
    // more, so the curves are the returned file's whatever the hook saw.
    const std::string path = hssdk::FileDialog::getPath(chosen, 0);
    // Stopped before the curves change. Each way out below restarts the preview if it is switched
    // on.
    pipeline_.stop();
    try {
        curves_->loadFile(path);
    } catch (const hssdk::CurveException&) {
        dialog_.messageBox(invalidCurveFormat, hssdk::App::loadString(captionText).c_str(), errorBoxFlags);
        if (dialog_.previewOn == 1) pipeline_.restart();
        // The failed load left the earlier curves in place, so the preview goes on with those, and
        // the path is not remembered.
        return;
    }
    dialog_.userProperties.setString(key.c_str(), path.c_str());
    curves_->useLoadedFile();
    useSelectedCurves();
    if (hssdk::Window* label = dialog_.getControl(curveFileLabelId))
        label->setText(hssdk::FileDialog::getName(chosen, 0).c_str());
    if (dialog_.previewOn == 1) pipeline_.restart();
}

void PipelineProcessing::hideFrame(bool hide) {
    // The tool frame around the dialog; never the image view that owns a
    // dialog without one.
    hssdk::Window* frame = dialog_.getParent();
    if (!frame || frame == documents::imageView(dialog_.document)) return;
    hide ? frame->hide() : frame->show();
}

void PipelineProcessing::onOk(TonemapDlg& dialog) {
    // Without an operator there is nothing to apply.
    if (!dialog.model.currentOperator) return;
    hideFrame(true);
    pipeline_.stop();
    // On failure the frame comes back before the message, the dialog stays open and the preview
    // starts again, so the user can retry or cancel.
    if (!pipeline_.applyToDocument(dialog.outputFormat)) {
        hideFrame(false);
        dialog.messageBox(hssdk::App::loadString(undoFailedText).c_str(), hssdk::App::loadString(captionText).c_str(),
                          errorBoxFlags);
        pipeline_.restart();
        return;
    }
    // The pipeline is cleared before the dialog closes, and settings are stored only after the
    // document was changed successfully.
    pipeline_.clear();
    dialog.model.storeSettings(dialog.userProperties);
    dialog.closeDialog();
}

void PipelineProcessing::onCancel(TonemapDlg& dialog) {
    hideFrame(true);
    pipeline_.stop();
    dialog.closeDialog();
}

void PipelineProcessing::onDestroy(TonemapDlg&) {
    beginWaitCursor();
    // The pipeline lets go of its work before endPreview, because it was built on this document.
    pipeline_.clear();
    hideFrame(true);
    document_->endPreview(true);
    endWaitCursor();
}

void PipelineProcessing::setHistogram(const uint64_t* const* counts, int32_t channel) {
    if (dialog_.histogramControl) dialog_.histogramControl->setHistogram(counts, channel);
}

void PipelineProcessing::getLevels(int64_t* low, int64_t* high) {
    // Without a histogram control the caller's arrays stay untouched, so they must hold usable
    // values beforehand.
    if (!dialog_.histogramControl) return;
    const HistogramState& state = dialog_.histogramControl->state;
    for (int c = 0; c < 4; ++c) {
        low[c] = state.low[c];
        high[c] = state.high[c];
    }
}

void PipelineProcessing::showPreviewImage() {
    if (dialog_.previewControl) dialog_.previewControl->showBuffer(document_->getPreviewBuffer(2));
}

void PipelineProcessing::beginWaitCursor() {
    if (hssdk::appServices) hssdk::appServices->beginWaitCursor();
}

void PipelineProcessing::endWaitCursor() {
    if (hssdk::appServices) hssdk::appServices->endWaitCursor();
}

void PipelineProcessing::beginTask(uint32_t textId) {
    // A new progress object replaces one still present. Text and progress calls outside a task do
    // nothing.
    progress_.emplace(false);
    progress_->begin();
    setTaskText(textId);
}

void PipelineProcessing::setTaskText(uint32_t textId) {
    if (progress_) progress_->setText(hssdk::App::loadString(textId).c_str());
}

void PipelineProcessing::setTaskProgress(double fraction) {
    if (progress_) progress_->setProgress(float(fraction));
}

void PipelineProcessing::endTask() {
    if (progress_) progress_->end();
    progress_.reset();
}

} // namespace helioscribe::quendrik
