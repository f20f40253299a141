#pragma once
// The "Resize image" dialog (template 406): new width and height in pixels,
// percent, centimetres or inches with a resolution for the physical units
// and an aspect-ratio lock, the resampling filter and its blur on a slider
// from "sharper" to "softer". The dialog writes its choice into the
// caller's ResizeParameters at OK and never touches the image. A size or
// resolution box whose text is not one number is shown white on red and
// moves nothing; OK keeps the dialog open while a size box is one.
//
// Also here, shared with the rotate dialog: the filter descriptions read
// from the string table ("<Title> Filter! <description>") and ValueSlider,
// a 300-position track bar coupled with a label showing its value.
//
// GUI thread only.

#include "tyx/Dialog.h"
#include "tyx/Dib.h"
#include "tyx/DibDrawer.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tyx {
class Brush;
class Font;
class NumFormatEdit;
}

// One filter of a list: the name shown and handed on (before lower-casing),
// the explanatory text, the heading painted above it, and 1 when the
// heading ends with '!' (a warning sign is drawn beside it).
struct FilterDescription {
    std::string name;
    std::string description;
    std::string title;
    int32_t warning = 0;
};

// A resampling filter with its slider value for the life of the dialog.
struct ResampleFilterDescription : FilterDescription {
    double blur = 0.0;
};

// Parses one description text: the title runs to the first '.' or '!'
// (the warning flag), the description follows after the blanks; the name
// is what stands between '<' and '>' in the title (both brackets then
// removed), else the title's first word. A text without '.' or '!' gives
// nothing (false).
bool ParseFilterDescription(const std::string& text, FilterDescription& record);

// What the resize command hands the dialog and reads back after OK.
struct ResizeParameters {
    std::string documentName;
    uint32_t bitsPerSample = 0;
    uint64_t channelCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    double filterParameter = 1.0;
    double aspectRatio = 1.0;
    // Pixels per inch of the cm and inch units.
    double resolution = 300.0;
    int32_t keepAspect = 1;
    // Lower case after OK.
    std::string filter;
};

// Index of the unit list.
enum ResizeUnit : int { UnitPixel = 0, UnitPercent = 1, UnitCm = 2, UnitInch = 3 };

// A track bar over the positions 0 to 300 showing a value between minimum
// and maximum in its label. The user sets defaultValue before Reset and
// reads value and changed.
class ValueSlider {
public:
    static constexpr int kPositions = 300;

    // Track-bar position of a value (clamped into the range first).
    static int64_t PositionOf(double x, double minimum, double maximum);
    // Value at a position (clamped to 0..300).
    static double ValueAt(int64_t position, double minimum, double maximum);

    void Attach(HWND trackbar, HWND label, const char* format, const char* name, double defaultValue,
                int64_t extra, double minimum, double maximum);
    void SetValue(double x, bool updateLabel);
    void Reset();
    // After a scroll message: picks the thumb position up.
    void OnScroll();
    // The value at the current thumb position with the format; the
    // characters written (an empty text when formatting fails).
    int FormatValue(size_t size, char* buffer) const;
    // The thumb's centre in screen coordinates.
    POINT GetThumbCenter() const;

    HWND trackbar = nullptr;
    HWND label = nullptr;
    const char* format = "%.2f";
    std::string name;
    int32_t changed = 0;
    int64_t position = 0;
    double value = 0.0;
    double defaultValue = 0.0;
    int64_t extra = 0;
    double minimum = 0.0;
    double maximum = 1.0;

private:
    void ShowValue();
};

class ResizeDlg : public tyx::Dialog {
    TYX_DISPATCH_CLASS(ResizeDlg)
public:
    // Sizes at OK must lie in 1..kMaxSize pixels.
    static constexpr int kMaxSize = 200000;

    ResizeDlg(tyx::Window* parent, ResizeParameters* parameters, tyx::Module* module);
    ~ResizeDlg() override;

    // Appends the filter of the string; false when it adds nothing.
    bool AddFilterDescription(unsigned stringId);
    const std::vector<ResampleFilterDescription>& GetFilters() const { return filters_; }

