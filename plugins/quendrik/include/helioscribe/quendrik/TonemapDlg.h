#pragma once
// The tone-mapping dialog: form 103 of quendrik over a float document, in a
// tool frame of the editor. It lists every operator found under the
// factory prefix, prepares the one chosen, shows a label, an edit and a
// slider for each of its double parameters (the value logic is
// ParameterModel's), and hands everything about pixels to its
// TonemapProcessing: preview buffers, the pipeline that tone-maps the
// preview into the preview control and the histogram, output curves and
// levels, OK and Cancel.
//
// The seam to the processing: the dialog calls
//   makePreviewBuffers  once while it is created (false: creation stops);
//   stop                before any handler changes what the stages read;
//   operatorSelected    after an operator became current and was prepared;
//   parametersChanged   after a value changed: a new preview is needed;
//   transferChanged     when the transfer or its gamma changed;
//   hasDocumentCurves,
//   curveMode           while it is created: whether "Computed" is offered,
//                       and the curve mode it shows and the stages use;
//   setRawPreview       while it is created: the preview is drawn without
//                       the document's display values while "Preview" is on;
//   onNotify            first, for every control's notification;
//   onOk, onCancel      for the two buttons;
//   onDestroy           when its window goes.
// TonemapDlg::processingFactory makes it; without one the dialog runs with
// TonemapProcessing's defaults (no preview; OK stores the settings; OK and
// Cancel close the frame).
//
// Lifetime: made with new by the plug-in's execute, owned by the SDK's
// object registry once its window exists, deleted after its final event.
// GUI thread only.

#include "helioscribe/quendrik/HistogramControl.h"
#include "helioscribe/quendrik/OutputCurves.h"
#include "helioscribe/quendrik/PreviewControl.h"
#include "helioscribe/quendrik/TonemapOperators.h"

#include "hssdk/CommandClass.h"
#include "hssdk/FileDialog.h"
#include "hssdk/ImageDoc.h"
#include "hssdk/Properties.h"
#include "hssdk/gui/Controls.h"
#include "hssdk/gui/Dialog.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace helioscribe::quendrik {

inline constexpr int32_t tonemapFormId = 103;
// Posted by onShow; selects the operator of the method list.
inline constexpr uint32_t selectRequestEvent = 0xFFFF;

enum TonemapItem : int32_t {
    okButtonId = 1,
    cancelButtonId = 2,
    curveComboId = 1004,
    curveFileLabelId = 1005,
    curveLoadButtonId = 1006,
    invertCheckId = 1007,
    gammaLabelId = 1008,
    previewCheckId = 1009,
    curveFileCaptionId = 1011,
    outputFormatComboId = 1014,
    methodCaptionId = 1016,
    outputCaptionId = 1018,
    settingsCaptionId = 1020,
    autoLumCheckId = 1022,
    channelComboId = 1023,
    tabControlId = 1024,
    channelCaptionId = 1025,
    methodComboId = 1026,
    sliderTemplateId = 1027,
    editTemplateId = 1028,
    labelTemplateId = 1029,
    previousButtonId = 1030,
    defaultButtonId = 1031,
    saveSettingsButtonId = 1032,
    loadSettingsButtonId = 1033,
    autoContrastCheckId = 1034,
};

class TonemapDlg;

// The editor's wait cursor from construction to destruction, so it ends on
// every way out.
struct WaitCursor {
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

class TonemapProcessing {
public:
    virtual ~TonemapProcessing() = default;

    virtual bool makePreviewBuffers(TonemapDlg& dialog) { return true; }
    virtual void stop(TonemapDlg& dialog) {}
    virtual void operatorSelected(TonemapDlg& dialog, TonemapOperator& op) {}
    virtual void parametersChanged(TonemapDlg& dialog) {}
    virtual void transferChanged(TonemapDlg& dialog, int32_t transfer, double gamma) {}
    virtual bool hasDocumentCurves() const { return false; }
    virtual int32_t curveMode() const { return curveModeGamma; }
    virtual void setRawPreview(TonemapDlg& dialog, bool raw) {}
    // True when the processing handled the control's notification; result
    // is then the handler's answer.
    virtual bool onNotify(TonemapDlg& dialog, int64_t id, intptr_t record, int& result) { return false; }
    virtual void onDestroy(TonemapDlg& dialog) {}

