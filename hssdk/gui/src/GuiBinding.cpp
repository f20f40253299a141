#include "hssdk/ServiceBinding.h"
#include "hssdk/gui/WindowServices.h"

namespace hssdk {

const WindowServices* windowServices = nullptr;
const ControlServices* controlServices = nullptr;
const DialogServices* dialogServices = nullptr;
const FormServices* formServices = nullptr;

namespace {

template <typename Table>
void bind(const Table*& pointer, const char* name) {
    pointer = static_cast<const Table*>(lookupServices(name));
}

// Linked in with the first GUI client a deliverable uses.
[[maybe_unused]] const bool binderSet = (guiServicesBinder = &bindGuiServices, true);

} // namespace

void bindGuiServices() {
    bind(windowServices, "hssdk::Window");
    bind(formServices, "hssdk::Form");
    bind(dialogServices, "hssdk::Dialog");
    bind(controlServices, "hssdk::Control");
}

} // namespace hssdk
