#pragma once
// The dockable text-output pane (dialog 402): one read-only multi-line edit that
// collects what plug-ins and child processes print. Text arrives as UTF-8
// with any line ends and is appended with the edit's own, CR LF; the edit
// holds as much text as the system allows, not the default 32K. A selection
// the user made stays selected while text is appended.
//
// Ownership: the main frame's docking keeps the pane; its owner deletes it.
// GUI thread only; text from other threads comes as posted messages.

#include "views/PaneSize.h"

#include "tyx/DockDialog.h"

#include <string>

namespace tyx {
class Edit;
class Font;
} // namespace tyx

class OutputDlg : public tyx::DockDialog {
    TYX_DISPATCH_CLASS(OutputDlg)
public:
    // The pane over template 402 of the current module, made later by Create.
    explicit OutputDlg(tyx::Window* parent);
    ~OutputDlg() override;

    // Appends at the end; nothing while the pane has no window.
    void AppendText(const char* text);
    // Empties the pane.
    void Clear();
    // True when the edit exists and holds no text.
    bool IsEmpty() const;

    BOOL OnInitDialog(HWND focus) override;
    void CalcSize(const SIZE* available, SIZE* out, int mode) override;
    void GetSize(RECT* out) const override;
    void SetSize(const SIZE* size, bool show) override;

    const PaneSizes& GetSizes() const { return sizes_; }

    // The text with the edit control's line breaks: CR LF stays, a lone LF
    // becomes CR LF, a CR before anything else stays a CR, and a CR that
    // ends the text is dropped.
    static std::string ConvertLineBreaks(const std::string& text);

private:
    HWND EditHandle() const;

    tyx::Edit* edit_ = nullptr;  // a child, deleted with the pane
    tyx::Font* font_;
    PaneSizes sizes_;
};
