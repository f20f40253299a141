/*
 * Publishes a dialog's entry function under its name and holds the metadata rules the dialogs
 * share. presentMetadata decides which boxes start checked, the dialog changes those flags, and
 * removeDroppedMetadata deletes what is no longer wanted.
 */
#include "helioscribe/hsimageiodlg/SaveDialogPlugIn.h"

#include "hssdk/Exceptions.h"
#include "hssdk/ServiceBinding.h"

namespace helioscribe::hsimageiodlg {

namespace {

bool holdsEntries(const hssdk::ImageDirectory& directory) { return directory.handle && directory.getCount() != 0; }

} // namespace

int32_t SaveDialogPlugIn::init() {
    // A name registered before stays with its first table; then it is not
    // this object's to withdraw.
    published_ = hssdk::namingServices->add(name_, reinterpret_cast<void*>(entry_), nullptr) == 1;
    return 1;
}

// Clearing the flag makes a second exit without a new init leave the name alone, since by then it
// may belong to another object.
int32_t SaveDialogPlugIn::exit() {
    if (published_) hssdk::namingServices->remove(name_);
    published_ = false;
    return 1;
}

hssdk::ImageDirectory imageDirectory(const hssdk::ImageSaveOptions& options) {
    hssdk::ImageDirectory image = options.getDirectory("image");
    if (!image.handle) throw hssdk::ImageIoException("save options : no image directory");
    return image;
}

// A missing "image" directory only leaves its two flags cleared here, where imageDirectory would
// throw.
MetadataChoices presentMetadata(const hssdk::ImageSaveOptions& options) {
    const hssdk::ImageDirectory image = options.getDirectory("image");
    MetadataChoices present;
    present.keepExif = holdsEntries(options.getDirectory("exif"));
    present.keepGps = holdsEntries(options.getDirectory("gps"));
    present.keepIcc = image.handle && image.contains(tagIccProfile);
    present.keepComments = image.handle && image.contains(tagImageDescription);
    return present;
}

// EXIF and GPS are directories of their own, so they go before the early return for a missing
// "image".
void removeDroppedMetadata(hssdk::ImageSaveOptions& options, const MetadataChoices& keep) {
    if (!keep.keepExif) options.removeDirectory("exif");
    if (!keep.keepGps) options.removeDirectory("gps");
    hssdk::ImageDirectory image = options.getDirectory("image");
    if (!image.handle) return;
    if (!keep.keepIcc) image.remove(tagIccProfile);
    if (!keep.keepComments) image.remove(tagImageDescription);
}

// The count is tested before value 0 is read; BitsPerSample 8, 8, 8 gives 8.
int32_t firstValue(const hssdk::ImageDirectory& directory, uint32_t tag, int32_t fallback) {
    const hssdk::ImageDirectoryEntry entry = directory.find(tag);
    return entry.handle && entry.getCount() != 0 ? entry.getInt(0) : fallback;
}

} // namespace helioscribe::hsimageiodlg
