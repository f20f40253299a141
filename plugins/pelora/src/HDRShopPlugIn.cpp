// pelora.dll: the HDRShop filter wrapper. At init it finds the HDRShop
// plug-in executables below the plug-ins folder, reads their help texts
// and offers one "HDR Shop" entry per usable executable; an entry opens its
// parameter form in a tool frame over the active float RGB document, whose
// preview runs while the form is open.

#include "EditorRunHost.h"
#include "HDRShopDlg.h"

#include "helioscribe/pelora/Discovery.h"
#include "hssdk/App.h"
#include "hssdk/StandardPlugIn.h"
#include "hssdk/TaskRun.h"
#include "hssdk/gui/ObjectUtil.h"

#include <exception>
#include <string>
#include <vector>

namespace helioscribe::pelora {

namespace {

std::vector<PlugInDescription> plugIns;
std::vector<hssdk::PlugInMenuItem> menuItems;

class HDRShopPlugIn : public hssdk::StandardPlugIn {
public:
    int32_t init() override {
        try {
            const char* folder = hssdk::App::getSystemProperties().getString("plug-ins.dir");
            if (folder) {
                const std::vector<std::string> executables = listExecutables(folder);
                hssdk::Batch batch = hssdk::App::getBatch();
                if (!executables.empty() && batch.handle)
                    plugIns = describePlugIns(executables, readHelpTexts(batch, executables));
            }
        } catch (const std::exception& e) {
            hssdk::App::print(std::string("HDRShop plug-ins : ") + e.what() + "\r\n");
        }
        buildMenu(plugIns, menuItems, rootItem_);
        return 1;
    }
    int32_t exit() override {
        // No filter run outlives the plug-in's code: what runs is ended here.
        hssdk::TaskRun::cancelAll();
        return 1;
    }
    const char* description() override { return "HDRShop V1.0 Plug-In Wrapper"; }
    const char* kind() override { return "filter"; }

    hssdk::PlugInMenuItem* getMenu() override { return rootItem_.subItems ? &rootItem_ : nullptr; }

    bool isEnabled(hssdk::PlugInMenuItem*, hssdk::ImageDoc* document) override {
        return document && document->isFloatImage() && !document->isPreviewActive() &&
               document->getChannelCount() == 3;
    }

    void execute(hssdk::PlugInMenuItem* item, hssdk::ImageDoc* document) override {
        if (!document || !item || !item->key) return;
        hssdk::App::beginWaitCursor();
        struct WaitCursor {
            ~WaitCursor() { hssdk::App::endWaitCursor(); }
        } waitCursor;
        EditorRunHost::instance().attach();
        hssdk::Window* view = document->getPreviewView();
        auto* form = new HDRShopDlg(EditorRunHost::instance(), document, static_cast<const PlugInDescription*>(item->key));
        hssdk::Window* frame = hssdk::App::createToolFrame(view, form, document, 0, 0, 550, 560);
        if (!frame) {
            // No frame: the form never gets a window, so no final event
            // would free it; it goes here.
            if (form->getHandle()) hssdk::ObjectUtil::remove(form->getHandle());
            delete form;
            return;
        }
        frame->createWindow();
        if (form->created != 1) return;
        frame->show();
        frame->update();
        frame->setFocus();
        // The preview at the picture's own size: the view goes on showing
        // its own rendition of the picture, which the form never changes.
        // At the view's size the view would zoom to fit and show instead a
        // reduced copy that nothing renders for the display, the linear
        // samples without the display's gamma, at half the brightness.
        if (document->beginPreview(false, 0, nullptr)) form->ownPreview();
    }

private:
    hssdk::PlugInMenuItem rootItem_{};
};

HDRShopPlugIn plugIn;

} // namespace

} // namespace helioscribe::pelora
