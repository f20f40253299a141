// A plug-in with windows, built on the SDK's GUI half: a top-level window
// holding a form from the plug-in's template 200, and a modal dialog from
// template 100. Every event its clients receive is logged
// ("<window>:<event>[:details]"), and the exports let a test drive it on
// the editor's GUI thread and read the log.

#include "hssdk/PlugIn.h"
#include "hssdk/gui/Dialog.h"

#include <windows.h>

#include <string>

namespace {

std::string eventLog;

// Painting, focus and showing come and go with the desktop's state; they
// are left out.
void log(const char* who, uint32_t code, const std::string& details = {}) {
    switch (code) {
    case hssdk::kEventPaint:
    case hssdk::kEventEraseBackground:
    case hssdk::kEventFocusGained:
    case hssdk::kEventFocusLost:
    case hssdk::kEventShow:
        return;
    default:
        eventLog += std::string(who) + ":" + std::to_string(code) + details + " ";
    }
}

// What an event's record says, for the log.
std::string detailsOf(uint32_t code, intptr_t param) {
    switch (code) {
    case hssdk::kEventKeyDown:
    case hssdk::kEventKeyUp: {
        auto* key = reinterpret_cast<const hssdk::KeyEventRecord*>(param);
        return ":" + std::to_string(key->key) + "/" + std::to_string(key->isChar);
    }
    case hssdk::kEventMouse: {
        auto* mouse = reinterpret_cast<const hssdk::MouseEventRecord*>(param);
        return ":" + std::to_string(mouse->kind) + "/" + std::to_string(mouse->flags);
    }
    case hssdk::kEventNotify: {
        auto* notify = reinterpret_cast<const hssdk::NotifyEventRecord*>(param);
        return ":" + std::to_string(notify->code) + "/" + std::to_string(notify->id);
    }
    default:
        return {};
    }
}

class GuiTestPlugIn : public hssdk::ClassPlugIn {
public:
    int32_t init() override { return 1; }
    int32_t exit() override { return 1; }
    const char* description() override { return "plug-in window tests"; }
} plugIn;

// The form's holder: closes when asked.
class Frame : public hssdk::Window {
public:
    using hssdk::Window::Window;
    ~Frame() override { eventLog += "~frame "; }
    intptr_t onEvent(uint32_t code, intptr_t param) override {
        log("frame", code);
        if (code == hssdk::kEventClose) return defaultEvent(code, param);
        return hssdk::Window::onEvent(code, param);
    }
};

class TestForm : public hssdk::Form {
public:
    using hssdk::Form::Form;
    ~TestForm() override { eventLog += "~form "; }
    intptr_t onEvent(uint32_t code, intptr_t param) override {
        log("form", code, detailsOf(code, param));
        return hssdk::Window::onEvent(code, param);
    }
};

// Ends itself with IDOK posted from its created handler; answers OK with
// the answer the test chose.
class TestDialog : public hssdk::Dialog {
public:
    TestDialog(int32_t okAnswer) : hssdk::Dialog(nullptr, 100), okAnswer_(okAnswer) {}
    ~TestDialog() override { eventLog += "~dialog "; }

    hssdk::EventTable& getEventSupport() override {
        static hssdk::EventTable events;
        return events;
    }
    void registerEvents() override {
        static hssdk::LinkVoid<TestDialog> created(&TestDialog::onCreated);
        static hssdk::LinkNotify<TestDialog> notify(&TestDialog::onNotify);
        addLink(hssdk::kEventCreated, &created);
        addLink(hssdk::kEventNotify, &notify);
    }
    intptr_t onEvent(uint32_t code, intptr_t param) override {
        log("dialog", code, detailsOf(code, param));
        return hssdk::Window::onEvent(code, param);
    }

    void onCreated() {
        auto hwnd = static_cast<HWND>(getHwnd());
        eventLog += GetDlgItem(hwnd, IDOK) ? "children " : "no-children ";
        if (SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0)) eventLog += "icon ";
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(hwnd, IDOK)));
    }
    int onNotify(intptr_t param) {
        auto* notify = reinterpret_cast<const hssdk::NotifyEventRecord*>(param);
        if (notify->id != IDOK || okAnswer_ == 0) return 0;
        // Kept open once; the next OK ends it.
        okAnswer_ = 0;
        auto hwnd = static_cast<HWND>(getHwnd());
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(hwnd, IDOK)));
        return 1;
    }

private:
    int32_t okAnswer_;
};

} // namespace

extern "C" __declspec(dllexport) const char* guiTestLog() { return eventLog.c_str(); }
extern "C" __declspec(dllexport) void guiTestClearLog() { eventLog.clear(); }

// The window with the form inside, both made; the form's handle.
extern "C" __declspec(dllexport) void* guiTestOpenForm() {
    auto* frame = new Frame(nullptr, 0, "Plug-in window", 120, 120, 420, 220,
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    auto* form = new TestForm(frame, 200);
    frame->createWindow();
    SetWindowPos(static_cast<HWND>(frame->getHwnd()), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    form->createWindow();
    form->show();
    return form->getHandle();
}

// The dialog's end value.
extern "C" __declspec(dllexport) intptr_t guiTestRunDialog(int32_t okAnswer) {
    return (new TestDialog(okAnswer))->doModal();
}
