#pragma once
// The editor's "hssdk::AppProgress" table: progress objects of the main
// frame's task list for plug-ins. A handle is a counted record
// {progress object, release function, count} made with count 0; the
// plug-in's client takes the first reference. The release that takes the
// count from 1 to 0 hands the object to the main frame (which removes its
// row and deletes it) and frees the record; no other release touches the
// record again. Every entry but create answers 0, null or false for a null
// handle; no exception leaves an entry.
//
// Beside it, "hssdk::TaskRun": the count of the plug-ins' runs going, which
// each plug-in's TaskRun keeps, so that a plug-in sees the others' runs.
//
// Registered during static initialisation, only while the name is free.
// Threads: every entry from any thread.

#include "hssdk/AppProgress.h"
#include "hssdk/TaskRun.h"

#include <windows.h>

extern const hssdk::AppProgressServices editorAppProgressServices;
extern const hssdk::TaskRunServices editorTaskRunServices;

namespace helioscribe::progress {
class ProgressWindow;
}

// Where the progress objects made by the table send their task messages:
// the application's main window, looked up at each message. Without one, a
// released object is deleted at once and the other messages go nowhere.
helioscribe::progress::ProgressWindow& mainFrameProgressWindow();
