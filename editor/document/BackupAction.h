#pragma once
// One saved state of an image document whose pixels live in a scratch TIFF
// file. The document keeps its undo and redo lists as backups: run writes
// the pixels of the state's image (layer 0, buffer 0) into the file and
// drops the image and the display buffer from the state (a waiting state
// holds no pixels in memory), restore reads them back into a new image
// of one layer with one buffer "source". The file is written and read
// through the image-format plug-in's TIFF format in mode "rw", so the same
// open file serves every restore. The rows go between the file and the
// buffer's own memory, a locked band of many rows at a time (the file's
// uncompressed strips), with no copy of their own.
//
// The file is named at construction, made empty and exclusively in the
// folder of the system property "user.temp" (the user's temporary folder
// when that is missing), so no two backups, of one document or of two, ever
// share a file; the destructor closes and deletes it.
//
// Failures: run and restore throw hssdk::ImageIoException with the texts in
// BackupAction.cpp or the format plug-in's own; nothing is caught inside.
// Threads: run on the document's backup thread or on the thread that asks;
// restore on the thread of the undo or redo. cancelled may be set from any
// thread while run writes; it is read once a row.

#include "helioscribe/system/Action.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/Progress.h"
#include "hssdk/SharedRef.h"

#include <atomic>
#include <string>

class BackupAction : public helioscribe::system::Action {
public:
    // Shares the state object with the caller (one more reference).
    BackupAction(const hssdk::ImageDocState& state, const char* name, bool modified, hssdk::Progress* progress);
    // Closes and deletes the file; a failure to close is printed to the
    // editor's text output and destruction goes on.
    ~BackupAction() override;

    BackupAction(const BackupAction&) = delete;
    BackupAction& operator=(const BackupAction&) = delete;

    // Writes the state's pixels and, when every row is in, finishes the file
    // (the writer's memory goes); afterwards (also after a cancel) the state
    // holds neither image nor display buffer and the file stays open.
    void run() override;
    // Reads the file back into the state: a new image and the file's "image"
    // directory. A cancelled progress (may be null) changes nothing.
    void restore(hssdk::Progress* progress);

    const char* getName() const { return name.c_str(); }
    void setName(const char* text) { name = text ? text : ""; }
    // The cancel mark, else the progress's cancel (when there is one).
    bool isCancelled();

    // The base of the scratch names, "b_action" in the temporary folder.
    static std::string fileBase();

    hssdk::ImageDocState state;
    hssdk::SharedRef<hssdk::ImageFileProxy> file;
    const std::string fileName;
    hssdk::Progress* progress;
    std::string name;
    bool modified;
    // Which version of the document's picture the state is (see
    // UndoHistory::HistoryVersion); 0 where the document counts none.
    uint64_t version = 0;
    std::atomic<bool> cancelled{false};
};
