/*
 * Shows a message box through a replaceable handler kept in one atomic pointer, and uses the plain
 * Windows box while that pointer is null.
 */
#include "helioscribe/system/MessageBox.h"

#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace helioscribe::system {

namespace {

std::atomic<MessageBoxHandler> currentHandler{nullptr};

std::wstring toWide(const char* text) {
    // Null and unconvertible text both become an empty string, so a box still appears.
    if (!text) return std::wstring();
    try {
        return utf8ToWide(text);
    } catch (...) {
        return std::wstring();
    }
}

} // namespace

int systemMessageBox(const char* text, const char* caption, unsigned flags) {
    std::wstring wideText = toWide(text);
    std::wstring wideCaption = toWide(caption);
    return MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), flags);
}

int showMessageBox(const char* text, const char* caption, unsigned flags) {
    MessageBoxHandler handler = currentHandler.load();
    return handler ? handler(text, caption, flags) : systemMessageBox(text, caption, flags);
}

// Returns the handler it replaces, so the caller can put it back later.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
    return currentHandler.exchange(handler);
}

} // namespace helioscribe::system
