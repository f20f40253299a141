#include "tyx/MessageBox.h"

#include "tyx/Dialog.h"

#include <atomic>

namespace tyx {

namespace {

std::atomic<MessageBoxFunction> installed{nullptr};

} // namespace

int showMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    if (MessageBoxFunction function = installed.load())
        return function(owner, text, caption, type);
    const NextDialogCentred overOwner(owner);
    return MessageBoxW(owner, text, caption, type);
}

MessageBoxFunction setMessageBoxFunction(MessageBoxFunction function) { return installed.exchange(function); }

} // namespace tyx
