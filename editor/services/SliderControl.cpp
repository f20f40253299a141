// SliderControl: the track bar's set-up and the map between its positions
// and values.

#include "services/SliderControl.h"

#include <commctrl.h>

#include <cmath>

namespace helioscribe::services {

TYX_DISPATCH_TOKEN(SliderControl)

void* SliderControl::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<SliderControl*>(this) : Control::CastTo(token);
}

void SliderControl::RegisterEvents() { Control::RegisterEvents(); }

SliderControl::SliderControl(tyx::Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx,
                             int cy, int id, tyx::Module* module)
    : Control(parent, title, style | TBS_FIXEDLENGTH, exStyle, x, y, cx, cy, id, module) {}

SliderControl::SliderControl(HWND hwnd, tyx::Application* application) : Control(hwnd, application) {
    // The style goes into both the object's attributes and the live window, and before SetUp,
    // because a track bar takes a set thumb length only with TBS_FIXEDLENGTH.
    Attributes().style |= TBS_FIXEDLENGTH;
    SetWindowLongPtrW(hwnd, GWL_STYLE, LONG_PTR(Attributes().style));
    SetUp();
}

void SliderControl::SetupWindow() {
    Window::SetupWindow();
    SetUp();
}

// A thumb longer than the track has positions would leave positions that
// no thumb placement tells apart: the track gets twice the thumb's length.
void SliderControl::SetUp() {
    HWND hwnd = GetHandle();
    auto thumb = int64_t(SendMessageW(hwnd, TBM_GETTHUMBLENGTH, 0, 0));
    // The thumb is measured before the last message below shortens it. A thumb of 400 gives 800
    // positions; one of 300 or less leaves the default 300.
    if (thumb > int64_t(positions_)) positions_ = uint64_t(2 * thumb);
    SendMessageW(hwnd, TBM_SETRANGEMAX, FALSE, LPARAM(positions_));
    SendMessageW(hwnd, TBM_SETPOS, FALSE, 0);
    SendMessageW(hwnd, TBM_SETTHUMBLENGTH, kThumbLength, 0);
}

// With 300 positions over 0 to 10, position 150 reads 5, and position 400 is clamped to 300 and
// reads 10.
double SliderControl::ValueOf(int64_t position) const {
    if (position < 0) position = 0;
    if (position > int64_t(positions_)) position = int64_t(positions_);
    return double(position) / double(positions_) * (maximum_ - minimum_) + minimum_;
}

int64_t SliderControl::PositionOf(double value) const {
    // Keeps the empty range, which is also the initial one, away from the division below.
    if (maximum_ == minimum_) return 0;
    double x = value < minimum_ ? minimum_ : value;
    if (x > maximum_) x = maximum_;
    // With 300 positions over 0 to 10, the value 3.35 scales to 100.5 and lands on position 100,
    // which reads back as about 3.33.
    return int64_t(int32_t(double(positions_) / (maximum_ - minimum_) * (x - minimum_)));
}

// The cast matters: the Scrollable base lies at another address than the Window base, and the
// plug-in knows the control by the latter.
void* SliderControl::GetWindow() { return static_cast<tyx::Window*>(this); }

double SliderControl::GetValue() { return ValueOf(GetPosition()); }

void SliderControl::SetValue(double value) {
    double current = GetValue();
    // The comparison is with the value of the thumb's position, not with the last value asked for.
    // After 3.35 has landed on a position reading 3.33, setting 3.35 again sends the message
    // again.
    if (std::isnan(value) || std::isnan(current) || value == current) return;
    lastPosition_ = PositionOf(value);
    SendMessage(TBM_SETPOS, TRUE, LPARAM(lastPosition_));
}

void SliderControl::SetRange(double min, double max) {
    minimum_ = min;
    maximum_ = max;
    SendMessage(TBM_SETPOS, FALSE, 0);
}

int32_t SliderControl::GetPageSize() { return int32_t(SendMessage(TBM_GETPAGESIZE, 0, 0)); }

void SliderControl::SetPageSize(int32_t size) { SendMessage(TBM_SETPAGESIZE, 0, LPARAM(size)); }

int32_t SliderControl::GetPosition() { return int32_t(SendMessage(TBM_GETPOS, 0, 0)); }

// Before the window exists the id comes from the creation attributes.
int32_t SliderControl::GetId() { return GetHandle() ? int32_t(GetDlgCtrlID(GetHandle())) : int32_t(Attributes().id); }

int32_t SliderControl::Update() { return UpdateWindow(GetHandle()); }

int32_t SliderControl::Show() { return ShowWindow(1); }

int32_t SliderControl::Hide() { return ShowWindow(0); }

// Qualified because the Scrollable Enable without arguments hides the framework's Enable(bool).
int32_t SliderControl::Enable() { return Window::Enable(true); }

int32_t SliderControl::Disable() { return Window::Enable(false); }

DWORD sliderStyleBits(uint32_t sdk) {
    DWORD style = TBS_FIXEDLENGTH;
    if (sdk & 0x1) style |= TBS_AUTOTICKS;
    // The tick bit is inverted between the two sides: an SDK word of 0 gives TBS_NOTICKS, and 0x3
    // gives TBS_AUTOTICKS without it.
    if (!(sdk & 0x2)) style |= TBS_NOTICKS;
    if (sdk & (0x4 | 0x10)) style |= TBS_TOP;
    if (sdk & 0x100) style |= TBS_BOTH;
    if (sdk & 0x200) style |= TBS_ENABLESELRANGE;
    if (sdk & 0x20000000) style |= TBS_VERT;
    return style;
}

// Not an exact inverse: 0x4 alone becomes TBS_TOP and comes back as 0x14, and TBS_FIXEDLENGTH has
// no SDK bit and is dropped.
uint32_t sliderSdkBits(DWORD style) {
    uint32_t sdk = 0;
    if (style & TBS_AUTOTICKS) sdk |= 0x1;
    if (!(style & TBS_NOTICKS)) sdk |= 0x2;
    if (style & TBS_TOP) sdk |= 0x4 | 0x10;
    if (style & TBS_BOTH) sdk |= 0x100;
    if (style & TBS_ENABLESELRANGE) sdk |= 0x200;
    if (style & TBS_VERT) sdk |= 0x20000000;
    return sdk;
}

} // namespace helioscribe::services
