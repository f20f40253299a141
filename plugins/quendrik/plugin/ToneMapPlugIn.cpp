// quendrik.dll: the one tone-mapping command of the editor. Its menu entry
// (Ctrl+T, a tool-bar button) and one drop-down item per installed operator
// open the tone-mapping dialog in a tool frame over the active float
// document.
#include "helioscribe/quendrik/DocumentAccess.h"
#include "helioscribe/quendrik/ToneMapMenu.h"
#include "helioscribe/quendrik/TonemapDlg.h"

#include "hssdk/App.h"
#include "hssdk/StandardPlugIn.h"
#include "hssdk/gui/ObjectUtil.h"

namespace helioscribe::quendrik {
namespace {

// Ends the editor's wait cursor on every way out.
struct WaitCursor {
    WaitCursor() { hssdk::appServices->beginWaitCursor(); }
    ~WaitCursor() { hssdk::appServices->endWaitCursor(); }
};

class ToneMapPlugIn : public hssdk::StandardPlugIn {
public:
    int32_t init() override {
        menu_.build(hssdk::App::loadString(32909), hssdk::App::loadString(32910));
        return 1;
    }
    int32_t exit() override {
        menu_.release();
        return 1;
    }
    const char* description() override { return "Generic Helioscribe Tone Mapper"; }
    const char* kind() override { return "tonemap"; }

    hssdk::PlugInMenuItem* getMenu() override { return menu_.getMenu(); }

    // The root and every drop-down item share one state.
    bool isEnabled(hssdk::PlugInMenuItem*, hssdk::ImageDoc* document) override {
        return document && documents::isFloatImage(document) && !documents::isPreviewActive(document) &&
               !documents::isBusy(document);
    }

    void execute(hssdk::PlugInMenuItem* item, hssdk::ImageDoc* document) override {
        if (!document || !hssdk::appServices) return;
        WaitCursor wait;
        if (documents::isPreviewActive(document)) return;
        documents::startBackup(document);
        hssdk::Window* view = documents::imageView(document);
        auto* dialog = new TonemapDlg(item, document, menu_.classNames);
        void* dialogHandle = dialog->getHandle();
        void* frame = dialogHandle ? hssdk::appServices->createToolFrame(
                                         view ? view->getHandle() : nullptr, dialogHandle, document->handle, 50, 60,
                                         -1, -1, hssdk::Window::getEventCallback(), hssdk::moduleIdentity)
                                   : nullptr;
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
        hssdk::windowServices->createWindow(frame);
        if (dialog->initialized == 1) {
            hssdk::windowServices->show(frame);
            hssdk::windowServices->update(frame);
            if (view) view->setFocus();
        }
    }

private:
    ToneMapMenu menu_;
} plugIn;

} // namespace
} // namespace helioscribe::quendrik
