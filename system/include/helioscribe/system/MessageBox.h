#pragma once
// The one road by which library code shows a message box. Library code never
// calls MessageBoxW itself: it calls showMessageBox, which runs the installed
// handler (by default a modal MessageBoxW without owner window). Tests and
// console runs install a handler that records or prints the text, so no run
// ever waits for a click.
//
// Threads: any thread may show a box. Install handlers during start-up or
// in a test's set-up, not while other threads may be showing boxes.

namespace helioscribe::system {

// text and caption are UTF-8; flags are MessageBoxW's (MB_ICONWARNING, ...).
// Returns the handler's answer (MessageBoxW's result: IDOK, ... or 0).
using MessageBoxHandler = int (*)(const char* text, const char* caption, unsigned flags);

int showMessageBox(const char* text, const char* caption, unsigned flags);
// Installs a handler (null restores the modal box) and returns the previous one.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);
// The modal MessageBoxW with no owner window; invalid UTF-8 shows as empty text.
int systemMessageBox(const char* text, const char* caption, unsigned flags);

// A program's own road for boxes, which it may register in the host's
// naming service under messageBoxTableName (no object): the core plug-in,
// whose copy of this library has a handler of its own, installs it at its
// init, before its first box, and puts its previous one back at its exit.
// The program (and with it its road) must outlive the core.
struct MessageBoxTable {
    MessageBoxHandler show;
};
inline constexpr char messageBoxTableName[] = "helioscribe::system::MessageBox";

} // namespace helioscribe::system
