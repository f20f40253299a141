#pragma once
// The dockable text-output pane: one read-only multi-line edit that collects
// what plug-ins and child processes print. Text arrives as UTF-8 with any
// line ends and is appended with the edit's own, CR LF.
//
// GUI thread only; text from other threads comes as posted messages.

#include <string>

class OutputDlg {
public:
    // The text with the edit control's line breaks: CR LF stays, a lone LF
    // becomes CR LF, a CR before anything else stays a CR, and a CR that
    // ends the text is dropped.
    static std::string ConvertLineBreaks(const std::string& text);
};
