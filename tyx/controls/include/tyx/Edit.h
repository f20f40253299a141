#pragma once
// Edit: the framework object of a Win32 "EDIT" control. It keeps its own
// text and background colours, which it applies when its parent reflects
// the colour message to it (also to a read-only or disabled edit, which
// asks with CTLCOLOR_STATIC), reads lines as UTF-8 and replaces the
// selection with UTF-8 text. Until a colour is set it answers with the
// system's colours. NumFormatEdit builds on it. GUI thread only.

#include "tyx/Control.h"
#include "tyx/String.h"

namespace tyx {

class Brush;

class TYX_API Edit : public Control {
    TYX_DISPATCH_CLASS(Edit)
public:
    Edit(HWND hwnd, Application* application);
    // A new child; WS_VISIBLE is added.
    Edit(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
         Module* module = nullptr);
    // The parent's dialog item with the id.
    Edit(Window* parent, int id, Module* module = nullptr);
    ~Edit() override;

    // --- Window's and Control's operations ----------------------------------------
    const wchar_t* GetClassName() const override { return L"EDIT"; }
    // The text colour becomes the system's window-text colour, unless own
    // colours were set before the window existed.
    void SetupWindow() override;
    // "TEXT" and "BACKGROUND" turn the own colours on (true); "DEFAULT"
    // turns them off (false). A change repaints a live edit.
    bool SetColor(const char* key, COLORREF colour) override;
    // "TEXT" and "BACKGROUND": the system's colours while the own ones are
    // off, else the own ones.
    COLORREF GetColor(const char* key) const override;

    // --- Colours --------------------------------------------------------------------
    void RestoreDefaultColors();
    bool UsesDefaultColors() const { return defaultColors_ != 0; }

    // --- Text -----------------------------------------------------------------------------
    // A line of a multi-line edit ("" past the last one); the whole text of
    // a single-line edit.
    String GetLine(int line) const;
    // GetLine's length in UTF-8 bytes.
    int GetLineLength(int line) const;
    // In UTF-16 characters: the line holding the character of a multi-line
    // edit, the whole text of a single-line edit.
    int LineLength(int characterIndex) const;
    // Null replaces with nothing.
    void ReplaceSelection(const char* text, bool canUndo);

    // --- Bindings ---------------------------------------------------------------------------
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);

private:
    void Repaint();
    bool IsMultiLine() const;

    COLORREF background_ = 0;
    COLORREF text_ = 0;
    int defaultColors_ = 1;
    Brush* brush_ = nullptr;
};

} // namespace tyx
