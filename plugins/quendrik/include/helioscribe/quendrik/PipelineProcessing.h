#pragma once
// The tone-mapping dialog's processing: its TonemapPipeline over the
// document's preview buffers, fed by the dialog's operator, output curves
// and histogram levels, and feeding its preview and histogram controls.
// It carries out the Preview box, the curve mode, the invert box, the
// histogram control's notifications and its automatic boxes, OK (the image
// tone-mapped in place behind the undo state "Tone-Mapping", then the
// settings stored) and Cancel.
//
// The document is reached through a PreviewDocument, which the editor's
// document service provides; TonemapDlg::processingFactory makes this
// processing when a PreviewDocument can be had for the dialog's document.
//
// Failures: without an operator OK is disabled (and does nothing). When the undo state
// cannot be pushed OK shows string 32930 through the dialog's message box,
// changes nothing, stores nothing, shows the frame again and restarts the
// preview: the dialog stays open.
//
// Threads: handlers on the GUI thread; the view callbacks come from the
// pipeline's threads (see TonemapPipeline).

#include "helioscribe/quendrik/OutputCurves.h"
#include "helioscribe/quendrik/TonemapDlg.h"
#include "helioscribe/quendrik/TonemapPipeline.h"

#include "hssdk/AppProgress.h"
#include "hssdk/Curve.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace helioscribe::quendrik {

// String of the plug-in: the message when OK cannot keep an undo state.
inline constexpr uint32_t undoFailedText = 32930;

// A document that can hold the dialog's preview buffers.
class PreviewDocument : public PipelineDocument {
public:
    // Preview mode with buffers 1 and 2 of the size, of the image's
    // description (the second named "output"), buffer 1 the image scaled
    // down with the triangle filter and blur 0.3. False when the document
    // is busy, already previewing or out of memory.
    virtual bool beginPreview(int32_t width, int32_t height) = 0;
    // keep: the preview's result stays in the document.
    virtual void endPreview(bool keep) = 0;
    // The document's own curves (its camera response), or none.
    virtual std::vector<hssdk::Curve> curves() = 0;
};

class PipelineProcessing : public TonemapProcessing, private PipelineViews {
public:
    PipelineProcessing(TonemapDlg& dialog, std::unique_ptr<PreviewDocument> document, uint64_t threads);
    ~PipelineProcessing() override;

    bool makePreviewBuffers(TonemapDlg& dialog) override;
    void stop(TonemapDlg& dialog) override;
    void operatorSelected(TonemapDlg& dialog, TonemapOperator& op) override;
    void parametersChanged(TonemapDlg& dialog) override;
    void transferChanged(TonemapDlg& dialog, int32_t transfer, double gamma) override;
    bool onNotify(TonemapDlg& dialog, int64_t id, intptr_t record, int& result) override;
    void onDestroy(TonemapDlg& dialog) override;
    void onOk(TonemapDlg& dialog) override;
    void onCancel(TonemapDlg& dialog) override;
    bool hasDocumentCurves() const override { return curves_->hasDocumentCurves(); }
    int32_t curveMode() const override { return curveMode_; }
    void setRawPreview(TonemapDlg& dialog, bool raw) override;

    TonemapPipeline& pipeline() { return pipeline_; }
    OutputCurves& outputCurves() { return *curves_; }

private:
    // PipelineViews over the dialog's controls, the editor's wait cursor
    // and a task progress.
    void setHistogram(const uint64_t* const* counts, int32_t channel) override;
    void getLevels(int64_t* low, int64_t* high) override;
    void showPreviewImage() override;
    void beginWaitCursor() override;
    void endWaitCursor() override;
    void beginTask(uint32_t textId) override;
    void setTaskText(uint32_t textId) override;
    void setTaskProgress(double fraction) override;
    void endTask() override;

    void useSelectedCurves();
    // Button 1006: a curve file through the open dialog, its curves then
    // the user-defined ones.
    void loadCurveFile();
    void setAutomatic(int32_t flag, bool on);
    bool isChecked(int32_t id);
    void hideFrame(bool hide);

    TonemapDlg& dialog_;
    std::unique_ptr<PreviewDocument> document_;
    TonemapPipeline pipeline_;
    std::unique_ptr<OutputCurves> curves_;
    int32_t curveMode_ = curveModeGamma;
    int64_t manualLow_[4] = {0, 0, 0, 0};
    int64_t manualHigh_[4] = {255, 255, 255, 255};
    std::optional<hssdk::AppProgress> progress_;
};

} // namespace helioscribe::quendrik
