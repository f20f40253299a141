#pragma once
// The "Rotate image" dialog (template 407) behind "Arbitrary...": the angle,
// whether the image keeps its size, how the uncovered area is filled
// (automatic cropping, a chosen colour, the colour of pixel 0, 0) and the
// resampling filter. It is written against the SDK's window clients as a
// plug-in's dialog would be: it gets the SDK's numbered events, and the
// host deletes it when its window is gone, so make it with new, run
// doModal once and read the results from the parameters afterwards. An
// angle that is not one number is shown white on red, and OK keeps the
// dialog open while it is.
//
// GUI thread only.

#include "views/ResizeDlg.h"

#include "hssdk/gui/Dialog.h"

#include "tyx/Dib.h"
#include "tyx/DibDrawer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hssdk {
class ComboBox;
class Label;
class NumFormatEdit;
}

struct RotateParameters {
    // Degrees clockwise; normalised into [0, 360] at OK.
    double angle = 45.0;
    // 0 autocrop, 1 background colour, 2 the colour of pixel (0, 0).
    int32_t overflowMethod = 0;
    uint32_t backgroundColour = 0xFFFFFF;
    uint8_t keepSize = 0;
    // Lower case after OK.
    std::string filter = "lanczos";
};

class RotateDlg : public hssdk::Dialog {
public:
    RotateDlg(hssdk::Window* parent, RotateParameters* parameters);
    ~RotateDlg() override;

    // The angle the dialog hands on for the value typed.
    static double NormaliseAngle(double typed);

    bool AddFilterDescription(unsigned stringId);
    const std::vector<FilterDescription>& GetFilters() const { return filters_; }

    hssdk::EventTable& getEventSupport() override;
    void registerEvents() override;

    void OnInitDialog();
    int OnNotify(intptr_t record);
    bool OnEraseBkgnd(hssdk::Dc& dc);
    void OnOK();
    void OnChooseColor();
    void OnFilterChanged();
    void OnOverflowChanged();
    RECT GetWarningIconRect() const;

private:
    int SelectedFilter() const;

    tyx::Dib headerBitmap_;
    tyx::Dib pictureBitmap_;
    tyx::Dib warningBitmap_;
    tyx::DibDrawer dibDrawer_;
    HFONT boldFont_ = nullptr;
    hssdk::Label* titleLabel_ = nullptr;
    hssdk::Label* descriptionLabel_ = nullptr;
    hssdk::ComboBox* filterCombo_ = nullptr;
    hssdk::ComboBox* overflowCombo_ = nullptr;
    RECT titleRect_{};
    RotateParameters* parameters_;
    std::vector<FilterDescription> filters_;
};
