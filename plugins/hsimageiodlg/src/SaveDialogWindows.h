#pragma once
// What the three save-option dialogs share: the clients of their controls,
// the metadata check boxes and the entry that runs a dialog over the save
// options the editor hands in.
//
// An entry never lets an exception into the editor: running out of memory
// answers 2, any other failure (a directory entry the image-format plug-in
// refuses, options without an "image" directory) is told in a box and
// answers 2 as well, so the editor abandons the save.
//
// GUI thread only.

#include "helioscribe/hsimageiodlg/SaveDialogPlugIn.h"
#include "hssdk/gui/Controls.h"
#include "hssdk/gui/Dialog.h"

#include <cstdint>
#include <new>

namespace helioscribe::hsimageiodlg {

// The client of the dialog's control with the id, as a T; null when there
// is no such control or it has a client of another kind.
template <typename T>
T* controlOf(hssdk::Window& dialog, int32_t id) {
    hssdk::WindowFactoryT<T> factory;
    return dynamic_cast<T*>(hssdk::getControlOf(dialog, id, &factory));
}

// The ids of one dialog's four metadata check boxes.
struct MetadataBoxIds {
    int32_t exif;
    int32_t icc;
    int32_t gps;
    int32_t comments;
};

// Each box checked when its data is there, else disabled and cleared; the
// keep flags follow the boxes.
void showMetadataBoxes(hssdk::Window& dialog, const MetadataBoxIds& ids, const hssdk::ImageSaveOptions& options,
                       MetadataChoices& keep);
// For a notification of one of the boxes: its flag takes the box's state
// and true is returned; false for any other id.
bool takeMetadataBox(hssdk::Window& dialog, const MetadataBoxIds& ids, int32_t id, MetadataChoices& keep);

// Whether the check box or radio button is checked.
bool isChecked(hssdk::Window& dialog, int32_t id);
void setChecked(hssdk::Window& dialog, int32_t id, bool checked);
void setEnabled(hssdk::Window& dialog, int32_t id, bool enabled);

// Tells the user why the options could not be taken (the editor's box,
// with the dialog's caption).
void reportFailure(const char* caption, const char* reason);

// The common entry: the settings read from the options, the dialog run
// modally over them, the settings written back on OK. Dialog is made with
// (owner window, settings, options).
template <typename Dialog, typename Settings>
int64_t runSaveDialog(const char* caption, void* parent, void* optionsHandle,
                      Settings (*read)(const hssdk::ImageSaveOptions&),
                      void (*write)(hssdk::ImageSaveOptions&, const Settings&)) noexcept {
    try {
        hssdk::Window owner(parent);
        hssdk::ImageSaveOptions options(optionsHandle);
        Settings settings = read(options);
        auto* dialog = new Dialog(&owner, &settings, &options);
        // Without a window the client was not registered: it is still ours.
        if (!dialog->handle) {
            delete dialog;
            return saveDialogCancel;
        }
        // The final event deletes the dialog inside doModal.
        const intptr_t ended = dialog->doModal();
        if (ended != saveDialogOk) return ended == 0 ? saveDialogCancel : int64_t(ended);
        write(options, settings);
        return saveDialogOk;
    } catch (const std::bad_alloc&) {
        return saveDialogCancel;
    } catch (const std::exception& e) {
        reportFailure(caption, e.what());
        return saveDialogCancel;
    } catch (...) {
        reportFailure(caption, "unknown failure");
        return saveDialogCancel;
    }
}

// The entries the three plug-in objects publish.
int64_t runTiffSaveDialog(void* parent, void* options);
int64_t runExrSaveDialog(void* parent, void* options);
int64_t runJpegSaveDialog(void* parent, void* options);

} // namespace helioscribe::hsimageiodlg
