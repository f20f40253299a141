// The dockable menu bar laid out with many entries: docked at the top (a
// width to wrap for) and at the left (a height to fit), timed through the
// bar itself, whose item sizes come from its menu, and the size queries the
// layouter makes, counted against an adapter of fixed sizes.
//
//     menu_layout_bench.exe [scale]
//
// The entry counts are multiplied by the scale (default 1).

#include "tyx/Application.h"
#include "tyx/DockMenu.h"
#include "tyx/FrameWindow.h"
#include "tyx/VectorLayouter.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tyx;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

HMENU makeMenu(int entries) {
    HMENU menu = CreateMenu();
    for (int i = 0; i < entries; ++i)
        AppendMenuW(menu, MF_STRING, UINT_PTR(1000 + i), (L"Entry " + std::to_wstring(i)).c_str());
    return menu;
}

// Widths like the bar's entries (48 to 71 pixels), 19 high, counting the
// size queries.
class CountingAdapter : public VectorLayouterAdapter {
public:
    explicit CountingAdapter(int count) : count_(count) {}
    int GetItemCount() override { return count_; }
    uint64_t GetItemData(int) override { return 0; }
    void GetItemSize(int id, SIZE* size) override {
        ++queries;
        *size = SIZE{48 + (id * 7) % 24, 19};
    }
    int GetRightMargin() override { return 0; }
    int GetLeftMargin() override { return 0; }
    int GetTopMargin() override { return 0; }
    int GetBottomMargin() override { return 0; }
    int GetItemSpacing() override { return 0; }
    int GetLineSpacing() override { return 0; }
    int GetRowIndent(int) override { return 0; }
    int GetRowTrailing(int) override { return 0; }
    void ItemMoved(const RECT*, const RECT*, int) override {}

    long long queries = 0;

private:
    int count_;
};

struct Case {
    const char* side;
    int entries;
    int mode;  // the bar's CalcSize mode: 0 a width, 1 a height
    SIZE available;
};

} // namespace

int main(int argc, char** argv) {
    int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    Application* slot = nullptr;
    Application app("MenuLayoutBench", GetModuleHandleW(nullptr), "", SW_HIDE, &slot);
    FrameWindow frame(nullptr, "menu layout bench", nullptr, false, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 1200, 800);
    frame.Create();

    const Case cases[] = {
        {"top", 500, 0, {1200, 800}},  {"top", 1000, 0, {1200, 800}}, {"top", 2000, 0, {1200, 800}},
        {"left", 100, 1, {1200, 800}}, {"left", 200, 1, {1200, 800}}, {"left", 300, 1, {1200, 800}},
    };
    std::printf("%-5s %8s %12s %12s %16s\n", "side", "entries", "bar (s)", "extent", "size queries");
    for (const Case& c : cases) {
        int entries = c.entries * scale;
        auto* bar = new DockMenu(&frame, makeMenu(entries), nullptr);
        bar->Create();
        SIZE available = c.available;
        SIZE size{};
        auto start = std::chrono::steady_clock::now();
        bar->CalcSize(&available, &size, c.mode);
        double seconds = secondsSince(start);
        bar->Destroy();
        delete bar;

        CountingAdapter adapter(entries);
        VectorLayouter layouter(0);
        layouter.adapter = &adapter;
        layouter.Rebuild();
        adapter.queries = 0;
        SIZE requested = c.mode == 0 ? SIZE{available.cx, 0} : SIZE{0, available.cy};
        SIZE result{};
        layouter.Layout(&requested, &result,
                        c.mode == 0 ? VectorLayouter::kFixedWidth : VectorLayouter::kFitHeight);
        std::printf("%-5s %8d %12.3f %5ld x %-5ld %16lld\n", c.side, entries, seconds, size.cx, size.cy,
                    adapter.queries);
        std::fflush(stdout);
    }
    frame.Destroy();
    return 0;
}
