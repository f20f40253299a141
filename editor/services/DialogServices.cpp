// The "hssdk::Dialog" and "hssdk::Form" tables and their proxies.

#include "services/PlugInDialogs.h"

#include "services/ModalLoop.h"
#include "services/ServiceEntry.h"
#include "services/WindowService.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "hssdk/gui/WindowServices.h"
#include "tyx/Application.h"
#include "tyx/Links.h"

#include <memory>

TYX_DISPATCH_TOKEN(DialogProxy)
TYX_DISPATCH_TOKEN(FormProxy)

void* DialogProxy::CastTo(tyx::ClassToken token) {
    // The result travels as void*, so each branch must hand back the address of exactly the part
    // the token names. The object has two bases at different addresses, and a caller cannot adjust
    // the pointer afterwards.
    if (token == ClassToken()) return this;
    if (void* proxy = CastProxy(token)) return proxy;
    return tyx::Dialog::CastTo(token);
}

void DialogProxy::RegisterEvents() {
    // The links are static because AddLink gets their addresses, which must stay valid after this
    // method returns.
    static tyx::LinkVoid<DialogProxy> close(&DialogProxy::OnDialogClose);
    static tyx::LinkVoid<DialogProxy> ncDestroy(&DialogProxy::OnDialogNcDestroy);
    AddLink(WM_CLOSE, &close);
    AddLink(WM_NCDESTROY, &ncDestroy);
    RegisterProxyEvents();
    tyx::Dialog::RegisterEvents();
}

DialogProxy::DialogProxy(tyx::Window* parent, const char* templateName, tyx::Module* module,
                         hssdk::WindowEventCallback callback)
    : DefaultWindowProxy(callback), tyx::Dialog(parent, templateName, module) {
    SetWindow(this);
}

void DialogProxy::SetupWindow() {
    tyx::Dialog::SetupWindow();
    HWND hwnd = GetHandle();
    // Without WS_CLIPCHILDREN the dialog's own painting also covers the areas under its children.
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~LONG_PTR(WS_CLIPCHILDREN));
    const char* name = GetTemplateName();
    // A template name may be a number packed into the pointer, which must not be read as text.
    // Number 120 goes on as MAKEINTRESOURCEW(120), a real name as UTF-16; either way the small
    // icon is asked for under the template's own name.
    std::wstring wide = IS_INTRESOURCE(name) ? std::wstring() : tyx::utf8ToWide(name);
    SetSmallIcon(IS_INTRESOURCE(name) ? MAKEINTRESOURCEW(reinterpret_cast<uintptr_t>(name)) : wide.c_str(),
                 GetModule());
    // Sent last, so the plug-in meets a dialog whose framework setup, style and icon are done.
    CallPlugIn(hssdk::kEventCreated, 0, true);
}

LRESULT DialogProxy::OnCommand(UINT id, HWND control, UINT code) {
    // A command the proxy reports as delivered ends here; the framework's own handling runs just
    // for the others.
    if (DeliverDialogCommand(id, control, code)) return 0;
    return tyx::Dialog::OnCommand(id, control, code);
}

void DialogProxy::OnDialogClose() {
    // The plug-in hears of the close while the window still exists. No answer is looked at, so
    // Destroy follows with IDCANCEL as the dialog's result.
    CallPlugIn(hssdk::kEventClose, 0, false);
    Destroy(IDCANCEL);
}

void DialogProxy::OnDialogNcDestroy() {
    CallPlugIn(hssdk::kEventFinal, 0, true);
    // WM_NCDESTROY is the last message of a window, but this method still runs on the object, so
    // deletion is left to the application.
    if (tyx::Application* application = GetApplication()) application->DeleteLater(this);
}

void* FormProxy::CastTo(tyx::ClassToken token) {
    if (token == ClassToken()) return this;
    if (void* proxy = CastProxy(token)) return proxy;
    return tyx::Form::CastTo(token);
}

void FormProxy::RegisterEvents() {
    RegisterProxyEvents();
    tyx::Form::RegisterEvents();
}

FormProxy::FormProxy(tyx::Window* parent, intptr_t templateId, tyx::Module* module,
                     hssdk::WindowEventCallback callback)
    : DefaultWindowProxy(callback), tyx::Form(parent, templateId, module, tyx::Form::kFrameFromTemplate) {
    Attributes().id = int(templateId);
    SetWindow(this);
}

void FormProxy::SetupWindow() {
    tyx::Form::SetupWindow();
    HWND hwnd = GetHandle();
    // The window keeps the template number as its id, also when the
    // framework reads the window back.
    SetWindowLongPtrW(hwnd, GWLP_ID, LONG_PTR(GetTemplateId()));
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~LONG_PTR(WS_CLIPCHILDREN));
    // The framework's record of the style changes along with the live window, so the two agree.
    Attributes().style &= ~DWORD(WS_CLIPCHILDREN);
    CallPlugIn(hssdk::kEventCreated, 0, true);
}

LRESULT FormProxy::OnCommand(UINT id, HWND control, UINT code) {
    if (DeliverDialogCommand(id, control, code)) return 0;
    return tyx::Form::OnCommand(id, control, code);
}

namespace {

// The pointer must be a tyx::Window* turned into void*, as the create entries below return it;
// null stands for the main window.
tyx::Window* parentOr(void* parent) {
    return parent ? static_cast<tyx::Window*>(parent) : applicationMainWindow();
}

const hssdk::DialogServices dialogTable = {
    [](void* parent, const void* templateName, hssdk::WindowEventCallback callback, const void* token) -> void* {
        return serviceEntry<void*>(nullptr, [&]() -> void* {
            auto* dialog = new DialogProxy(parentOr(parent), static_cast<const char*>(templateName),
                                           moduleOfToken(token), callback);
            // Cast to Window before becoming void*, because the proxy has several bases and the
            // other entries cast the handle straight back to Window.
            return static_cast<tyx::Window*>(dialog);
        });
    },
    [](void* dialog) {
        return serviceEntry(intptr_t(0), [&]() -> intptr_t {
            tyx::Dialog* modal = dialog ? tyx::DispatchCast::ToDialog(static_cast<tyx::Window*>(dialog)) : nullptr;
            if (!modal) return intptr_t(0);
            // The window may not exist yet and the object may go during the loop, so the handle is
            // asked for on demand and the watch is tested before modal is touched.
            const ModalLoop loop(programText(IDS_DIALOG_UNTITLED),
                                 [modal, alive = modal->Watch()] { return alive ? modal->GetHandle() : nullptr; });
            return intptr_t(modal->DoModal());
        });
    },
};

const hssdk::FormServices formTable = {
    [](void* parent, intptr_t templateId, hssdk::WindowEventCallback callback, const void* token) -> void* {
        return serviceEntry<void*>(nullptr, [&]() -> void* {
            auto* form = new FormProxy(parentOr(parent), templateId, moduleOfToken(token), callback);
            return static_cast<tyx::Window*>(form);
        });
    },
};

} // namespace

namespace {

const bool dialogRegistered = registerServiceTable("hssdk::Dialog", &dialogTable);
const bool formRegistered = registerServiceTable("hssdk::Form", &formTable);

} // namespace

// Both flags are set by this unit's static initialisation; before that the answer is false.
bool dialogServicesRegistered() { return dialogRegistered && formRegistered; }
