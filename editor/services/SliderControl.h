#pragma once
// SliderControl: a track bar ("msctls_trackbar32") of a fixed number of
// thumb positions N (300, or twice a thumb longer than that) mapped
// linearly onto a double range [min, max], as plug-ins use it. It drives
// the track bar itself:
// - the value of position p is p / N * (max - min) + min, p clamped to
//   0..N;
// - a value x goes to N / (max - min) * (x' - min) truncated toward zero,
//   x' being x clamped to the range; an empty range (min = max) puts every
//   value at 0 and reads min;
// - setting the value the thumb shows (or NaN) sends nothing; a new range
//   puts the thumb at 0.
// The thumb is fixed-length, 17 pixels. The default value is only kept
// for a reset. GUI thread only.

#include "services/DefaultWindowProxy.h"

#include "tyx/Control.h"

#include <cstdint>

namespace helioscribe::services {

class SliderControl : public tyx::Control, public ::Scrollable {
    TYX_DISPATCH_CLASS(SliderControl)
public:
    enum : int { kThumbLength = 17 };

    // A new child track bar with the Win32 style given (TBS_FIXEDLENGTH is
    // added), set up when created.
    SliderControl(tyx::Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                  int id, tyx::Module* module = nullptr);
    // Wraps an existing track bar and sets it up at once.
    SliderControl(HWND hwnd, tyx::Application* application);

    const wchar_t* GetClassName() const override { return L"msctls_trackbar32"; }
    void SetupWindow() override;

    // --- Scrollable --------------------------------------------------------------
    void* GetWindow() override;
    double GetValue() override;
    void SetValue(double value) override;
    double GetMin() override { return minimum_; }
    double GetMax() override { return maximum_; }
    void SetRange(double min, double max) override;
    int32_t GetPageSize() override;
    void SetPageSize(int32_t size) override;
    int32_t GetPosition() override;
    void* GetReserved() override { return nullptr; }
    bool TestFlag(uint32_t) override { return false; }
    int32_t GetId() override;
    int32_t Update() override;
    int32_t Show() override;
    int32_t Hide() override;
    int32_t Enable() override;
    int32_t Disable() override;

    // --- Defaults and the map -------------------------------------------------------
    double GetDefaultValue() const { return defaultValue_; }
    void SetDefaultValue(double value) { defaultValue_ = value; }
    void ResetValue() { SetValue(defaultValue_); }
    uint64_t GetPositionCount() const { return positions_; }
    int64_t GetLastPosition() const { return lastPosition_; }
    double ValueOf(int64_t position) const;
    int64_t PositionOf(double value) const;

private:
    // The thumb rule, the range 0..N, the thumb at 0 and 17 pixels long.
    void SetUp();

    int64_t lastPosition_ = 0;
    uint64_t positions_ = 300;
    double defaultValue_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
};

// The track-bar bits of an SDK style word and back (the common bits are
// converted elsewhere).
DWORD sliderStyleBits(uint32_t sdkStyle);
uint32_t sliderSdkBits(DWORD style);

} // namespace helioscribe::services
