#pragma once
// DrawDib without msvfw32: a function table whose entries record what they
// were given (handles are 1, 2, ... in the order of opening), and a scope
// that makes drawers use a chosen library.

#include "tyx/DibDrawer.h"

#include <cstdint>
#include <vector>

namespace tyx::testing {

// DrawDib functions that record what they were given.
struct Recorded {
    int opened = 0;
    std::vector<HANDLE> closed;
    HPALETTE palette = nullptr;
    int realized = 0;
    BOOL realizedInBackground = FALSE;
    int draws = 0;
    int x = 0, y = 0, width = 0, height = 0, srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
    UINT flags = 0;
    const BITMAPINFOHEADER* header = nullptr;
    const void* bits = nullptr;
};

inline Recorded& recorded() {
    static Recorded value;
    return value;
}

inline DrawDibFunctions recordingFunctions() {
    DrawDibFunctions functions{};
    functions.DrawDibOpen = []() -> HANDLE { return reinterpret_cast<HANDLE>(uintptr_t(++recorded().opened)); };
    functions.DrawDibClose = [](HANDLE drawer) -> BOOL {
        recorded().closed.push_back(drawer);
        return TRUE;
    };
    functions.DrawDibDraw = [](HANDLE, HDC, int x, int y, int width, int height, BITMAPINFOHEADER* header, void* bits,
                               int srcX, int srcY, int srcWidth, int srcHeight, UINT flags) -> BOOL {
        Recorded& r = recorded();
        ++r.draws;
        r.x = x, r.y = y, r.width = width, r.height = height;
        r.srcX = srcX, r.srcY = srcY, r.srcWidth = srcWidth, r.srcHeight = srcHeight;
        r.flags = flags, r.header = header, r.bits = bits;
        return 7;
    };
    functions.DrawDibSetPalette = [](HANDLE, HPALETTE palette) -> BOOL {
        recorded().palette = palette;
        return TRUE;
    };
    functions.DrawDibRealize = [](HANDLE, HDC, BOOL background) -> UINT {
        ++recorded().realized;
        recorded().realizedInBackground = background;
        return 3;
    };
    return functions;
}

// Makes drawers without a library use library, for one scope.
class InstalledLibrary {
public:
    explicit InstalledLibrary(const DrawDibLibrary& library) : previous_(DibDrawer::SetLibrary(&library)) {}
    ~InstalledLibrary() { DibDrawer::SetLibrary(previous_); }

private:
    const DrawDibLibrary* previous_;
};


} // namespace tyx::testing
