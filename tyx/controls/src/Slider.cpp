// Slider: the track bar's set-up and the linear map between thumb
// positions 0..n and values minimum..maximum.

#include "tyx/Slider.h"

#include <commctrl.h>

#include <cmath>

namespace tyx {

// Reads and writes a track bar in the caller's own units. GetValue asks the control for its thumb
// position and recomputes the value only if that differs from the last known one, so a value given
// to SetValue comes back exact rather than rounded to a position. SetUp needs a live window: it
// runs from the constructor for an existing handle and from SetupWindow otherwise.
TYX_DISPATCH_TOKEN(Slider)

void* Slider::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<Slider*>(this) : Control::CastTo(token);
}

void Slider::RegisterEvents() { Control::RegisterEvents(); }

Slider::Slider(HWND hwnd, Application* application) : Control(hwnd, application) { SetUp(); }

Slider::Slider(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
               Module* module)
    : Control(parent, title, style, exStyle, x, y, cx, cy, id, module) {}

Slider::Slider(Window* parent, int id, Module* module) : Control(parent, id, module) {}

void Slider::SetupWindow() {
    Window::SetupWindow();
    SetUp();
}

// A thumb longer than the track has positions would leave positions no
// thumb placement can tell apart: the track gets twice the thumb's length.
void Slider::SetUp() {
    HWND hwnd = GetHandle();
    int thumb = int(SendMessageW(hwnd, TBM_GETTHUMBLENGTH, 0, 0));
    // With a thumb of 30 and 20 positions the track gets 60.
    if (thumb > positions_)
        positions_ = 2 * thumb;
    // Without TBS_FIXEDLENGTH the control would not honour SetThumbLength.
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | TBS_FIXEDLENGTH);
    SendMessageW(hwnd, TBM_SETRANGEMAX, FALSE, positions_);
    SendMessageW(hwnd, TBM_SETPOS, FALSE, 0);
}

// Before the window exists the count is only stored, and SetUp sends it later.
void Slider::SetPositionCount(int positions) {
    positions_ = positions;
    if (GetHandle())
        SendMessageW(GetHandle(), TBM_SETRANGEMAX, TRUE, positions_);
}

int Slider::GetPos() const { return int(SendMessageW(GetHandle(), TBM_GETPOS, 0, 0)); }

// An empty range has one value, the minimum, at position 0.
double Slider::ValueOf(int position) const {
    if (!(maximum_ != minimum_) || positions_ <= 0)
        return minimum_;
    int q = position < 0 ? 0 : position > positions_ ? positions_ : position;
    // With 100 positions over 0 to 50, position 30 gives 30 / 2 = 15.
    return minimum_ + q / (double(positions_) / (maximum_ - minimum_));
}

int Slider::PositionOf(double value) const {
    if (!(maximum_ != minimum_))
        return 0;
    double low = std::fmin(minimum_, maximum_);
    double high = std::fmax(minimum_, maximum_);
    double v = value < low ? low : value > high ? high : value;
    // The cast drops the fraction: 15.3 on a scale of 100 positions over 0 to 50 is 30.6 and lands
    // on position 30. A reversed range works too, since both factors are then negative or zero.
    return int((v - minimum_) * (double(positions_) / (maximum_ - minimum_)));
}

double Slider::GetValue() {
    int position = GetPos();
    if (position != position_) {
        value_ = ValueOf(position);
        position_ = position;
    }
    return value_;
}

void Slider::SetValue(double value) {
    // NaN would pass the clamp in PositionOf unchanged and has no int equivalent.
    if (std::isnan(value) || value == GetValue())
        return;
    int position = PositionOf(value);
    value_ = maximum_ != minimum_ ? value : minimum_;
    position_ = position;
    SendMessageW(GetHandle(), TBM_SETPOS, TRUE, position);
}

void Slider::SetRange(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    SendMessageW(GetHandle(), TBM_SETPOS, FALSE, 0);
    value_ = minimum;
}

void Slider::SetThumbLength(int length) { SendMessageW(GetHandle(), TBM_SETTHUMBLENGTH, WPARAM(length), 0); }

} // namespace tyx
