#pragma once
// What the files of Window share: the HWND map, the text helpers and the
// walk over the child list.

#include "tyx/Application.h"
#include "tyx/HandleMap.h"
#include "tyx/Window.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace tyx::detail {

// HWND -> Window*, for the life of the process.
inline HandleMap& windowMap() {
    static HandleMap* map = new HandleMap;  // lives until process exit
    return *map;
}

// The HWND's text as UTF-8.
inline std::string windowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    std::wstring wide(size_t(length) + 1, L'\0');
    GetWindowTextW(hwnd, wide.data(), length + 1);
    return wideToUtf8(wide.c_str());
}

// A menu field above 0xFFFF is an owned UTF-8 name, else a numeric id.
inline bool isMenuName(const char* menu) { return reinterpret_cast<uintptr_t>(menu) > 0xFFFF; }

inline void rethrowPending(Application* application) {
    if (application)
        application->RethrowPending();
}

} // namespace tyx::detail

namespace tyx {

template <typename Visit>
Window* Window::WalkChildren(Visit visit) const {
    if (!lastChild_)
        return nullptr;
    Window* child = lastChild_->next_;
    for (;;) {
        Window* next = child->next_;
        bool last = child == lastChild_;
        if (visit(child))
            return child;
        if (last || !lastChild_ || child == lastChild_)
            return nullptr;
        child = next;
    }
}

} // namespace tyx
