#pragma once
// The editor's main frame: the MDI frame with the plug-in menus, the task
// display and the file side (open, save, Save As).
//
// This header holds the frame's window-free parts as static members: the
// texts its placement is saved in, and the file-name rules of Save As, which
// the dialog hook (asking before a file is overwritten) and the final path
// share, so the file written is the file the question named.
//
// GUI thread only.

#include <windows.h>

#include <functional>
#include <string>

class AppFrame {
public:
    // --- Placement, saved when the frame is destroyed --------------------------

    // The normal rectangle as the user property "mainframe.position" holds
    // it: "%d, %d, %d, %d" (left, top, right, bottom).
    static std::string PositionText(const RECT& normal);
    // "maximized" when zoomed, else "minimized" when iconic, else "normal".
    static const char* ShowStateText(bool zoomed, bool iconic);

    // --- Save As file names ----------------------------------------------------
    // An extension is the text after the last '.' of the file-name part of a
    // path; only that last extension is ever replaced, so "shot.final.tif"
    // keeps "shot.final".

    // Tells whether any line of the save filter lists an extension (compared
    // without regard to case).
    using FilterLists = std::function<bool(const std::string& extension)>;

    // The name a confirmed Save As writes: the typed name when the filter
    // lists its extension; otherwise its extension replaced by (or, without
    // one, the name followed by) "." and the chosen filter line's first
    // extension. Without a chosen extension the typed name stays.
    static std::string SaveAsFileName(const std::string& name, const FilterLists& filterLists,
                                      const std::string& chosenExtension);
    // The dialog's name after the file type changed: the name's extension,
    // if any, replaced by the chosen line's first extension.
    static std::string TypeChangeFileName(const std::string& name, const std::string& chosenExtension);
    // The name Save As proposes for a document title: its file-name part
    // with the chosen extension in place of its own.
    static std::string DefaultSaveName(const std::string& title, const std::string& extension);
    // The curve side file saved beside an image: the image path with ".crv"
    // in place of its extension (the core's save writes this file).
    static std::string CurveFileName(const std::string& imagePath);
};
