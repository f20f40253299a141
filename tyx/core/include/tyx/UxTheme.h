#pragma once
// Visual-style binding. Visual styles are optional: UxTheme binds the few
// theme functions the framework uses from the theme library by name at run
// time and answers whether themed drawing is active and which major version
// the common-controls library has. Tab pages ask it for the themed dialog
// texture, forms for a brush that paints their themed parent's background,
// programs for how to initialise the common controls.
//
// Every operation fails softly: without the library or one of its functions
// the answer is null, false or -1, and nothing throws or traces.
//
// One binding per process (Instance), made on first use and then read only;
// the theme the user picks later is not bound anew, but IsAppThemed is
// asked at every call. Other bindings, from other library names or from a
// table of functions with a given common-controls version, are for tests,
// which may put one in the process binding's place (SetInstance).
// GUI thread.

#include "tyx/Tyx.h"

#include <shlwapi.h>
#include <uxtheme.h>

namespace tyx {

class TYX_API UxTheme {
public:
    // The theme library's functions; a null entry is missing.
    struct Functions {
        HTHEME(WINAPI* openThemeData)(HWND window, LPCWSTR classList) = nullptr;
        HRESULT(WINAPI* closeThemeData)(HTHEME theme) = nullptr;
        HRESULT(WINAPI* getThemeColor)(HTHEME theme, int part, int state, int property, COLORREF* colour) = nullptr;
        HRESULT(WINAPI* drawThemeParentBackground)(HWND window, HDC dc, const RECT* rect) = nullptr;
        HRESULT(WINAPI* enableThemeDialogTexture)(HWND window, DWORD flags) = nullptr;
        BOOL(WINAPI* isAppThemed)() = nullptr;
    };

    // The process-wide binding of "UxTheme.dll" and "comctl32.dll", or the
    // binding a test installed in its place.
    static UxTheme& Instance();
    // Installs a binding that Instance answers with (null: the process-wide
    // one again) and returns the one installed before (null for none). The
    // caller keeps ownership. For tests: a common-controls version and a
    // theme state the display cannot give (tyx/core/tests/Seams.h).
    static UxTheme* SetInstance(UxTheme* binding);

    UxTheme();
    // Binds the named libraries (ANSI names, either may be missing); the
    // theme library is looked for in the system folder only.
    UxTheme(const char* themeLibrary, const char* comCtlLibrary);
    // Binds no library: the given functions and common-controls version.
    UxTheme(const Functions& functions, const DLLVERSIONINFO& comCtlVersion);
    ~UxTheme();
    UxTheme(const UxTheme&) = delete;
    UxTheme& operator=(const UxTheme&) = delete;

    bool IsAppThemed() const;
    // Themed and common controls above version 5.
    bool IsThemeActive() const;
    // -1 unless IsAppThemed is bound.
    int GetComCtlMajorVersion() const;
    HTHEME OpenThemeData(HWND window, const wchar_t* classList) const;
    bool CloseThemeData(HTHEME theme) const;
    // key is "BACKGROUND", "TEXT" or "FILLCOLORHINT" in any case; any other
    // key gives false without asking the theme.
    bool GetThemeColor(HTHEME theme, int part, int state, const char* key, COLORREF* colour) const;
    // Only while a theme is active; tab pages pass ETDT_ENABLETAB.
    bool EnableDialogTexture(HWND window, DWORD flags) const;
    // Asks the theme even when none is active.
    bool DrawParentBackground(HWND window, HDC dc, const RECT* rect) const;
    // A pattern brush of the parent's themed background behind window's
    // client area, made compatible with dc; null when it cannot be drawn.
    // The caller owns the brush.
    HBRUSH CreateBackgroundBrush(HWND window, HDC dc) const;

private:
    HMODULE library_ = nullptr;
    Functions functions_;
    DLLVERSIONINFO comCtlVersion_{};
};

} // namespace tyx
