// quendrik.dll: the one tone-mapping command of the editor. Its menu entry
// (Ctrl+T, a tool-bar button) and one drop-down item per installed operator
// open the tone-mapping dialog in a tool frame over the active float
// document.
#include "helioscribe/quendrik/DocumentAccess.h"
#include "helioscribe/quendrik/PipelineProcessing.h"
#include "helioscribe/quendrik/ToneMapMenu.h"
#include "helioscribe/quendrik/TonemapDlg.h"

#include "hssdk/App.h"
#include "hssdk/StandardPlugIn.h"
#include "hssdk/gui/ObjectUtil.h"

namespace helioscribe::quendrik {
namespace {

// The dialog's pixel work: the pipeline over the document's preview, on as
// many threads as the system has processors.
std::unique_ptr<TonemapProcessing> makeProcessing(TonemapDlg& dialog) {
    std::unique_ptr<PreviewDocument> document = documents::previewDocument(dialog.document);
    if (!document) return nullptr;
    const int32_t processors = hssdk::App::getSystemProperties().getInt("cpu.count");
    return std::make_unique<PipelineProcessing>(dialog, std::move(document), uint64_t(processors > 0 ? processors : 1));
}

class ToneMapPlugIn : public hssdk::StandardPlugIn {
public:
    int32_t init() override {
        TonemapDlg::processingFactory = makeProcessing;
        return 1;
    }
    int32_t exit() override {
        menu_.release();
        return 1;
    }
    const char* description() override { return "Generic Helioscribe Tone Mapper"; }
    const char* kind() override { return "tonemap"; }

    // The operators are plug-ins of the same kind, initialised in the
    // order their DLLs load, some after this one: the records are made when
    // the editor first asks for them, once every plug-in is initialised.
    hssdk::PlugInMenuItem* getMenu() override {
        if (!built_) {
            menu_.build(hssdk::App::loadString(32909), hssdk::App::loadString(32910));
            built_ = true;
        }
        return menu_.getMenu();
    }

    // The root and every drop-down item share one state.
    bool isEnabled(hssdk::PlugInMenuItem*, hssdk::ImageDoc* document) override {
        return document && documents::isFloatImage(document) && !documents::isPreviewActive(document) &&
               !documents::isBusy(document);
    }

    void execute(hssdk::PlugInMenuItem* item, hssdk::ImageDoc* document) override {
        if (!document) return;
        WaitCursor wait;
        if (documents::isPreviewActive(document)) return;
        documents::startBackup(document);
        hssdk::Window* view = documents::imageView(document);
        auto* dialog = new TonemapDlg(item, document, menu_.classNames);
        void* dialogHandle = dialog->getHandle();
        hssdk::Window* frame =
            dialogHandle ? hssdk::App::createToolFrame(view, dialog, document, 50, 60, -1, -1) : nullptr;
        if (!frame) {
            // Nothing would ever show or close the dialog: it goes now.
            if (dialogHandle) {
                hssdk::ObjectUtil::remove(dialogHandle);
                hssdk::windowServices->close(dialogHandle);
            } else {
                delete dialog;
            }
            return;
        }
        frame->createWindow();
        if (dialog->initialized == 1) {
            // Shown in front of the editor, centred on it by the editor;
            // the keys go to the dialog (Esc cancels it).
            frame->show();
            frame->update();
            dialog->setFocus();
        }
    }

private:
    ToneMapMenu menu_;
    bool built_ = false;
} plugIn;

} // namespace
} // namespace helioscribe::quendrik