    // OK: here the settings are stored and the dialog closed.
    virtual void onOk(TonemapDlg& dialog);
    // Cancel: here the dialog is closed.
    virtual void onCancel(TonemapDlg& dialog);
};

class TonemapDlg : public hssdk::Form, private ParameterControls {
public:
    // Item: the chosen menu record (the root or an operator's drop-down
    // item); document: the float document; classNames: the plug-in's list.
    TonemapDlg(hssdk::PlugInMenuItem* item, hssdk::ImageDoc* document, const std::vector<std::string>& classNames,
               hssdk::Window* parent = nullptr);
    ~TonemapDlg() override;

    hssdk::EventTable& getEventSupport() override;
    void registerEvents() override;

    // Makes the dialog's processing; null: the defaults.
    static inline std::unique_ptr<TonemapProcessing> (*processingFactory)(TonemapDlg& dialog) = nullptr;

    // Closes the tool frame around the dialog (or the dialog itself).
    void closeDialog();
    // Stop, change, restart: what every value handler does.
    void stopProcessing() { processing->stop(*this); }
    void restartProcessing() { processing->parametersChanged(*this); }

    // --- Handlers -------------------------------------------------------------------
    void onCreate();
    void onScroll(unsigned code, hssdk::ScrollBar& bar);
    int onNotify(intptr_t param);
    void onShow(intptr_t shown);
    void onSelectRequest(intptr_t);
    void onDestroy();
    // Event 6: Cancel, when creation failed.
    void onCommand(intptr_t id);
    void selectOperator();
    // A parameter's box changed: its text, when one number in range, moves
    // the value; any other text is shown white on red.
    void onEditChanged(int64_t id);
    // The current operator's first box, then the gamma box while the gamma
    // curve is in use, whose text is no number: OK keeps the dialog open
    // while there is one.
    hssdk::NumFormatEdit* unreadBox();
    void resetValues(bool previous);
    // The "Gamma" page's controls of the curve mode (the gamma row and
    // "Rec. 709" for the gamma curve; the file row and "Invert curve" for
    // user-defined curves; "Invert curve" for computed ones), shown while
    // that page is.
    void showCurveControls(int32_t mode);
    // Buttons 1032 and 1033: the current operator's values into a settings
    // file, and back from one (then "Previous" is posted as command 1030).
    void saveSettings();
    void loadSettings();
    hssdk::SharedRef<hssdk::FileDialogResult> settingsFileDialog(bool save);

    // --- State ----------------------------------------------------------------------
    hssdk::PlugInMenuItem* menuItem;
    hssdk::ImageDoc* document;
    hssdk::Properties userProperties;
    ParameterModel model;
    std::unique_ptr<TonemapProcessing> processing;
    // The windows of the value bindings, by edit and by slider id.
    std::map<int64_t, std::shared_ptr<hssdk::ValueSlider>> valueSliders;
    std::vector<ParameterRow> rows;
    PreviewControl* previewControl = nullptr;
    HistogramControl* histogramControl = nullptr;
    // 1 histogram (fewer than 3 channels) or luminance, red, green, blue.
    std::vector<std::vector<uint64_t>> histograms;
    std::vector<const uint64_t*> histogramPointers;
    int32_t previewOn = 1;
    int32_t outputFormat = 1;
    int32_t channelCount = 3;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t initialized = 0;

private:
    struct RowWindows {
        int64_t editId;
        int64_t sliderId;
        hssdk::NumFormatEdit* edit;
        hssdk::Slider* slider;
        hssdk::Window* label;
        const TonemapOperator* tonemapOperator;
    };

    // ParameterControls over the dialog's windows.
    double setBindingValue(const ValueBinding& binding, double value) override;
    void setChecked(int64_t controlId, bool checked) override;
    void rebuildTransferCurves(int32_t transfer, double gamma) override;

    std::string text(uint32_t id) const;
    void makeRows();
    void showRows(const TonemapOperator& op, bool show);
    void showPage(int32_t page);
    hssdk::ValueSlider* sliderOf(int64_t id);

    // Puts the dialog's windows in the order Tab goes through them.
    void orderTabStops();
    std::vector<RowWindows> rowWindows_;
    int32_t page_ = 0;
    void* boldFont_ = nullptr;
};

} // namespace helioscribe::quendrik
