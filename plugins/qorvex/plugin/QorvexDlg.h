#pragma once
// The "Generate HDRI" dialog: the exposure series with the aperture, time
// and bias of each image (read from EXIF when a file is added, editable in
// the grid), the merge options, and an OK that checks the series before it
// fills the job; and the warning it shows when exposures lie too close.
//
// GUI thread only, inside the dialog's modal loop.

#include "helioscribe/qorvexplugin/ExposureList.h"
#include "helioscribe/qorvexplugin/MergeJob.h"
#include "hssdk/FileDialog.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/gui/Controls.h"
#include "hssdk/gui/Dialog.h"

#include <memory>
#include <string>
#include <vector>

namespace helioscribe::qorvexplugin {

class QorvexWarningDlg : public hssdk::Dialog {
public:
    explicit QorvexWarningDlg(hssdk::Window* parent);
    hssdk::EventTable& getEventSupport() override;
    void registerEvents() override;
    void onInitDialog();
};

class QorvexDlg : public hssdk::Dialog {
public:
    QorvexDlg(hssdk::Window* parent, QorvexJob* job, const hssdk::ImageFormatRegistry* formats, int count,
              const char* const* files);
    hssdk::EventTable& getEventSupport() override;
    void registerEvents() override;

    void onInitDialog();
    void onShow(intptr_t shown);
    void onAddDroppedFiles(intptr_t);
    int onNotify(intptr_t param);
    // False when the file is listed already or cannot be read (a box says why).
    bool addImage(const std::string& path, const std::string& displayName);

private:
    void onAdd();
    void onLoadCurve();
    int onOK();
    void onCurveChanged();
    void onWeightingChanged();
    void updateCurveControls(int32_t mode);
    void showBox(const std::string& message, uint32_t flags);

    QorvexJob* job_;
    const hssdk::ImageFormatRegistry* formats_;
    hssdk::GridControl* grid_ = nullptr;
    hssdk::Window* removeButton_ = nullptr;
    std::unique_ptr<ExposureList> list_;
    std::vector<std::string> droppedFiles_;
};

// The hook of the curve file dialog: refuses a file whose red, green or
// blue curve cannot be loaded.
intptr_t validateCurveFile(void* dialog, int64_t code, hssdk::FileDialogEvent* event);

} // namespace helioscribe::qorvexplugin
