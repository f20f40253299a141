#pragma once
// Keys as the user presses them: SendInput, which the system delivers to
// the focus window of the window in front, as a real keyboard's keys; and
// a wait until a GUI thread has handled the keys sent so far.
//
// A driver that looks at what its keys did waits for them to be handled
// (KeysHandled), not for the state it expects: that state may hold before
// the keys arrive (a box that already shows the number typed), and keys
// come after every posted message in the thread's queue, so a wait for the
// posted ones does not wait for them.

#include <windows.h>

#include <atomic>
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

// While it lives, a hook on the thread sees the keys it takes from its
// queue; one at a time. wait() presses a key that nothing of the program
// takes (F24) and returns once the thread took it: every key sent before
// it was handled then, its characters too (they are posted when the key
// goes down, and posted messages leave the queue before keys do).
class KeysHandled {
public:
    explicit KeysHandled(DWORD thread) {
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, &KeysHandled::Hook, nullptr, thread);
    }
    ~KeysHandled() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    KeysHandled(const KeysHandled&) = delete;
    KeysHandled& operator=(const KeysHandled&) = delete;

    bool hooked() const { return hook_ != nullptr; }
    // Whether the thread took the keys within the time.
    bool wait(int milliseconds = 60000) const {
        const int wanted = ++sent();
        sendInputs({keyInput(VK_F24, false), keyInput(VK_F24, true)});
        for (int waited = 0; taken() < wanted; waited += 20) {
            if (waited >= milliseconds) return false;
            Sleep(20);
        }
        return true;
    }

private:
    static std::atomic<int>& sent() {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int>& taken() {
        static std::atomic<int> count{0};
        return count;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM removal, LPARAM message) {
        const auto* msg = reinterpret_cast<const MSG*>(message);
        if (code == HC_ACTION && removal == PM_REMOVE && msg->message == WM_KEYUP && msg->wParam == VK_F24) ++taken();
        return CallNextHookEx(nullptr, code, removal, message);
    }
    HHOOK hook_ = nullptr;
};

} // namespace programdriver
