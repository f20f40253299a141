// Control: the four constructions, the owner-draw bindings and the colour
// answer that a control takes from its parent.

#include "tyx/Control.h"

#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"

#include <cctype>

namespace tyx {

// Supplies the common behaviour of control objects: it fills in their window attributes, binds
// paint, colour and owner-draw messages, and gives default answers. The owner-draw handlers only
// forward to plain hooks such as CompareItem and DrawItem, and DrawItem splits its work by action
// among three further hooks that do nothing here. A colour request is answered by OnCtlColor with
// the system's colours, or by AnswerColours when a class such as Edit keeps colours of its own.
Control* DispatchCast::ToControl(Dispatch* object) { return To<Control>(object); }

TYX_DISPATCH_TOKEN(Control)

void* Control::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<Control*>(this) : Window::CastTo(token);
}

void Control::RegisterEvents() {
    // The links are function statics, made on the first call and shared by every control, so they
    // hold member pointers but nothing that belongs to a single object.
    static LinkVoid<Control> paint(&Control::OnPaint);
    static LinkCtlColor<Control> ctlColor(&Control::OnCtlColor);
    static LinkcompareItem<Control> compareItem(&Control::OnCompareItem);
    static LinkDeleteItem<Control> deleteItem(&Control::OnDeleteItem);
    static LinkDrawItem<Control> drawItem(&Control::OnDrawItem);
    static LinkMeasureItem<Control> measureItem(&Control::OnMeasureItem);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_CTLCOLOR, &ctlColor);
    AddLink(WM_COMPAREITEM, &compareItem);
    AddLink(WM_DELETEITEM, &deleteItem);
    AddLink(WM_DRAWITEM, &drawItem);
    AddLink(WM_MEASUREITEM, &measureItem);
    Window::RegisterEvents();
}

// --- Construction ---------------------------------------------------------------

Control::Control() = default;

Control::Control(HWND hwnd, Application* application) : Window(hwnd, application) {
    // The window exists already, so its styles are read back from it. kForeignClass makes OnPaint
    // pass WM_PAINT to DefaultHandler instead of Window::OnPaint.
    Attributes().style = DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
    Attributes().exStyle = DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    SetFlags(kForeignClass);
}

Control::Control(Window* parent, int id, Module* module) : Window(parent, nullptr, module) {
    SetText("");
    SetFlags(kItem);
    WindowAttributes& attributes = Attributes();
    // Styles and place are zeroed because this form of construction is told nothing but the item's
    // id.
    attributes.style = attributes.exStyle = 0;
    attributes.x = attributes.y = attributes.width = attributes.height = 0;
    attributes.id = id;
}

Control::Control(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                 int id, Module* module)
    : Window(parent, title, module) {
    WindowAttributes& attributes = Attributes();
    attributes.id = id;
    attributes.x = x;
    attributes.y = y;
    attributes.width = cx;
    attributes.height = cy;
    // WS_CHILD is supplied for the caller, but WS_VISIBLE is not; Button, ComboBox and Edit each
    // add that themselves.
    attributes.style = style | WS_CHILD;
    attributes.exStyle = exStyle;
}

// --- Colours and owner drawing -----------------------------------------------------

std::string Control::UpperKey(const char* key) {
    std::string upper = key ? key : "";
    // The cast keeps bytes above 127 from reaching toupper as negative values, which it does not
    // accept. A null key has become the empty string and so matches no colour name.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool Control::SetColor(const char*, COLORREF) { return false; }

COLORREF Control::GetColor(const char*) const { return 0; }

int Control::CompareItem(COMPAREITEMSTRUCT*) { return 0; }

void Control::DeleteItem(DELETEITEMSTRUCT*) {}

void Control::MeasureItem(MEASUREITEMSTRUCT*) {}

void Control::DrawItem(DRAWITEMSTRUCT* item) {
    switch (item->itemAction) {
    case ODA_DRAWENTIRE:
        DrawEntireItem(item);
        break;
    case ODA_SELECT:
        DrawSelection(item);
        break;
    case ODA_FOCUS:
        DrawFocus(item);
        break;
    default:
        break;
    }
}

void Control::DrawEntireItem(DRAWITEMSTRUCT*) {}

void Control::DrawFocus(DRAWITEMSTRUCT*) {}

void Control::DrawSelection(DRAWITEMSTRUCT*) {}

// --- Bindings ----------------------------------------------------------------------------

void Control::OnPaint() {
    if (GetFlags() & kForeignClass)
        DefaultHandler();
    else
        Window::OnPaint();
}

// The colour message reaches a control by a direct call from its parent's
// handling of WM_CTLCOLORxxx, so the current message is still that
// WM_CTLCOLORxxx: the parent's default processing of it gives the system's
// colours. Without a parent object (or outside such a message) the
// system's default procedure gives the same.
HBRUSH Control::OnCtlColor(HDC dc, HWND control, UINT kind) {
    UINT message = GetCurrentMessage().message;
    Window* parent = GetParent();
    if (parent && message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        return reinterpret_cast<HBRUSH>(parent->DefaultHandler());
    // The CTLCOLOR_ kinds run in the same order as the messages: CTLCOLOR_STATIC is 6, and 0x0132
    // + 6 is 0x0138, WM_CTLCOLORSTATIC.
    return reinterpret_cast<HBRUSH>(DefWindowProcW(GetHandle(), WM_CTLCOLORMSGBOX + kind,
                                                   reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
}

HBRUSH Control::AnswerColours(HDC dc, HWND control, UINT kind, bool own, COLORREF& text, COLORREF& background,
                              const Brush* brush) {
    Dc context(dc);
    if (!own) {
        text = context.GetTextColor();
        background = context.GetBkColor();
        return Control::OnCtlColor(dc, control, kind);
    }
    HBRUSH result;
    if (brush) {
        // The brush fills the area around the text and the background colour fills the cells
        // behind the characters, so both must be set for an even surface. The brush stays the
        // caller's.
        result = brush->GetBrush();
        context.SetBkColor(background);
    } else {
        result = Control::OnCtlColor(dc, control, kind);
    }
    // Set last, because the default answer taken when there is no brush puts the system's text
    // colour into the same context.
    context.SetTextColor(text);
    return result;
}

int Control::OnCompareItem(UINT, COMPAREITEMSTRUCT* item) { return CompareItem(item); }

void Control::OnDeleteItem(UINT, DELETEITEMSTRUCT* item) { DeleteItem(item); }

void Control::OnDrawItem(UINT, DRAWITEMSTRUCT* item) { DrawItem(item); }

void Control::OnMeasureItem(UINT, MEASUREITEMSTRUCT* item) { MeasureItem(item); }

} // namespace tyx
