#pragma once
// The save-option dialogs of the TIFF, OpenEXR and JPEG writers: how each is
// published for the editor's Save As, and the metadata check boxes the three
// share.
//
// A dialog is published as a plain entry function: its address is
// registered in the host's naming service under
// "helioscribe::format::" + format name + "::SaveDialog", with no object.
// The editor calls it on its GUI thread with its main frame window and the
// save options; 1 means OK (the options hold the choices), anything else a
// cancelled save.
//
// Metadata boxes: EXIF and GPS are offered when the options hold that
// directory with at least one entry, the ICC profile (34675) and the
// comments (270) when the "image" directory holds the tag. An offered box
// starts checked, one without data disabled and unchecked; each box's
// state is its keep flag, and OK removes the data of every cleared flag.
//
// Threads: the GUI thread; the image-format plug-in's save-options,
// directory and entry tables must be bound.

#include "hssdk/ImageSaveOptions.h"
#include "hssdk/PlugIn.h"

#include <cstdint>
#include <string>

namespace helioscribe::hsimageiodlg {

// (parent window handle, save-options handle) -> 1 for OK.
using SaveDialogEntry = int64_t (*)(void* parent, void* options);

inline constexpr int64_t saveDialogOk = 1;
inline constexpr int64_t saveDialogCancel = 2;

inline constexpr const char* tiffSaveDialogName = "helioscribe::format::TIFF::SaveDialog";
inline constexpr const char* exrSaveDialogName = "helioscribe::format::OpenEXR::SaveDialog";
inline constexpr const char* jpegSaveDialogName = "helioscribe::format::JPEG::SaveDialog";

// Tags of the "image" directory the dialogs share.
inline constexpr uint32_t tagImageDescription = 270;
inline constexpr uint32_t tagIccProfile = 34675;

// One dialog's plug-in object: its init publishes the entry (answering 1
// even when the name was taken) and its exit withdraws the name only when
// its own init registered it.
class SaveDialogPlugIn : public hssdk::ClassPlugIn {
public:
    SaveDialogPlugIn(const char* description, const char* name, SaveDialogEntry entry)
        : description_(description), name_(name), entry_(entry) {}

    int32_t init() override;
    int32_t exit() override;
    const char* description() override { return description_; }

private:
    const char* description_;
    const char* name_;
    SaveDialogEntry entry_;
    bool published_ = false;
};

// The keep flags of the four metadata boxes.
struct MetadataChoices {
    bool keepExif = false;
    bool keepGps = false;
    bool keepIcc = false;
    bool keepComments = false;
};

// The options' "image" directory; ImageIoException when there is none.
hssdk::ImageDirectory imageDirectory(const hssdk::ImageSaveOptions& options);
// Each flag set when its data is there, as the boxes start.
MetadataChoices presentMetadata(const hssdk::ImageSaveOptions& options);
// Removes the "exif" and "gps" directories and the tags 34675 and 270 of
// "image" whose flags are cleared.
void removeDroppedMetadata(hssdk::ImageSaveOptions& options, const MetadataChoices& keep);

// The first value of the tag as an integer, or the fallback when the
// directory has no such entry or it holds no value.
int32_t firstValue(const hssdk::ImageDirectory& directory, uint32_t tag, int32_t fallback);

} // namespace helioscribe::hsimageiodlg
