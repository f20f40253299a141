#pragma once
// Keys as the user presses them: SendInput, which the system delivers to
// the focus window of the window in front, as a real keyboard's keys; a
// chord (a key with Ctrl, Shift or Alt held) sent whole while the GUI thread
// in front waits; and a wait until a GUI thread has handled the keys sent
// so far.
//
// Why chords wait: the display server knows nothing of keys sent through
// SendInput. Whenever it reports a window activated or entered (which a
// loaded machine delays to any later moment: measured under Wine, well
// after the window showed), the system takes every key the server does not
// hold for released, a modifier too. A report taken after the modifier of a
// chord went down and before its key came turned Ctrl+A into a plain 'a'.
// With the GUI thread held, the whole chord is in its queue before the
// thread can take such a report, the modifier released on both sides, and
// each key of the chord is read with the modifiers as the chord left them.
//
// A driver that looks at what its keys did waits for them to be handled
// (KeysHandled), not for the state it expects: that state may hold before
// the keys arrive (a box that already shows the number typed), and keys
// come after every posted message in the thread's queue, so a wait for the
// posted ones does not wait for them.

#include <windows.h>

#include <gtest/gtest.h>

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

// While it lives, the GUI thread of the window in front, when that is a
// window of this process on another thread, waits in a hook on its queue:
// input sent meanwhile waits there and comes all at once.
class FrontThreadHeld {
public:
    FrontThreadHeld() {
        DWORD process = 0;
        HWND front = GetForegroundWindow();
        const DWORD thread = front ? GetWindowThreadProcessId(front, &process) : 0;
        if (!thread || process != GetCurrentProcessId() || thread == GetCurrentThreadId()) return;
        Hold& hold = current();
        ResetEvent(hold.entered);
        ResetEvent(hold.released);
        const LPARAM number = ++hold.number;
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, &FrontThreadHeld::Hook, nullptr, thread);
        if (hook_ && PostThreadMessageW(thread, holdMessage(), 0, number))
            held_ = WaitForSingleObject(hold.entered, 60000) == WAIT_OBJECT_0;
    }
    ~FrontThreadHeld() {
        SetEvent(current().released);
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    FrontThreadHeld(const FrontThreadHeld&) = delete;
    FrontThreadHeld& operator=(const FrontThreadHeld&) = delete;

    // Whether the GUI thread in front waits.
    bool held() const { return held_; }

private:
    // One hold at a time; its message carries its number, so that a late
    // message of a hold that gave up holds nothing.
    struct Hold {
        HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<LPARAM> number{0};
    };
    static Hold& current() {
        static Hold hold;
        return hold;
    }
    static UINT holdMessage() {
        static const UINT message = RegisterWindowMessageW(L"programdriver.hold");
        return message;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM removal, LPARAM message) {
        const auto* msg = reinterpret_cast<const MSG*>(message);
        Hold& hold = current();
        if (code == HC_ACTION && removal == PM_REMOVE && !msg->hwnd && msg->message == holdMessage() &&
            msg->lParam == hold.number) {
            SetEvent(hold.entered);
            WaitForSingleObject(hold.released, 60000);
        }
        return CallNextHookEx(nullptr, code, removal, message);
    }

    HHOOK hook_ = nullptr;
    bool held_ = false;
};

// The key pressed and let go with the modifier held around it, the chord
// sent whole while the GUI thread in front waits; whether it waited. A
// stall (milliseconds) between the modifier and the key does what a
// machine whose processors are all busy may do to the sender.
inline bool pressChord(WORD modifier, WORD virtualKey, int stall = 0) {
    const FrontThreadHeld held;
    sendInputs({keyInput(modifier, false)});
    if (stall > 0) Sleep(DWORD(stall));
    sendInputs({keyInput(virtualKey, false), keyInput(virtualKey, true), keyInput(modifier, true)});
    return held.held();
}

// The key pressed and let go, Shift held around it when asked. A chord
// whose GUI thread did not wait fails the test: sent without the hold, it
// may arrive as its plain key.
inline void pressKey(WORD virtualKey, bool shift = false) {
    if (!shift)
        sendInputs({keyInput(virtualKey, false), keyInput(virtualKey, true)});
    else if (!pressChord(VK_SHIFT, virtualKey))
        ADD_FAILURE() << "Shift+" << virtualKey << ": the GUI thread in front did not wait for the chord";
}

// Ctrl+A as the user presses it; the test fails when its GUI thread did not
// wait for the chord.
inline void selectAllKeys() {
    if (!pressChord(VK_CONTROL, 'A')) ADD_FAILURE() << "Ctrl+A: the GUI thread in front did not wait for the chord";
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
