#pragma once
// Slider: the framework object of a track bar ("msctls_trackbar32") whose
// thumb position maps linearly to a double value in a range. The track bar
// runs from 0 to a number of positions (300 unless set before set-up; a
// fixed-length thumb longer than that gets twice its length). A value set
// comes back exactly while the thumb stays where it put it; a moved thumb
// gives the value of its position. With an empty range (minimum equal to
// maximum) every value sits at position 0 and reads as the minimum.
// GUI thread only.

#include "tyx/Control.h"

namespace tyx {

class TYX_API Slider : public Control {
    TYX_DISPATCH_CLASS(Slider)
public:
    // Sets the track bar up at once.
    Slider(HWND hwnd, Application* application);
    // A new child; the style is kept as given (WS_VISIBLE is not added).
    Slider(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
           Module* module = nullptr);
    // The parent's dialog item with the id.
    Slider(Window* parent, int id, Module* module = nullptr);

    const wchar_t* GetClassName() const override { return L"msctls_trackbar32"; }
    // Fixed-length thumb, range 0 to the number of positions, thumb at 0.
    void SetupWindow() override;

    int GetPos() const;
    double GetValue();
    // A value outside the range goes to its end; NaN is ignored; the value
    // it has already sends nothing.
    void SetValue(double value);
    // The thumb to 0 without redrawing; the value becomes the minimum.
    void SetRange(double minimum, double maximum);
    void SetThumbLength(int length);
    int GetPositionCount() const { return positions_; }
    // Taken by the track bar at once when it exists, else at set-up.
    void SetPositionCount(int positions);
    double GetMinimum() const { return minimum_; }
    double GetMaximum() const { return maximum_; }

private:
    void SetUp();
    double ValueOf(int position) const;
    int PositionOf(double value) const;

    int position_ = 0;
    int positions_ = 300;
    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
};

} // namespace tyx
