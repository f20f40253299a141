/*
 * Opens the host's file dialogs and routes their events to a plug-in hook. The hook and its data
 * travel in a HookRecord whose address the host returns in the event's data; hookAdapter unpacks
 * it and calls the hook.
 */
#include "hssdk/FileDialog.h"

#include "hssdk/Exceptions.h"
#include "hssdk/gui/Window.h"

namespace hssdk {

namespace {

// The host's hook data while a plug-in hook is given: lives on the caller's
// stack for the modal dialog.
struct HookRecord {
    FileDialogClientHook hook;
    void* data;
};

const FileDialogServices& table() { return requireService(fileDialogServices, "hssdk::FileDialog"); }

void* handleOf(Window* window) { return window ? window->getHandle() : nullptr; }

} // namespace

// Gives 0 when there is no event, record or hook, and also when the hook throws, so no exception
// reaches the host's code.
intptr_t FileDialog::hookAdapter(void* dialog, int64_t code, FileDialogEvent* event) noexcept {
    if (!event || !event->data) return 0;
    const auto* record = static_cast<const HookRecord*>(event->data);
    if (!record->hook) return 0;
    try {
        // The hook finds its own data in place of the record, and assigning to the copy's fields
        // leaves the host's event unchanged.
        FileDialogEvent copy{event->filterIndex, event->length, event->text, record->data};
        // This window client ends with the call, so a hook must not keep its pointer.
        Window window(dialog);
        return record->hook(&window, code, &copy);
    } catch (...) {
        return 0;
    }
}

SharedRef<FileDialogResult> FileDialog::open(Window* owner, const char* folder, const char* filter,
                                             uint64_t filterIndex, uint32_t flags, FileDialogClientHook hook,
                                             void* hookData) {
    const FileDialogServices& services = table();
    HookRecord record{hook, hookData};
    return adoptResult(services.open(handleOf(owner), folder, filter, filterIndex, flags,
                                     hook ? &hookAdapter : nullptr, hook ? &record : nullptr));
}

SharedRef<FileDialogResult> FileDialog::save(Window* owner, const char* folder, const char* name,
                                             const char* filter, uint64_t filterIndex, uint32_t flags,
                                             FileDialogClientHook hook, void* hookData) {
    const FileDialogServices& services = table();
    HookRecord record{hook, hookData};
    // The multi-select bit is cleared even if the caller set it; the other flags pass unchanged.
    return adoptResult(services.save(handleOf(owner), folder, name, filter, filterIndex,
                                     flags & ~uint32_t(fileDialogMultiSelect), hook ? &hookAdapter : nullptr,
                                     hook ? &record : nullptr));
}

} // namespace hssdk
