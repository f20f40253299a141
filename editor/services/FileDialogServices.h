#pragma once
// The common dialogs lent to plug-ins and used by the editor itself: the
// open and save file dialogs ("hssdk::FileDialog"), the folder browser
// ("hssdk::FolderDialog") and the colour picker ("hssdk::ChooseColorDialog"),
// registered in the naming service by this unit's static initialiser while
// the names are free.
//
// Filters come as the SDK's filter text (see hssdk/FileDialog.h): '_' shows
// as a blank, the first blank of a line starts its patterns, labels are
// UTF-8. Results come as one FileDialogResult block from the allocator
// service, which the caller frees through it. Every one of these dialogs
// comes up centred over its owner (over the screen while the owner is
// hidden or minimised). The hook of a file dialog sees the codes ready (not for the
// first dialog of the process), type changed and confirmed; answering
// hssdk::fileDialogRefuse to confirmed keeps the dialog open.
//
// No exception leaves an entry: failures answer null (2 for the colour
// picker). The dialogs are modal on the calling (GUI) thread.
//
// Seams: the four dialog calls and the version query are replaceable, so
// tests can answer a dialog without showing one.

#include "hssdk/FileDialog.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <string>
#include <vector>

extern const hssdk::FileDialogServices editorFileDialogServices;
extern const hssdk::FolderDialogServices editorFolderDialogServices;
extern const hssdk::ChooseColorDialogServices editorChooseColorDialogServices;

// The calls that show the dialogs.
struct CommonDialogCalls {
    BOOL(WINAPI* getOpenFileName)(OPENFILENAMEW*) = &GetOpenFileNameW;
    BOOL(WINAPI* getSaveFileName)(OPENFILENAMEW*) = &GetSaveFileNameW;
    PIDLIST_ABSOLUTE(WINAPI* browseForFolder)(BROWSEINFOW*) = &SHBrowseForFolderW;
    BOOL(WINAPI* chooseColor)(CHOOSECOLORW*) = &ChooseColorW;
    // GetVersion's answer: a major version of 4 or lower, or the high bit,
    // selects the short OPENFILENAMEW.
    DWORD(WINAPI* getVersion)() = &GetVersion;
};

// Installs the calls and returns the ones before.
CommonDialogCalls setCommonDialogCalls(const CommonDialogCalls& calls);

// The file buffer's size in characters and the hook's text length in bytes.
inline constexpr size_t fileDialogBufferLength = 41600;

// The Win32 filter of an SDK filter text: ' ' and '\n' end an item, '_' is
// a blank, the rest is UTF-8; two NULs end it. Empty for null or "".
std::wstring win32Filter(const char* filter);

// A result block from the allocator service: filterIndex, the folder and
// the names; null when the block cannot be had.
hssdk::FileDialogResult* makeFileDialogResult(uint64_t filterIndex, const std::string& folder,
                                              const std::vector<std::string>& names);

// The custom colours of the colour picker, kept for the whole process.
COLORREF* chooseColorCustomColours();

// Clears the process-wide flag that the first dialog was shown.
void resetFileDialogCentring();

// Where a file dialog's frame goes: centred over the owner's rectangle, or
// over the screen's without an owner, then moved as little as it takes to
// lie on the screen (its top-left corner on it when it is larger).
POINT fileDialogPlace(const RECT& frame, const RECT* owner, const RECT& screen);
