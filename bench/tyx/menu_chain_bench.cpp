// Chains of nested submenus: building one, and the framework's Menu copy,
// GetItemId, ForEachItem and owned destruction over it, at growing depths.
// The copy and the walk are timed beside the bare system calls they make,
// so the table shows whose time it is: a framework figure that grows faster
// than the depth while its system calls alone do not is ours.
//
//     menu_chain_bench.exe [--system] [depth ...]
//
// Default depths: 2500 5000 10000 15000 20000. With --system the system's
// own DestroyMenu of the chain from its top is timed too (it recurses per
// level; keep the depths small). The work runs on a thread with a stack of
// 1 GB, so that a walk that recurses per level is timed rather than seen to
// overflow the usual 2 MB. The system holds about 32,700 menus for a
// process: a copy of a chain deeper than about half of that fails.

#include "tyx/Menu.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tyx;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Work>
double timed(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return secondsSince(start);
}

// A chain of submenus depth deep, a command at its end.
HMENU nestedChain(int depth) {
    HMENU top = CreatePopupMenu();
    HMENU current = top;
    for (int level = 0; level < depth && current; ++level) {
        HMENU next = CreatePopupMenu();
        if (next) AppendMenuW(current, MF_POPUP, reinterpret_cast<UINT_PTR>(next), L"deeper");
        current = next;
    }
    if (current) AppendMenuW(current, MF_STRING, 77, L"bottom");
    return top;
}

std::vector<HMENU> chainOf(HMENU top) {
    std::vector<HMENU> menus;
    for (HMENU menu = top; menu; menu = GetSubMenu(menu, 0)) menus.push_back(menu);
    return menus;
}

// From the deepest up, so that the system's destruction goes down no level.
void destroyChain(HMENU top) {
    std::vector<HMENU> menus = chainOf(top);
    for (auto menu = menus.rbegin(); menu != menus.rend(); ++menu) DestroyMenu(*menu);
}

// The calls a copy makes per level, without the framework.
HMENU bareCopy(HMENU source) {
    HMENU top = CreateMenu();
    HMENU target = top;
    for (HMENU from = source; from;) {
        const UINT state = GetMenuState(from, 0, MF_BYPOSITION);
        wchar_t text[64] = L"";
        GetMenuStringW(from, 0, text, 64, MF_BYPOSITION);
        if (state & MF_POPUP) {
            HMENU next = CreateMenu();
            AppendMenuW(target, MF_POPUP, reinterpret_cast<UINT_PTR>(next), text);
            target = next;
            from = GetSubMenu(from, 0);
        } else {
            AppendMenuW(target, state, GetMenuItemID(from, 0), text);
            from = nullptr;
        }
    }
    return top;
}

// The calls a walk makes per level, without the framework.
int bareWalk(HMENU top) {
    int items = 0;
    for (HMENU menu = top; menu;) {
        wchar_t text[260] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
        item.dwTypeData = text;
        item.cch = 259;
        if (!GetMenuItemInfoW(menu, 0, TRUE, &item)) break;
        ++items;
        GetMenuItemID(menu, 0);
        menu = item.hSubMenu;
    }
    return items;
}

class Counter : public MenuItemVisitor {
public:
    void Visit(HMENU, const MENUITEMINFOW&) override { ++items; }
    int items = 0;
};

std::vector<int> depths;
bool systemDestroy = false;

DWORD WINAPI runAll(void*) {
    std::printf("%7s %8s %8s %8s %8s %8s %8s %8s %8s  (s)\n", "depth", "build", "Menu()", "bareCopy", "bareWalk",
                "ItemId", "ForEach", "~Menu", "system");
    for (int depth : depths) {
        // Each figure is printed as it comes, so a step that never ends
        // still shows the ones before it.
        auto show = [](double seconds) {
            std::printf(" %8.2f", seconds);
            std::fflush(stdout);
        };
        std::printf("%7d", depth);
        HMENU chain = nullptr;
        show(timed([&] { chain = nestedChain(depth); }));
        // One copy at a time, each destroyed before the next.
        HMENU copied = nullptr;
        bool copyFailed = false;
        show(timed([&] {
            try {
                Menu source(chain, false);
                Menu made(source, false);
                copied = made.GetHandle();
            } catch (const Menu::XMenu&) {
                copyFailed = true;
            }
        }));
        if (copied) destroyChain(copied);
        HMENU bare = nullptr;
        show(timed([&] { bare = bareCopy(chain); }));
        const bool bareWhole = chainOf(bare).size() == chainOf(chain).size();
        destroyChain(bare);
        int walked = 0;
        show(timed([&] { walked = bareWalk(chain); }));
        int id = 0;
        show(timed([&] { id = Menu::GetItemId(chain, 0); }));
        Counter counter;
        show(timed([&] { Menu::ForEachItem(chain, &counter); }));
        show(timed([&] { Menu owned(chain, true); }));
        if (systemDestroy) {
            HMENU whole = nestedChain(depth);
            show(timed([&] { DestroyMenu(whole); }));
        } else {
            std::printf(" %8s", "-");
        }
        if (copyFailed) std::printf("   copy failed");
        if (!bareWhole) std::printf("   bare copy cut short");
        std::printf("   items %d/%d id %d\n", walked, counter.items, id);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--system") == 0)
            systemDestroy = true;
        else
            depths.push_back(std::atoi(argv[i]));
    }
    if (depths.empty()) depths = {2500, 5000, 10000, 15000, 20000};
    HANDLE thread =
        CreateThread(nullptr, SIZE_T(1) << 30, &runAll, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        std::fprintf(stderr, "can't start a thread with a 1 GB stack: error %lu\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return 0;
}
