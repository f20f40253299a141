/*
 * Tracks nested modal loops as a chain: a file-wide pointer names the newest, and each loop
 * remembers the one before it.
 */
#include "services/ModalLoop.h"

#include "helioscribe/system/Utf.h"

namespace {

const ModalLoop* innermost = nullptr;  // GUI thread

} // namespace

ModalLoop::ModalLoop(std::string name, std::function<HWND()> window)
    : name_(std::move(name)), window_(std::move(window)), outer_(innermost) {
    innermost = this;
}

// Correct only for strictly nested lifetimes: destroying an outer loop first would leave innermost
// naming the wrong one.
ModalLoop::~ModalLoop() { innermost = outer_; }

HWND ModalLoop::Window() const {
    HWND window = window_ ? window_() : nullptr;
    return window && IsWindow(window) ? window : nullptr;
}

std::string ModalLoop::Name() const {
    if (HWND window = Window()) {
        wchar_t caption[256] = L"";
        if (GetWindowTextW(window, caption, 256) > 0) return helioscribe::system::wideToUtf8(caption);
    }
    return name_;
}

const ModalLoop* ModalLoop::Innermost() { return innermost; }
