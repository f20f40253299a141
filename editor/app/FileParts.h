#pragma once
// What the main frame's open, close and save code share (AppFrameFiles.cpp,
// AppFrameSave.cpp): the count of running file actions, the program's texts
// and the documents that hold files. GUI thread, but for the count.

#include <windows.h>

#include <string>

class ImageDoc;
namespace tyx {
class Window;
}

namespace appfiles {

// A load or save began, or ended with its completion (AppFrame::PendingFileActions).
void fileActionStarted();
void fileActionEnded();

// A text of the program's string table, through the application's module.
std::string appText(UINT id);

DWORD fileAttributes(const std::string& path);
bool fileExists(const std::string& path);

// The open document (other than the one given) whose file the path names,
// under any of its names; null when there is none.
ImageDoc* documentHolding(const std::string& path, const ImageDoc* except = nullptr);

// A save onto the file of another open document would replace that
// document's picture under it: refused with a box over the window given
// that names the file as that document's window does.
bool refusedAsOpenElsewhere(const std::string& path, const ImageDoc* document, tyx::Window* window,
                            const std::string& caption);

} // namespace appfiles
