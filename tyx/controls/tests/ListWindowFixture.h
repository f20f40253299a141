#pragma once
// A list window for the tests: each item's data names its height, width and
// a number (itemOf); painting records every (action, index) it is asked for
// and draws the item as a band with its number, blue when selected, framed
// while it carries the focus mark; the current-item hooks are logged.

#include "ControlsFixture.h"

#include "tyx/Dc.h"
#include "tyx/ListWindow.h"

#include <string>
#include <vector>

namespace tyx::testing {

inline void* itemOf(int height, int width = 150, int number = 0) {
    return reinterpret_cast<void*>((intptr_t(number) << 32) | (intptr_t(width) << 16) | intptr_t(height));
}

class TestList : public ListWindow {
public:
    struct Draw {
        int action;
        int index;
        bool operator==(const Draw& other) const { return action == other.action && index == other.index; }
    };

    explicit TestList(Window* parent, int id = 80) : ListWindow(parent, id, WS_TABSTOP) {}

    void MeasureItem(ListItem* item) override {
        auto bits = reinterpret_cast<intptr_t>(item->data);
        item->height = int(bits & 0xFFFF);
        item->width = int((bits >> 16) & 0xFFFF);
    }

    void PaintItem(int action, Dc& dc, RECT& rect, ListItem* item) override {
        int index = 0;
        while (index < GetItemCount() && GetListItem(index) != item)
            ++index;
        draws.push_back({action, index});
        HDC hdc = dc.GetDc();
        COLORREF colour = item->flags & ListItem::kSelected ? RGB(60, 110, 200)
                          : index % 2                       ? RGB(235, 235, 235)
                                                            : RGB(255, 255, 255);
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(hdc, &rect, brush);
        DeleteObject(brush);
        std::wstring text = L"Task " + std::to_wstring(reinterpret_cast<intptr_t>(item->data) >> 32);
        RECT inner = rect;
        inner.left += 6;
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, item->flags & ListItem::kSelected ? RGB(255, 255, 255) : RGB(0, 0, 0));
        DrawTextW(hdc, text.c_str(), -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (item->flags & ListItem::kFocusMark)
            FrameRect(hdc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }

    void OnCurrentChanging(int newIndex, int oldIndex) override {
        hooks.push_back(std::string("changing ") + std::to_string(newIndex) + ' ' + std::to_string(oldIndex));
    }
    void OnCurrentChanged(int newIndex, int oldIndex) override {
        hooks.push_back(std::string("changed ") + std::to_string(newIndex) + ' ' + std::to_string(oldIndex));
    }

    // The actions drawn so far, in order, without those of WM_PAINT.
    std::vector<Draw> DrawsBesidesPaint() const {
        std::vector<Draw> besides;
        for (const Draw& draw : draws)
            if (draw.action != kPaint)
                besides.push_back(draw);
        return besides;
    }

    std::vector<Draw> draws;
    std::vector<std::string> hooks;
};

} // namespace tyx::testing
