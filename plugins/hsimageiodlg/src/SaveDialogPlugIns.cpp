// The DLL's three plug-in objects, one per format: each publishes its
// dialog's entry for the editor's Save As.

#include "SaveDialogWindows.h"

namespace helioscribe::hsimageiodlg {

namespace {

SaveDialogPlugIn tiffDlgPlugIn("Tiff Dialog", tiffSaveDialogName, &runTiffSaveDialog);
SaveDialogPlugIn exrDlgPlugIn("OpenEXR Dialog", exrSaveDialogName, &runExrSaveDialog);
SaveDialogPlugIn jpegDlgPlugIn("Jpeg Dialog", jpegSaveDialogName, &runJpegSaveDialog);

} // namespace

} // namespace helioscribe::hsimageiodlg
