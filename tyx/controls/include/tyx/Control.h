#pragma once
// Control: the base of every framework wrapper of a child control window
// (edits, buttons, statics, sliders, scroll bars, lists, tabs, forms,
// bars). It adds no data to Window. It comes into being in one of four
// ways: attached to a control window that exists (flags attached, created
// and foreign class), described as a new child to be created with the
// class its subclass names, described as the parent's dialog item that
// creation binds by id (flag 0x4), or empty.
//
// Its bindings turn WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM and
// WM_COMPAREITEM that reach the object into the owner-draw operations
// below, answer the framework's colour message (WM_CTLCOLOR, 25) with the
// parent's default colours, and let a control of a system class paint
// through that class. Named colours are set and read by case-insensitive
// keys ("TEXT", "BACKGROUND", "STATICRECT", "GROUPFRAME" and the command
// "DEFAULT"); each subclass says which it honours. GUI thread only.

#include "tyx/Window.h"

namespace tyx {

class Brush;

class TYX_API Control : public Window {
    TYX_DISPATCH_CLASS(Control)
public:
    // --- Construction ------------------------------------------------------------
    // Empty: no parent, no HWND.
    Control();
    // Attaches to an existing control window of this process and reads its
    // style and extended style back.
    Control(HWND hwnd, Application* application);
    // The parent's dialog item with the id, bound when created.
    Control(Window* parent, int id, Module* module = nullptr);
    // A new child control: WS_CHILD is added to the style, WS_VISIBLE is not.
    Control(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
            Module* module = nullptr);

    // --- What subclasses override --------------------------------------------------
    // True when the key is one of the control's colours.
    virtual bool SetColor(const char* key, COLORREF colour);
    // 0 for a key the control does not know.
    virtual COLORREF GetColor(const char* key) const;
    virtual int CompareItem(COMPAREITEMSTRUCT* item);
    virtual void DeleteItem(DELETEITEMSTRUCT* item);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    // Calls exactly one of the three hooks below by the item action
    // (ODA_DRAWENTIRE, ODA_SELECT, ODA_FOCUS); a combination calls none.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void DrawEntireItem(DRAWITEMSTRUCT* item);
    virtual void DrawFocus(DRAWITEMSTRUCT* item);
    virtual void DrawSelection(DRAWITEMSTRUCT* item);

    // --- Bindings (subclasses chain to them) -----------------------------------------
    // A control of a system class is painted by that class.
    void OnPaint();
    // The parent's default answer to the colour message being handled; the
    // system's default colours without a parent object.
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);
    int OnCompareItem(UINT id, COMPAREITEMSTRUCT* item);
    void OnDeleteItem(UINT id, DELETEITEMSTRUCT* item);
    void OnDrawItem(UINT id, DRAWITEMSTRUCT* item);
    void OnMeasureItem(UINT id, MEASUREITEMSTRUCT* item);

    // A colour key in upper case, for the subclasses' comparisons.
    static std::string UpperKey(const char* key);

protected:
    // The colour answer of a control with colours of its own. Not own for
    // this request: the context's current colours become the control's
    // text and background, and the parent's default answer is given.
    // Own: the brush, with the background colour set in the context (the
    // parent's answer without a brush), and the text colour in the context.
    HBRUSH AnswerColours(HDC dc, HWND control, UINT kind, bool own, COLORREF& text, COLORREF& background,
                         const Brush* brush);
};

} // namespace tyx
