#pragma once
// Test replacements for the system answers a virtual display cannot give
// (tyx/Seams.h, UxTheme::SetInstance), each for one scope: the pointer at a
// chosen point, chosen keys held down, popup-menu tracking that records its
// call and answers at once, and a visual-style binding with a chosen
// common-controls version and theme state. Each puts back what it replaced;
// one of a kind at a time, on the GUI thread.

#include "tyx/Seams.h"
#include "tyx/UxTheme.h"

#include <initializer_list>
#include <set>
#include <vector>

namespace tyx::testing {

class CursorAt {
public:
    explicit CursorAt(POINT point) : previousPoint_(point_()) {
        point_() = point;
        previous_ = setCursorPosFunction(&Answer);
    }
    ~CursorAt() {
        setCursorPosFunction(previous_);
        point_() = previousPoint_;
    }
    CursorAt(const CursorAt&) = delete;
    CursorAt& operator=(const CursorAt&) = delete;

    void MoveTo(POINT point) { point_() = point; }

private:
    static POINT& point_() {
        static POINT point{};
        return point;
    }
    static BOOL Answer(POINT* point) {
        *point = point_();
        return TRUE;
    }
    POINT previousPoint_;
    CursorPosFunction previous_;
};

// The keys given are down (GetKeyState's high bit), every other is up.
class KeysDown {
public:
    explicit KeysDown(std::initializer_list<int> keys) : previousKeys_(down_()) {
        down_() = keys;
        previous_ = setKeyStateFunction(&Answer);
    }
    ~KeysDown() {
        setKeyStateFunction(previous_);
        down_() = previousKeys_;
    }
    KeysDown(const KeysDown&) = delete;
    KeysDown& operator=(const KeysDown&) = delete;

private:
    static std::set<int>& down_() {
        static std::set<int> keys;
        return keys;
    }
    static SHORT Answer(int key) { return down_().count(key) ? SHORT(0x8000) : SHORT(0); }
    std::set<int> previousKeys_;
    KeyStateFunction previous_;
};

// Records the last tracking call with the menu's items as they were (the
// menu may be gone once tracking returns) and answers with the chosen
// result (the command id for TPM_RETURNCMD) without showing the menu. With
// an item chosen, a call without TPM_RETURNCMD posts the owner WM_COMMAND
// with that item's id, as the system does when the user picks it. Not nested.
class PopupTracking {
public:
    struct Call {
        HMENU menu = nullptr;
        UINT flags = 0;
        POINT at{};
        HWND owner = nullptr;
        int count = 0;
        // State, id, type and data of every item (no texts).
        std::vector<MENUITEMINFOW> items;
    };

    explicit PopupTracking(BOOL answer) {
        answer_() = answer;
        call_() = Call();
        chosen_() = -1;
        previous_ = setTrackPopupMenuFunction(&Track);
    }
    ~PopupTracking() { setTrackPopupMenuFunction(previous_); }
    PopupTracking(const PopupTracking&) = delete;
    PopupTracking& operator=(const PopupTracking&) = delete;

    const Call& LastCall() const { return call_(); }
    // The item at this position is picked; -1 picks none.
    void ChooseItem(int position) { chosen_() = position; }

private:
    static BOOL& answer_() {
        static BOOL answer = FALSE;
        return answer;
    }
    static Call& call_() {
        static Call call;
        return call;
    }
    static int& chosen_() {
        static int position = -1;
        return position;
    }
    static BOOL Track(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT*) {
        Call& call = call_();
        call = Call{menu, flags, POINT{x, y}, owner, call.count + 1, {}};
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            MENUITEMINFOW item{};
            item.cbSize = sizeof item;
            item.fMask = MIIM_STATE | MIIM_ID | MIIM_FTYPE | MIIM_DATA;
            GetMenuItemInfoW(menu, UINT(i), TRUE, &item);
            call.items.push_back(item);
        }
        if (chosen_() >= 0 && chosen_() < int(call.items.size()) && !(flags & TPM_RETURNCMD))
            PostMessageW(owner, WM_COMMAND, MAKEWPARAM(call.items[size_t(chosen_())].wID, 0), 0);
        return answer_();
    }
    TrackPopupMenuFunction previous_;
};

// UxTheme::Instance answers with a binding of no theme library whose
// common-controls library has the given major version and whose
// application is themed or not.
class ThemeBinding {
public:
    ThemeBinding(DWORD comCtlMajor, bool themed) : binding_(Functions(themed), Version(comCtlMajor)) {
        previous_ = UxTheme::SetInstance(&binding_);
    }
    ~ThemeBinding() { UxTheme::SetInstance(previous_); }
    ThemeBinding(const ThemeBinding&) = delete;
    ThemeBinding& operator=(const ThemeBinding&) = delete;

private:
    static BOOL WINAPI Themed() { return TRUE; }
    static BOOL WINAPI NotThemed() { return FALSE; }
    static UxTheme::Functions Functions(bool themed) {
        UxTheme::Functions functions;
        functions.isAppThemed = themed ? &Themed : &NotThemed;
        return functions;
    }
    static DLLVERSIONINFO Version(DWORD major) {
        DLLVERSIONINFO version{};
        version.cbSize = sizeof version;
        version.dwMajorVersion = major;
        return version;
    }

    UxTheme binding_;
    UxTheme* previous_;
};

} // namespace tyx::testing
