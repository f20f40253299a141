#include "views/OutputDlg.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

#include "helioscribe/system/Utf.h"

std::string OutputDlg::ConvertLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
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

OutputDlg::OutputDlg(tyx::Window* parent) : DockDialog(parent, MAKEINTRESOURCEA(IDD_OUTPUT), currentModule()) {}

OutputDlg::~OutputDlg() = default;

HWND OutputDlg::Edit() const { return GetHandle() ? GetDlgItem(IDC_OUTPUT_EDIT) : nullptr; }

BOOL OutputDlg::OnInitDialog(HWND focus) {
    if (HWND edit = Edit()) SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    return DockDialog::OnInitDialog(focus);
}

void OutputDlg::AppendText(const char* text) {
    HWND edit = Edit();
    if (!edit || !text) return;
    const std::wstring wide = helioscribe::system::utf8ToWide(ConvertLineBreaks(text));
    const LRESULT end = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
}

void OutputDlg::Clear() {
    if (HWND edit = Edit()) SetWindowTextW(edit, L"");
}

TYX_DISPATCH_TOKEN(ProgressDlg)

void* ProgressDlg::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : DockDialog::CastTo(token); }

void ProgressDlg::RegisterEvents() { DockDialog::RegisterEvents(); }

ProgressDlg::ProgressDlg(tyx::Window* parent) : DockDialog(parent, MAKEINTRESOURCEA(IDD_TASK_LIST), currentModule()) {}

ProgressDlg::~ProgressDlg() = default;
