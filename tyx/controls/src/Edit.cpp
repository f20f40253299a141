// Edit: own colours through the reflected colour message, UTF-8 lines and
// selection replacement.

#include "tyx/Edit.h"

#include "tyx/Gdi.h"
#include "tyx/Links.h"

#include <cstring>
#include <vector>

namespace tyx {

// Gives an edit control its own text and background colours and reads its lines as String.
// SetColor stores a colour and invalidates the window; the next colour message then reaches
// OnCtlColor, which passes the stored colours and brush to AnswerColours. defaultColors_ switches
// between system and own colours for painting and for GetColor alike. The line methods branch on
// ES_MULTILINE, because a single-line control is read through its window text.
TYX_DISPATCH_TOKEN(Edit)

void* Edit::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<Edit*>(this) : Control::CastTo(token);
}

void Edit::RegisterEvents() {
    static LinkCtlColor<Edit> ctlColor(&Edit::OnCtlColor);
    AddLink(WM_CTLCOLOR, &ctlColor);
    Control::RegisterEvents();
}

Edit::Edit(HWND hwnd, Application* application) : Control(hwnd, application) {}

Edit::Edit(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
           Module* module)
    : Control(parent, title, style, exStyle, x, y, cx, cy, id, module) {
    // Control's constructor adds only WS_CHILD, so visibility is added here.
    Attributes().style |= WS_VISIBLE;
}

Edit::Edit(Window* parent, int id, Module* module) : Control(parent, id, module) {}

// The brush is owned by this object; it is null-safe to delete when no background was ever set.
Edit::~Edit() { delete brush_; }

// A text colour set before the window existed is kept.
void Edit::SetupWindow() {
    if (defaultColors_ == 1)
        text_ = GetSysColor(COLOR_WINDOWTEXT);
}

// --- Colours ----------------------------------------------------------------------

void Edit::Repaint() {
    if (GetHandle())
        Redraw(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

bool Edit::SetColor(const char* key, COLORREF colour) {
    std::string name = UpperKey(key);
    if (name == "DEFAULT") {
        RestoreDefaultColors();
        return false;
    }
    if (name == "TEXT") {
        // One flag covers both colours: setting only the text also makes background_ count as the
        // control's own.
        defaultColors_ = 0;
        text_ = colour;
        Repaint();
        return true;
    }
    if (name == "BACKGROUND") {
        defaultColors_ = 0;
        background_ = colour;
        Repaint();
        // Repaint only invalidates, so painting comes later and finds the new brush. The new brush
        // is made before the old one is deleted, so brush_ stays valid if the allocation throws.
        Brush* made = new Brush(colour);
        delete brush_;
        brush_ = made;
        return true;
    }
    return false;
}

COLORREF Edit::GetColor(const char* key) const {
    std::string name = UpperKey(key);
    if (name == "TEXT")
        return defaultColors_ == 1 ? GetSysColor(COLOR_WINDOWTEXT) : text_;
    if (name == "BACKGROUND")
        return defaultColors_ == 1 ? GetSysColor(COLOR_WINDOW) : background_;
    return Control::GetColor(key);
}

void Edit::RestoreDefaultColors() {
    if (defaultColors_ == 1)
        return;
    defaultColors_ = 1;
    Repaint();
}

// While the system's colours are on, the colours the parent's default
// answer puts in the context are remembered; so turning one own colour on
// keeps the other as last seen.
HBRUSH Edit::OnCtlColor(HDC dc, HWND control, UINT kind) {
    // CTLCOLOR_STATIC is included because a read-only or disabled edit control sends
    // WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT.
    bool own = defaultColors_ != 1 && (kind == CTLCOLOR_EDIT || kind == CTLCOLOR_STATIC);
    return AnswerColours(dc, control, kind, own, text_, background_, brush_);
}

// --- Text ----------------------------------------------------------------------------

bool Edit::IsMultiLine() const { return (GetWindowLongW(GetHandle(), GWL_STYLE) & ES_MULTILINE) != 0; }

String Edit::GetLine(int line) const {
    HWND hwnd = GetHandle();
    if (!IsMultiLine())
        return String(GetText());
    LRESULT first = SendMessageW(hwnd, EM_LINEINDEX, WPARAM(line), 0);
    if (first < 0)
        return String();
    // EM_LINELENGTH takes a character index, not a line number, hence the index from EM_LINEINDEX.
    LRESULT length = SendMessageW(hwnd, EM_LINELENGTH, WPARAM(first), 0);
    std::vector<wchar_t> buffer(size_t(length) + 3, L'\0');
    // EM_GETLINE reads the buffer's capacity from its first element: a line of 10 characters gets
    // 13 elements and a leading 13. It writes no terminating null, so the String is built from the
    // copied count.
    buffer[0] = wchar_t(buffer.size());
    LRESULT copied = SendMessageW(hwnd, EM_GETLINE, WPARAM(line), reinterpret_cast<LPARAM>(buffer.data()));
    if (copied < 0 || size_t(copied) >= buffer.size())
        copied = 0;
    return String(buffer.data(), size_t(copied));
}

int Edit::GetLineLength(int line) const {
    if (IsMultiLine())
        return int(GetLine(line).Length());
    // This counts the bytes of GetText, whereas LineLength asks the window, which counts UTF-16
    // units.
    const char* text = GetText();
    return text ? int(std::strlen(text)) : 0;
}

int Edit::LineLength(int characterIndex) const {
    if (IsMultiLine())
        return int(SendMessageW(GetHandle(), EM_LINELENGTH, WPARAM(characterIndex), 0));
    return GetWindowTextLengthW(GetHandle());
}

void Edit::ReplaceSelection(const char* text, bool canUndo) {
    std::wstring wide = utf8ToWide(text);
    SendMessageW(GetHandle(), EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(wide.c_str()));
}

} // namespace tyx
