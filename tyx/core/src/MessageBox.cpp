#include "tyx/MessageBox.h"

#include "tyx/Dialog.h"

#include <atomic>
#include <cwchar>
#include <iterator>

namespace tyx {

namespace {

std::atomic<MessageBoxFunction> installed{nullptr};

bool isDialogBox(HWND window) {
    wchar_t name[16] = {};
    return GetClassNameW(window, name, int(std::size(name))) && std::wcscmp(name, L"#32770") == 0;
}

bool ownedBy(HWND window, HWND root) {
    for (HWND owner = GetWindow(window, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER))
        if (owner == root)
            return true;
    return false;
}

// The owner a new box takes. While a box or dialog of this thread holds the
// owner's window disabled, a box owned by that window would come up beside
// the one shown, and closing it would hand the activation back to the
// disabled window: the box left in front would take no keys until clicked.
// Owned by the box in front instead, the new one disables it meanwhile and
// gives the keys back to it when it closes. Otherwise the owner as given.
HWND ownerInFront(HWND owner) {
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    if (!root || IsWindowEnabled(root) || GetWindowThreadProcessId(root, nullptr) != GetCurrentThreadId())
        return owner;
    struct Search {
        HWND root;
        HWND found;
    } search{root, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (window == s->root || !IsWindowVisible(window) || !IsWindowEnabled(window) || !isDialogBox(window) ||
                !ownedBy(window, s->root))
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found ? search.found : owner;
}

} // namespace

int showMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    if (MessageBoxFunction function = installed.load())
        return function(owner, text, caption, type);
    const NextDialogCentred overOwner(owner);
    return MessageBoxW(ownerInFront(owner), text, caption, type);
}

MessageBoxFunction setMessageBoxFunction(MessageBoxFunction function) { return installed.exchange(function); }

} // namespace tyx
