#pragma once
// The modal loops that run on the GUI thread through the editor's services:
// plug-in dialogs, the file, folder and colour dialogs and the message boxes
// lent to plug-ins. The main frame does not close while one runs: that would
// unload the plug-in under the loop, which returns into the plug-in's code
// (or, for the editor's own file dialogs, into a frame that is gone). A
// refused close names the innermost loop to the user.
//
// A ModalLoop lives on the stack of the service entry that runs the loop;
// loops nest strictly. GUI thread only.

#include <windows.h>

#include <functional>
#include <string>

class ModalLoop {
public:
    // name: what the user sees of the loop while its window is not known;
    // window: asked for the loop's window when it is wanted (null while
    // there is none).
    explicit ModalLoop(std::string name, std::function<HWND()> window = nullptr);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // The loop's window, or null.
    HWND Window() const;
    // The window's caption, or the name given.
    std::string Name() const;

    // The innermost loop running, or null.
    static const ModalLoop* Innermost();

private:
    std::string name_;
    std::function<HWND()> window_;
    const ModalLoop* outer_;
};
