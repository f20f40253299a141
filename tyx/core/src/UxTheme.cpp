// Visual-style binding: the theme library's functions by name, the
// common-controls version from its DllGetVersion.

#include "tyx/UxTheme.h"

#include "tyx/String.h"

#include "ScratchContext.h"
#include "SystemLibrary.h"

#include <atomic>
#include <cstring>

namespace tyx {

namespace {

// The colour keys and the theme properties they stand for.
struct ColourKey {
    const char* key;
    int property;
};

constexpr ColourKey kColourKeys[] = {
    {"BACKGROUND", 1602},     // TMT_BACKGROUND
    {"TEXT", 3803},           // TMT_TEXTCOLOR
    {"FILLCOLORHINT", 3821},  // TMT_FILLCOLORHINT
};

} // namespace

namespace {

std::atomic<UxTheme*> replacement{nullptr};

} // namespace

UxTheme& UxTheme::Instance() {
    if (UxTheme* installed = replacement.load())
        return *installed;
    // Kept until the process ends, never destroyed: a static's destructor
    // would run FreeLibrary while tyx220 detaches, under the loader lock.
    static UxTheme* instance = new UxTheme;
    return *instance;
}

UxTheme* UxTheme::SetInstance(UxTheme* binding) { return replacement.exchange(binding); }

UxTheme::UxTheme() : UxTheme("UxTheme.dll", "comctl32.dll") {}

UxTheme::UxTheme(const char* themeLibrary, const char* comCtlLibrary) {
    // The theme library comes from the system folder only, never from the
    // program's or the current folder. The common-controls library is the
    // one the process binds (its manifest may ask for version 6); tyx220
    // imports it, so the name finds the module already loaded.
    library_ = loadSystemLibrary(themeLibrary);
    if (library_) {
        bindExport(library_, "OpenThemeData", functions_.openThemeData);
        bindExport(library_, "CloseThemeData", functions_.closeThemeData);
        bindExport(library_, "GetThemeColor", functions_.getThemeColor);
        bindExport(library_, "DrawThemeParentBackground", functions_.drawThemeParentBackground);
        bindExport(library_, "EnableThemeDialogTexture", functions_.enableThemeDialogTexture);
        bindExport(library_, "IsAppThemed", functions_.isAppThemed);
    }
    comCtlVersion_.cbSize = sizeof(comCtlVersion_);
    if (HMODULE comCtl = LoadLibraryA(comCtlLibrary)) {
        DLLGETVERSIONPROC getVersion = nullptr;
        bindExport(comCtl, "DllGetVersion", getVersion);
        if (getVersion) getVersion(&comCtlVersion_);
        FreeLibrary(comCtl);
    }
}

UxTheme::UxTheme(const Functions& functions, const DLLVERSIONINFO& comCtlVersion)
    : functions_(functions), comCtlVersion_(comCtlVersion) {}

UxTheme::~UxTheme() {
    if (library_) FreeLibrary(library_);
}

bool UxTheme::IsAppThemed() const { return functions_.isAppThemed && functions_.isAppThemed(); }

bool UxTheme::IsThemeActive() const { return GetComCtlMajorVersion() > 5 && IsAppThemed(); }

int UxTheme::GetComCtlMajorVersion() const {
    return functions_.isAppThemed ? int(comCtlVersion_.dwMajorVersion) : -1;
}

HTHEME UxTheme::OpenThemeData(HWND window, const wchar_t* classList) const {
    return functions_.openThemeData ? functions_.openThemeData(window, classList) : nullptr;
}

bool UxTheme::CloseThemeData(HTHEME theme) const {
    return functions_.closeThemeData && functions_.closeThemeData(theme) == S_OK;
}

bool UxTheme::GetThemeColor(HTHEME theme, int part, int state, const char* key, COLORREF* colour) const {
    if (!functions_.getThemeColor || !key) return false;
    String upper(key);
    upper.ToUpper();
    for (const ColourKey& known : kColourKeys)
        if (std::strcmp(upper.CStr(), known.key) == 0)
            return functions_.getThemeColor(theme, part, state, known.property, colour) == S_OK;
    return false;
}

bool UxTheme::EnableDialogTexture(HWND window, DWORD flags) const {
    return functions_.enableThemeDialogTexture && IsThemeActive() &&
           functions_.enableThemeDialogTexture(window, flags) == S_OK;
}

bool UxTheme::DrawParentBackground(HWND window, HDC dc, const RECT* rect) const {
    return functions_.drawThemeParentBackground && functions_.drawThemeParentBackground(window, dc, rect) == S_OK;
}

HBRUSH UxTheme::CreateBackgroundBrush(HWND window, HDC dc) const {
    if (!functions_.drawThemeParentBackground) return nullptr;
    RECT client{};
    GetClientRect(window, &client);
    HBITMAP background = CreateCompatibleBitmap(dc, client.right - client.left, client.bottom - client.top);
    if (!background) return nullptr;
    HBRUSH brush = nullptr;
    {
        detail::ScratchContext memory(dc, background);
        if (memory.Get()) {
            functions_.drawThemeParentBackground(window, memory.Get(), &client);
            // The brush keeps its own copy of the pattern.
            brush = CreatePatternBrush(background);
        }
    }
    DeleteObject(background);
    return brush;
}

} // namespace tyx
