#pragma once
// The main frame's private window messages. Unless noted they are sent or
// posted to the main frame's window; wParam and lParam as commented. The
// enumerators are named through the struct (AppFrameMessage::TaskAdded) and
// convert to UINT.

#include <windows.h>

struct AppFrameMessage {
    enum : UINT {
        // Posted by the close check: the framework's close of the main window.
        CloseNow = WM_USER + 11,
        // Posted by the frame's set-up: load the plug-ins and build their menus.
        LoadPlugIns = WM_USER + 12,
        // Sent by an image view; lParam the action request record.
        RunAction = WM_USER + 13,
        // Sent as notify message by the action runner; lParam the finished
        // action's wrapper, whose completion and callback run, then it is deleted.
        ActionDone = WM_USER + 14,
        // Task bookkeeping; lParam the task (the root of its progress tree).
        // TaskAdded is sent and waits; the others are sent as notify messages.
        TaskAdded = WM_USER + 15,
        TaskProgress = WM_USER + 16,
        TaskText = WM_USER + 17,
        // wParam 1: the receiver deletes the task (lParam) afterwards; 0: it
        // only leaves the list.
        TaskRemoved = WM_USER + 18,
        // Posted from any thread; lParam a heap record {text, caption} the
        // receiver frees after its error box.
        ShowError = WM_USER + 19,
        // Sent by the frame to its client view; lParam the docking manager.
        CreatePanes = WM_USER + 20,
        // Received by the main view: lParam UTF-8 text, wParam 1 when it is a
        // heap copy the receiver frees.
        OutputText = WM_USER + 24,
        ClearOutput = WM_USER + 25,
        // Sent by an image frame that closes; lParam the document.
        PurgeDocumentViews = WM_USER + 26,
        // Posted by the frame's set-up: build the open filters, open the files
        // of the command line.
        InitFiles = WM_USER + 27,
        // Posted by the main view; lParam the task-list pane.
        PlaceTaskPane = WM_USER + 28,
        // A plug-in window's event callback on the GUI thread: lParam the
        // callback record; sent (result returned) or posted (record freed).
        CallWindowCallback = WM_USER + 29,
        PostWindowCallback = WM_USER + 30,
        // Posted by the main view: the File > Open dialog.
        OpenDialog = WM_USER + 31,
        // Sent by image frames and views; wParam a completion record or null,
        // lParam the document.
        SaveDocument = WM_USER + 32,
        SaveDocumentAs = WM_USER + 33,
        // Posted by the frame itself; lParam a heap list of UTF-8 file names.
        DroppedFiles = WM_USER + 34,
        // The frame's own status-text message; wParam the command id.
        StatusText = 0x7E6D,
    };
};
