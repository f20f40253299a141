#pragma once
// Plug-in dialogs and forms from the dialog templates of the plug-in's own
// module ("hssdk::Dialog", "hssdk::Form"). Both deliver event 1 after the
// template's controls exist, and turn a control's notification 0 or 1
// into event 8 with code 0; a non-zero answer ends the command, so a
// plug-in keeps a dialog open by answering its OK button. A dialog's close
// button gives event 2 and then ends it with 2 whatever the plug-in
// answers; after its last event (15) the dialog object is deleted once the
// message is done. A form belongs to its parent window object.

#include "services/DefaultWindowProxy.h"

#include "tyx/Dialog.h"
#include "tyx/Form.h"

class DialogProxy : public DefaultWindowProxy, public tyx::Dialog {
    TYX_DISPATCH_CLASS(DialogProxy)
public:
    // templateName: a resource number (MAKEINTRESOURCEA) or a UTF-8 name.
    DialogProxy(tyx::Window* parent, const char* templateName, tyx::Module* module,
                hssdk::WindowEventCallback callback);

    void SetupWindow() override;
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;

    void OnDialogClose();
    void OnDialogNcDestroy();
};

class FormProxy : public DefaultWindowProxy, public tyx::Form {
    TYX_DISPATCH_CLASS(FormProxy)
public:
    // The parent takes the template's frame styles and caption; the form's
    // id is the template number.
    FormProxy(tyx::Window* parent, intptr_t templateId, tyx::Module* module, hssdk::WindowEventCallback callback);

    void SetupWindow() override;
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
};
