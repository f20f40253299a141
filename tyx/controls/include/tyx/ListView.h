#pragma once
// ListView: a thin framework object of the common-controls list view
// ("SysListView32"): item, sub-item and column operations with UTF-8
// texts, each one wide-character message; the results are the list view's
// answers. GUI thread only.

#include "tyx/Control.h"
#include "tyx/String.h"

namespace tyx {

class TYX_API ListView : public Control {
    TYX_DISPATCH_CLASS(ListView)
public:
    // A new child; WS_VISIBLE is added.
    ListView(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
             Module* module = nullptr);
    // The parent's dialog item with the id.
    ListView(Window* parent, int id, Module* module = nullptr);
    ListView(HWND hwnd, Application* application);

    const wchar_t* GetClassName() const override { return L"SysListView32"; }

    // Always at sub-item 0.
    int InsertItem(UINT mask, int item, const char* text, UINT state, UINT stateMask, int image, LPARAM lParam);
    int SetItem(int item, int subItem, UINT mask, const char* text, int image, UINT state, UINT stateMask,
                LPARAM lParam);
    int SetItemText(int item, int subItem, const char* text);
    // At most 4095 characters.
    String GetItemText(int item, int subItem) const;
    int SetItemState(int item, UINT state, UINT stateMask);
    int InsertColumn(int index, UINT mask, const char* text, int format, int width, int subItem);
};

} // namespace tyx
