#pragma once
// Rebar: the framework object of a rebar ("ReBarWindow32"), a container of
// bands. Each typed operation fills a REBARBANDINFOW (cbSize 112, the
// record without the chevron fields) with the mask of one band attribute,
// so callers never build the record. Getters fill their out parameters
// only when the rebar answered. The rebar owns neither its bands' child
// windows nor their bitmaps; nothing throws. GUI thread only.

#include "tyx/Control.h"
#include "tyx/String.h"

#include <commctrl.h>

#include <functional>

namespace tyx {

class TYX_API Rebar : public Control {
    TYX_DISPATCH_CLASS(Rebar)
public:
    // The band record's size the rebar is given.
    static constexpr UINT kBandInfoSize = 112;

    // A new visible child of size 0 at 0, 0; registers the cool-bar classes.
    Rebar(Window* parent, int id, DWORD style, Module* module = nullptr);
    Rebar(HWND hwnd, Application* application);

    const wchar_t* GetClassName() const override { return L"ReBarWindow32"; }
    void SetupWindow() override;
    virtual void InitCommonControls();

    // --- Raw band records (cbSize set by the first two) -------------------------------
    // At the index; -1 at the end.
    LRESULT InsertBand(int index, REBARBANDINFOW* band);
    LRESULT SetBandInfo(int index, REBARBANDINFOW* band);
    LRESULT GetBandInfo(int index, REBARBANDINFOW* band) const;

    // --- Typed band operations -----------------------------------------------------------
    LRESULT InsertBand(int index, Window* child, int cxMin, int cyMin);
    LRESULT InsertBand(int index, UINT style, COLORREF fore, COLORREF back, UINT cx, HBITMAP background, UINT id,
                       int image);
    // UTF-8; length -1 up to the terminating zero; null is empty.
    LRESULT InsertBandText(int index, const char* text, int length);
    LRESULT SetBandText(int index, const char* text, int length);
    LRESULT SetBandStyle(int index, UINT style);
    LRESULT SetBandColors(int index, COLORREF fore, COLORREF back);
    // 0xFFFF is -1: no image.
    LRESULT SetBandImage(int index, int16_t image);
    LRESULT SetBandChild(int index, Window* child);
    LRESULT SetBandChildSize(int index, int cxMin, int cyMin);
    LRESULT SetBandSize(int index, UINT cx);
    LRESULT SetBandBackground(int index, HBITMAP background);
    LRESULT SetBandId(int index, UINT id);

    bool GetBandInfo(int index, UINT* style, COLORREF* fore, COLORREF* back, UINT* cx, HBITMAP* background,
                     UINT* id, int* image) const;
    // The child's framework object (null when it has none).
    bool GetBandChildInfo(int index, Window** child, int* cxMin, int* cyMin) const;
    bool GetBandChild(int index, Window** child) const;
    // At most 1023 characters; "" when the rebar does not answer.
    String GetBandText(int index) const;
    bool GetBandStyle(int index, UINT* style) const;
    bool GetBandColors(int index, COLORREF* fore, COLORREF* back) const;
    bool GetBandImage(int index, int16_t* image) const;
    bool GetBandChildSize(int index, int* cxMin, int* cyMin) const;
    bool GetBandSize(int index, UINT* cx) const;
    bool GetBandBackground(int index, HBITMAP* background) const;
    bool GetBandId(int index, UINT* id) const;

private:
    // Reads a zeroed record of the mask from the band and hands it to take;
    // false, and take not called, when the rebar does not answer.
    bool ReadBand(int index, UINT mask, const std::function<void(const REBARBANDINFOW&)>& take) const;
    LRESULT TextBand(UINT message, int index, const char* text, int length);
};

} // namespace tyx
