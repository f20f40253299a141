#pragma once
// Keys as the user presses them: SendInput, which the system delivers to
// the focus window of the window in front, as a real keyboard's keys.

#include <windows.h>

#include <vector>

namespace programdriver {

inline void sendInputs(std::vector<INPUT> inputs) { SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)); }

inline INPUT keyInput(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = WORD(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// The key pressed and let go, Shift held around it when asked.
inline void pressKey(WORD virtualKey, bool shift = false) {
    std::vector<INPUT> keys;
    if (shift) keys.push_back(keyInput(VK_SHIFT, false));
    keys.push_back(keyInput(virtualKey, false));
    keys.push_back(keyInput(virtualKey, true));
    if (shift) keys.push_back(keyInput(VK_SHIFT, true));
    sendInputs(keys);
}

// Ctrl+A as the user presses it, the chord in one piece.
inline void selectAllKeys() {
    sendInputs({keyInput(VK_CONTROL, false), keyInput('A', false), keyInput('A', true), keyInput(VK_CONTROL, true)});
}

// The text typed on the keyboard, Shift held where the layout wants it.
inline void typeText(const char* text) {
    for (const char* c = text; *c; ++c) {
        const SHORT key = VkKeyScanW(wchar_t(static_cast<unsigned char>(*c)));
        pressKey(WORD(LOBYTE(key)), (HIBYTE(key) & 1) != 0);
    }
}

} // namespace programdriver
