#pragma once
// The dockable text-output pane (dialog 402): one read-only multi-line edit that
// collects what plug-ins and child processes print. Text arrives as UTF-8
// with any line ends and is appended with the edit's own, CR LF; the edit
// holds as much text as the system allows, not the default 32K.
//
// Ownership: the main frame's docking keeps the pane; its owner deletes it.
// GUI thread only; text from other threads comes as posted messages.

#include "tyx/DockDialog.h"

#include <string>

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

    BOOL OnInitDialog(HWND focus) override;

    // The text with the edit control's line breaks: CR LF stays, a lone LF
    // becomes CR LF, a CR before anything else stays a CR, and a CR that
    // ends the text is dropped.
    static std::string ConvertLineBreaks(const std::string& text);

private:
    HWND Edit() const;
};

// The task-list pane (dialog 405), whose rows of running tasks the task
// list adds; until then an empty pane the main view creates and hides.
class ProgressDlg : public tyx::DockDialog {
    TYX_DISPATCH_CLASS(ProgressDlg)
public:
    explicit ProgressDlg(tyx::Window* parent);
    ~ProgressDlg() override;
};
