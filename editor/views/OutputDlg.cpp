/*
 * Runs a docked text pane made of one edit control that fills its client area. OnInitDialog wraps
 * the template's edit and takes the starting sizes from the window; until then appending and
 * clearing do nothing. Appended text passes through ConvertLineBreaks on its way to the end of the
 * edit. Docking size requests go to the shared calcPaneSize with the sizes kept here.
 */
#include "views/OutputDlg.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

#include "tyx/Edit.h"
#include "tyx/Gdi.h"

std::string OutputDlg::ConvertLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // Dropping a final CR also mends a pair split over two appends: "a\r" adds "a", and
            // the following "\nb" adds CR LF and "b".
            if (i + 1 == text.size()) break;
            out += '\r';
            if (text[i + 1] == '\n') {
                out += '\n';
                ++i;
            }
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

TYX_DISPATCH_TOKEN(OutputDlg)

void* OutputDlg::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : DockDialog::CastTo(token); }

void OutputDlg::RegisterEvents() { DockDialog::RegisterEvents(); }

OutputDlg::OutputDlg(tyx::Window* parent)
    : DockDialog(parent, MAKEINTRESOURCEA(IDD_OUTPUT), currentModule()), font_(newPaneFont()) {}

OutputDlg::~OutputDlg() { delete font_; }

HWND OutputDlg::EditHandle() const { return edit_ && GetHandle() ? edit_->GetHandle() : nullptr; }

BOOL OutputDlg::OnInitDialog(HWND focus) {
    const BOOL made = DockDialog::OnInitDialog(focus);
    if (!made) return made;
    // The wrapper is made once, so a repeated call reuses it.
    if (!edit_)
        if (HWND item = GetDlgItem(IDC_OUTPUT_EDIT)) edit_ = new tyx::Edit(item, GetApplication());
    if (HWND edit = EditHandle()) {
        edit_->SetColor("BACKGROUND", GetSysColor(COLOR_WINDOW));
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetFont()), TRUE);
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    }
    RECT window{};
    ::GetWindowRect(GetHandle(), &window);
    sizes_.SetAll(SIZE{window.right - window.left, window.bottom - window.top});
    return made;
}

void OutputDlg::AppendText(const char* text) {
    HWND edit = EditHandle();
    if (!edit || !text) return;
    // Both ends as full numbers: the packed answer holds only 16 bits of each.
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const LRESULT length = GetWindowTextLengthW(edit);
    // ReplaceSelection writes over whatever is selected, so the selection is first collapsed to
    // the very end.
    SendMessageW(edit, EM_SETSEL, WPARAM(length), LPARAM(length));
    edit_->ReplaceSelection(ConvertLineBreaks(text).c_str(), false);
    // The old positions still fit because text was added only behind them. With no selection the
    // caret stays at the end, after the new text.
    if (start < end) SendMessageW(edit, EM_SETSEL, WPARAM(start), LPARAM(end));
}

void OutputDlg::Clear() {
    if (HWND edit = EditHandle()) SetWindowTextW(edit, L"");
}

bool OutputDlg::IsEmpty() const {
    HWND edit = EditHandle();
    return edit && GetWindowTextLengthW(edit) == 0;
}

void OutputDlg::CalcSize(const SIZE* available, SIZE* out, int mode) {
    PaneSizeRules rules;
    // Modes 10 and 11 then change the floating size only while the pane floats.
    rules.storeDockedToo = false;
    calcPaneSize(sizes_, rules, GetSide(), available, out, mode);
}

void OutputDlg::GetSize(RECT* out) const { *out = floatingPaneRect(GetHandle(), sizes_); }

void OutputDlg::SetSize(const SIZE* size, bool show) {
    DockDialog::SetSize(size, show);
    HWND edit = EditHandle();
    if (!edit) return;
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    MoveWindow(edit, 0, 0, client.right, client.bottom, TRUE);
}
