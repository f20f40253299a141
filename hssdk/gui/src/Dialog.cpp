/*
 * Creates dialogs and forms through the host's service tables. Both constructors register the
 * created handle with ObjectUtil before storing it, and doModal later passes that stored handle
 * back to the host.
 */
#include "hssdk/gui/Dialog.h"

#include "hssdk/Exceptions.h"

namespace hssdk {

Dialog::Dialog(Window* parent, const void* templateId, const void* token) {
    const DialogServices& dialogs = requireService(dialogServices, "hssdk::Dialog");
    void* made = dialogs.create(parent ? parent->getHandle() : nullptr, templateId, getEventCallback(),
                                token ? token : moduleIdentity);
    // When the host returns null, nothing is registered or stored and the constructor still
    // finishes normally.
    if (made) {
        ObjectUtil::add(made, this);
        handle = made;
    }
}

intptr_t Dialog::doModal() { return requireService(dialogServices, "hssdk::Dialog").doModal(handle); }

Form::Form(Window* parent, int32_t templateId, const void* token) {
    const FormServices& forms = requireService(formServices, "hssdk::Form");
    void* made = forms.create(parent ? parent->getHandle() : nullptr, templateId, getEventCallback(),
                              token ? token : moduleIdentity);
    if (made) {
        ObjectUtil::add(made, this);
        handle = made;
    }
}

} // namespace hssdk
