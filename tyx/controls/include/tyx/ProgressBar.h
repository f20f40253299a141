#pragma once
// ProgressBar: the framework object of a progress bar
// ("msctls_progress32"). The range is sent as 32-bit values, so a maximum
// above 65535 is kept whole. GUI thread only.

#include "tyx/Control.h"

namespace tyx {

class TYX_API ProgressBar : public Control {
    TYX_DISPATCH_CLASS(ProgressBar)
public:
    ProgressBar(HWND hwnd, Application* application);
    // A new child; WS_VISIBLE is added.
    ProgressBar(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
                Module* module = nullptr);
    // The parent's dialog item with the id.
    ProgressBar(Window* parent, int id, Module* module = nullptr);
    // A new visible child without title at the given place.
    ProgressBar(Window* parent, int id, int x, int y, int cx, int cy, Module* module = nullptr);

    const wchar_t* GetClassName() const override { return L"msctls_progress32"; }
    void SetupWindow() override {}

    void SetRange(int minimum, int maximum);
    void SetPos(int position);
    int GetMinimum() const { return minimum_; }
    int GetMaximum() const { return maximum_; }
    int GetPos() const { return position_; }

private:
    int maximum_ = 0;
    int minimum_ = 0;
    int position_ = 0;
};

} // namespace tyx
