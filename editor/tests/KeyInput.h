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
#include <cstdio>
#include <string>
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

// How long a chord waits for a window of the program in front with its GUI
// thread held, milliseconds; a test may shorten it for a scope.
inline std::atomic<int>& chordPatience() {
    static std::atomic<int> milliseconds{60000};
    return milliseconds;
}

class ChordPatience {
public:
    explicit ChordPatience(int milliseconds) : before_(chordPatience().exchange(milliseconds)) {}
    ~ChordPatience() { chordPatience() = before_; }
    ChordPatience(const ChordPatience&) = delete;
    ChordPatience& operator=(const ChordPatience&) = delete;

private:
    int before_;
};

// The window in front, as a message names it.
inline std::string frontWindowText() {
    HWND front = GetForegroundWindow();
    if (!front) return "no window";
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(front, &process);
    wchar_t title[128] = L"", type[64] = L"";
    GetWindowTextW(front, title, 128);
    GetClassNameW(front, type, 64);
    const auto narrow = [](const wchar_t* text) {
        std::string out;
        for (const wchar_t* c = text; *c; ++c) out += *c < 128 ? char(*c) : '?';
        return out;
    };
    std::string where = process != GetCurrentProcessId()         ? "of another process"
                        : thread == GetCurrentThreadId()          ? "of the thread sending the keys"
                                                                  : "of a GUI thread of this process";
    return "'" + narrow(title) + "' (" + narrow(type) + ") " + where;
}

// While it lives, the GUI thread of the window in front, a window of this
// process on another thread, waits in a hook on its queue: input sent
// meanwhile waits there and comes all at once. It waits (chordPatience)
// until such a window is in front and its thread held with the window
// still in front: an activation in flight, which a loaded machine
// stretches, leaves no window or another in front for a while.
class FrontThreadHeld {
public:
    FrontThreadHeld() {
        const ULONGLONG start = GetTickCount64();
        const ULONGLONG limit = ULONGLONG(chordPatience().load());
        for (;;) {
            HWND front = GetForegroundWindow();
            DWORD process = 0;
            const DWORD thread = front ? GetWindowThreadProcessId(front, &process) : 0;
            if (thread && process == GetCurrentProcessId() && thread != GetCurrentThreadId()) {
                const ULONGLONG spent = GetTickCount64() - start;
                if (hold(thread, DWORD(spent < limit ? limit - spent : 0)) && GetForegroundWindow() == front) {
                    held_ = true;
                    break;
                }
                release();
            } else {
                front_ = frontWindowText();
            }
            if (GetTickCount64() - start >= limit) {
                front_ = frontWindowText();
                break;
            }
            Sleep(10);
        }
        waited_ = int(GetTickCount64() - start);
        // A wait longer than a chord's own says what kept it waiting, for
        // a run's log.
        if (waited_ >= 250)
            std::printf("key driver: the chord waited %d ms; in front meanwhile: %s\n", waited_,
                        front_.empty() ? "the window driven, its thread busy" : front_.c_str());
    }
    ~FrontThreadHeld() { release(); }
    FrontThreadHeld(const FrontThreadHeld&) = delete;
    FrontThreadHeld& operator=(const FrontThreadHeld&) = delete;

    // Whether the GUI thread in front waits.
    bool held() const { return held_; }
    // What was in front while the chord waited for its window (empty: its
    // window was, from the start).
    const std::string& front() const { return front_; }

private:
    // One hold at a time; its message carries its number, so that a late
    // message of a hold that gave up holds nothing.
    struct Hold {
        HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<LPARAM> number{0};
        // The holds up to this number are over.
        std::atomic<LPARAM> released{0};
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
            // A flag rather than an event, so that a release given before
            // the thread came to wait still counts.
            for (int waited = 0; hold.released < msg->lParam && waited < 60000; ++waited) Sleep(1);
        }
        return CallNextHookEx(nullptr, code, removal, message);
    }

    // The thread waits in the hook within the time; whether it does.
    bool hold(DWORD thread, DWORD milliseconds) {
        Hold& hold = current();
        ResetEvent(hold.entered);
        const LPARAM number = ++hold.number;
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, &FrontThreadHeld::Hook, nullptr, thread);
        return hook_ && PostThreadMessageW(thread, holdMessage(), 0, number) &&
               WaitForSingleObject(hold.entered, milliseconds) == WAIT_OBJECT_0;
    }
    void release() {
        Hold& hold = current();
        hold.released = hold.number.load();
        if (hook_) UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
    }

    HHOOK hook_ = nullptr;
    bool held_ = false;
    std::string front_;
    int waited_ = 0;
};

// The key pressed and let go with the modifier held around it, the chord
// sent whole while the GUI thread in front waits; whether it waited. A
// stall (milliseconds) between the modifier and the key does what a
// machine whose processors are all busy may do to the sender. A chord that
// found no GUI thread to hold says what was in front.
inline bool pressChord(WORD modifier, WORD virtualKey, int stall = 0, std::string* front = nullptr) {
    const FrontThreadHeld held;
    sendInputs({keyInput(modifier, false)});
    if (stall > 0) Sleep(DWORD(stall));
    sendInputs({keyInput(virtualKey, false), keyInput(virtualKey, true), keyInput(modifier, true)});
    if (front) *front = held.front();
    return held.held();
}

// The key pressed and let go, Shift held around it when asked. A chord
// whose GUI thread did not wait fails the test: sent without the hold, it
// may arrive as its plain key.
inline void pressKey(WORD virtualKey, bool shift = false) {
    if (!shift)
        sendInputs({keyInput(virtualKey, false), keyInput(virtualKey, true)});
    else if (std::string front; !pressChord(VK_SHIFT, virtualKey, 0, &front))
        ADD_FAILURE() << "Shift+" << virtualKey << ": the GUI thread in front did not wait for the chord; in front: "
                      << front;
}

// Ctrl+A as the user presses it; the test fails when its GUI thread did not
// wait for the chord.
inline void selectAllKeys() {
    if (std::string front; !pressChord(VK_CONTROL, 'A', 0, &front))
        ADD_FAILURE() << "Ctrl+A: the GUI thread in front did not wait for the chord; in front: " << front;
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
