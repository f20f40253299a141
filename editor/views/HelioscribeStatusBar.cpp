#include "views/HelioscribeStatusBar.h"

#include "app/HelioscribeApp.h"

#include "tyx/Links.h"

TYX_DISPATCH_TOKEN(HelioscribeStatusBar)

void* HelioscribeStatusBar::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : StatusBar::CastTo(token);
}

void HelioscribeStatusBar::RegisterEvents() {
    static tyx::LinkParamL<HelioscribeStatusBar> scroll(&HelioscribeStatusBar::OnHScroll);
    static tyx::LinkParamL<HelioscribeStatusBar> notify(&HelioscribeStatusBar::OnNotify);
    static tyx::LinkDrawItemReflect<HelioscribeStatusBar> drawItem(&HelioscribeStatusBar::OnDrawItem);
    static tyx::LinkCtlColorReflect<HelioscribeStatusBar> ctlColor(&HelioscribeStatusBar::OnCtlColor);
    AddLink(WM_HSCROLL, &scroll);
    AddLink(WM_NOTIFY, &notify);
    AddLink(WM_DRAWITEM, &drawItem);
    AddLink(WM_CTLCOLOR, &ctlColor);
    StatusBar::RegisterEvents();
}

HelioscribeStatusBar::HelioscribeStatusBar(tyx::Window* parent, int id, int height)
    : StatusBar(parent, id, height, kGripStyle, tyx::currentApplication()) {}

LRESULT HelioscribeStatusBar::Forward(UINT message, WPARAM wParam, LPARAM lParam) {
    tyx::Window* parent = GetParent();
    if (!parent || !parent->tyx::Window::GetHandle()) return 0;
    return SendMessageW(parent->tyx::Window::GetHandle(), message, wParam, lParam);
}

LRESULT HelioscribeStatusBar::OnCommand(UINT id, HWND control, UINT) {
    tyx::Window* parent = GetParent();
    if (control && parent && parent->tyx::Window::GetHandle())
        PostMessageW(parent->tyx::Window::GetHandle(), WM_COMMAND, id, 0);
    return 0;
}
