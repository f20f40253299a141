#pragma once
// The editor's "hssdk::App" table: the entries that reach the application
// and its main window (main window, tool frames, wait cursor, text output,
// message boxes, strings, the shell, drop-file handlers). It is registered
// during static initialisation, only while the name is free; the core
// plug-in's entries (properties, batch, last error text) are null until the
// program's entry merges the two tables.
//
// No exception leaves an entry: a failing entry answers 0 or null and
// leaves its text as the calling thread's failure text.
//
// Threads: print and clearOutput from any thread; the other entries on the
// GUI thread.

#include "hssdk/App.h"

// The editor's table; the core's slots are null before the merge.
extern hssdk::AppServices editorAppServices;

// Copies the core's entries (properties, user properties loading, batch,
// last error text) into editor, then all of editor over core, so every
// holder of either table sees the merged entries.
void mergeAppServices(hssdk::AppServices& editor, hssdk::AppServices& core);

// The calling thread's text of the last entry that failed; "" when none.
const char* appServiceFailure();

// Text output from any thread: on the GUI thread sent to the main frame's
// client window, from other threads a heap copy delivered without waiting.
// Nothing happens without a main frame or client window.
void outputText(const char* text);
void clearOutput();
