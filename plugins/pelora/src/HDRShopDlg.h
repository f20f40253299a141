#pragma once
// The parameter form of one HDRShop plug-in executable: a header with the
// executable's description, then one row of controls per option, made from
// the template controls of form 103 (edit, list, check box, Browse button,
// file-name edit), and OK and Cancel below the rows. OK writes every row's
// value into the form's own copy of the options and starts the run; the
// form then closes. A number box whose text is not one number is shown
// white on red instead, with the keys in it, and the form stays. The form lives in an editor tool frame over the
// document; the plug-in object makes both.
//
// Ownership: registered with ObjectUtil (made with new, deleted after its
// final event). GUI thread only.

#include "helioscribe/pelora/PlugInDescription.h"
#include "helioscribe/pelora/PlugInRun.h"
#include "hssdk/gui/Controls.h"
#include "hssdk/gui/Dialog.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace helioscribe::pelora {

class HDRShopDlg : public hssdk::Form {
public:
    // document: the document's handle for the host (null: none); the host
    // must outlive the form. parent null: the main window, until a tool
    // frame takes the form.
    HDRShopDlg(RunHost& host, void* document, const PlugInDescription* plugIn, hssdk::Window* parent = nullptr);
    ~HDRShopDlg() override;

    hssdk::EventTable& getEventSupport() override;
    void registerEvents() override;

    // The preview the plug-in object began for this form: the form ends it
    // when it closes without OK (a run ends it after OK).
    void ownPreview() { ownsPreview_ = true; }

    int32_t created = 0;  // 1 once the rows are made
    int32_t result = 0;   // 1 once OK was pressed
    static constexpr uint32_t headerColour = RGB(240, 240, 240);

private:
    void onCreate();
    bool onEraseBackground(hssdk::Dc& dc);
    void onDestroy();
    int onNotify(intptr_t param);
    void markNumber(size_t index);
    void onOk();
    void onCancel();
    void onBrowse(int32_t id);
    void hideFrame();
    hssdk::Control* controlOf(int32_t id);
    void forgetDocument();

    RunHost& host_;
    void* document_;
    const PlugInDescription* plugIn_;
    std::vector<PlugInArgument> arguments_;
    HFONT headerFont_ = nullptr;
    bool ownsPreview_ = false;
};

} // namespace helioscribe::pelora
