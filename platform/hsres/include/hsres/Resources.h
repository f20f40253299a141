#pragma once
// Numbers of the resource module hsres.dll, the strings and bitmaps that the
// editor loads by number through its resource registry. Plain macros, so
// that the resource compiler reads this header too.

// Main frame tool bar, one picture per button: 24 x 24, 8 bits with a
// colour table, the glyph on light grey 0xC0C0C0 (mapped to the button face).
#define IDB_TOOLBAR_OPEN 224
#define IDB_TOOLBAR_SAVE 225
#define IDB_TOOLBAR_UNDO 226
#define IDB_TOOLBAR_REDO 227
#define IDB_TOOLBAR_RESIZE 228
#define IDB_TOOLBAR_ROTATE 229
#define IDB_TOOLBAR_ZOOM_IN 230
#define IDB_TOOLBAR_ZOOM_OUT 231
#define IDB_TOOLBAR_ACTUAL_SIZE 232
#define IDB_TOOLBAR_FIT 233

// The glyph of dock close buttons without a picture of their own (9 x 9).
#define IDB_DOCK_CLOSE 118
// The task list's row background (only its first column is read; a row is
// as high as the picture) and its cancel button, also the cancel button of
// the task shown in the status bar (11 x 11).
#define IDB_TASK_ROW 119
#define IDB_TASK_CANCEL 120

// The image frame's control strip: 16 x 16, 32 bits with alpha.
#define IDB_STRIP_IMAGE_SIZE 121
#define IDB_STRIP_CURSOR_POSITION 122
#define IDB_STRIP_DYNAMIC_RANGE 123
#define IDB_STRIP_EXPOSURE 304

// The task list pane's title.
#define IDS_TASK_LIST_TITLE 33018
