/*
 * Moves state between the dialogs' controls and the keep flags. showMetadataBoxes fills flags and
 * boxes once at the start, then takeMetadataBox copies single boxes back as they are clicked. A
 * control the dialog lacks is skipped, or reads as unchecked.
 */
#include "SaveDialogWindows.h"

#include "hssdk/App.h"

#include <windows.h>

#include <string>

namespace helioscribe::hsimageiodlg {

bool isChecked(hssdk::Window& dialog, int32_t id) {
    hssdk::Button* box = controlOf<hssdk::Button>(dialog, id);
    // Only 1 counts as checked, so an indeterminate box reads as cleared.
    return box && box->isChecked() == 1;
}

void setChecked(hssdk::Window& dialog, int32_t id, bool checked) {
    hssdk::Button* box = controlOf<hssdk::Button>(dialog, id);
    if (!box) return;
    box->setChecked(checked);
    // Tab reaches a group of radio buttons at its checked one, as it does
    // a group of automatic ones; the arrow keys move within the group.
    HWND window = static_cast<HWND>(box->getHwnd());
    // Without a window the style stays 0, which matches neither radio type, so no style is
    // written.
    const LONG_PTR style = window ? GetWindowLongPtrW(window, GWL_STYLE) : 0;
    if ((style & BS_TYPEMASK) == BS_RADIOBUTTON || (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        SetWindowLongPtrW(window, GWL_STYLE, checked ? style | WS_TABSTOP : style & ~LONG_PTR(WS_TABSTOP));
}

void setEnabled(hssdk::Window& dialog, int32_t id, bool enabled) {
    if (hssdk::Button* control = controlOf<hssdk::Button>(dialog, id)) enabled ? control->enable() : control->disable();
}

void showMetadataBoxes(hssdk::Window& dialog, const MetadataBoxIds& ids, const hssdk::ImageSaveOptions& options,
                       MetadataChoices& keep) {
    // Overwrites all four flags, whatever the caller had set.
    keep = presentMetadata(options);
    const struct {
        int32_t id;
        bool present;
    } boxes[] = {{ids.exif, keep.keepExif}, {ids.icc, keep.keepIcc}, {ids.gps, keep.keepGps},
                 {ids.comments, keep.keepComments}};
    for (const auto& box : boxes) {
        setChecked(dialog, box.id, box.present);
        setEnabled(dialog, box.id, box.present);
    }
}

bool takeMetadataBox(hssdk::Window& dialog, const MetadataBoxIds& ids, int32_t id, MetadataChoices& keep) {
    bool* flag = id == ids.exif       ? &keep.keepExif
                 : id == ids.icc      ? &keep.keepIcc
                 : id == ids.gps      ? &keep.keepGps
                 : id == ids.comments ? &keep.keepComments
                                      : nullptr;
    // False tells the caller that the id is not a metadata box and no flag was changed.
    if (!flag) return false;
    *flag = isChecked(dialog, id);
    return true;
}

// Called from the handlers of the noexcept runSaveDialog, where an escaping exception would end
// the process; building the text can itself run out of memory, so everything is swallowed.
void reportFailure(const char* caption, const char* reason) {
    try {
        const std::string text = std::string("The save options could not be taken : ") + reason;
        if (hssdk::appServices && hssdk::appServices->messageBox)
            hssdk::appServices->messageBox(text.c_str(), caption, 0x10);
    } catch (...) {
    }
}

} // namespace helioscribe::hsimageiodlg