    // A field's value in pixels: a whole number, saturated to the 32-bit
    // range. reference is the current width (height) for the width (height)
    // field; resolution in pixels per inch.
    static double ToPixels(double value, double reference, int unit, double resolution);
    static double FromPixels(double pixels, double reference, int unit, double resolution);
    // The other field under the aspect lock in unit for the value x of the
    // width (fromWidth) or of the height; a the width / height ratio.
    static double LockedValue(double x, int unit, double a, bool fromWidth);

    BOOL OnInitDialog(HWND focus) override;

    void OnFilterChanged(WPARAM, LPARAM);
    void OnUnitChanged(WPARAM, LPARAM);
    void OnScroll(WPARAM code, LPARAM);
    int OnWidthChanged(UINT, NMHDR*);
    int OnHeightChanged(UINT, NMHDR*);
    int OnDpiChanged(UINT, NMHDR*);
    void OnOK();
    BOOL OnEraseBkgnd(HDC dc);
    RECT GetWarningIconRect() const;

    int GetLastUnit() const { return lastUnit_; }
    const ValueSlider* GetSlider() const { return slider_.get(); }

private:
    int SelectedFilter() const;
    int SelectedUnit() const;
    void ChangeUnit(int unit);
    void SizeChanged(bool fromWidth);
    void WriteSize(tyx::NumFormatEdit* field, double value, int unit);
    void InvalidateTitle();

    int lastUnit_ = UnitPixel;
    std::vector<ResampleFilterDescription> filters_;
    ResizeParameters* parameters_;
    std::unique_ptr<ValueSlider> slider_;
    tyx::NumFormatEdit* widthEdit_ = nullptr;
    tyx::NumFormatEdit* heightEdit_ = nullptr;
    tyx::NumFormatEdit* dpiEdit_ = nullptr;
    HWND filterCombo_ = nullptr;
    HWND unitCombo_ = nullptr;
    HWND titleLabel_ = nullptr;
    HWND descriptionLabel_ = nullptr;
    RECT titleRect_{};
    tyx::Font* boldFont_ = nullptr;
    tyx::Brush* panelBrush_ = nullptr;
    tyx::Brush* faceBrush_ = nullptr;
    tyx::Dib pictureBitmap_;
    tyx::Dib warningBitmap_;
    tyx::Dib headerBitmap_;
    tyx::DibDrawer dibDrawer_;
    // The DPI rescale's starting point: the size fields and the resolution
    // in force before the DPI field began to change (valid while set).
    bool dpiBaseSet_ = false;
    std::optional<double> dpiBaseWidth_;  // nothing for a box that was no number
    std::optional<double> dpiBaseHeight_;
    double dpiBaseResolution_ = 0.0;
};

// The panel colour of the resize and rotate dialogs' left side.
inline constexpr COLORREF kDialogPanelColour = 0xF0F0F0;

// The picture with its alpha composited onto the panel colour.
tyx::Dib OnDialogPanel(const tyx::Dib& picture);
// Draws a picture at its own size.
void DrawDialogPicture(const tyx::DibDrawer& drawer, HDC dc, const tyx::Dib& dib, int x, int y);
// The rectangle of the warning sign beside a title painted at titleRect:
// 4 pixels right of the title's width in the font (measured on the
// screen), 3 above its top, of the picture's size.
RECT WarningIconRect(const std::string& title, HFONT font, const RECT& titleRect, const tyx::Dib& warning);
// Lower-case copy (ASCII letters).
std::string LowerText(std::string text);

// The first filter whose name equals the wanted one, case ignored; the
// last filter when none does (-1 for an empty list).
template <typename Record>
int MatchingFilter(const std::vector<Record>& filters, const std::string& wanted) {
    const std::string name = LowerText(wanted);
    for (size_t i = 0; i < filters.size(); ++i)
        if (LowerText(filters[i].name) == name) return int(i);
    return int(filters.size()) - 1;
}
