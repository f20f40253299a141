#include "tyx/MessageBox.h"

#include <atomic>

namespace tyx {

namespace {

std::atomic<MessageBoxFunction> installed{nullptr};

} // namespace

int showMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    MessageBoxFunction function = installed.load();
    return function ? function(owner, text, caption, type) : MessageBoxW(owner, text, caption, type);
}

MessageBoxFunction setMessageBoxFunction(MessageBoxFunction function) { return installed.exchange(function); }

} // namespace tyx
