#pragma once
// DibDrawer draws packed DIBs onto device contexts with the DrawDib
// functions of Video for Windows, which stretch, dither and halftone for the
// screen's depth. msvfw32.dll is not linked: the process-wide
// DrawDibLibrary loads it from the system folder the first time a drawer is
// made and keeps it until the process ends. Each drawer owns one DrawDib
// handle from its construction to its destruction; without the library, or
// without its DrawDibOpen, the handle is null and every operation does
// nothing and returns 0. Results of the DrawDib calls pass through
// unchanged; nothing throws.
//
// Drawers are made on the stack for one painting job on the GUI thread; the
// process-wide binding is built once even when two threads make their first
// drawer at the same time.

#include "tyx/Tyx.h"

namespace tyx {

class Dib;

// DDF_ flags the framework passes to DrawDibDraw.
enum : UINT {
    kDrawDibBackgroundPalette = 0x200,  // DDF_BACKGROUNDPAL
    kDrawDibHalftone = 0x1000,          // DDF_HALFTONE
};

// The DrawDib functions, in the order they are looked up; a missing one is
// null. The handle is an HDRAWDIB.
struct DrawDibFunctions {
    HANDLE(WINAPI* DrawDibOpen)();
    BOOL(WINAPI* DrawDibClose)(HANDLE drawer);
    BOOL(WINAPI* DrawDibBegin)(HANDLE drawer, HDC dc, int width, int height, BITMAPINFOHEADER* header, int srcWidth,
                               int srcHeight, UINT flags);
    BOOL(WINAPI* DrawDibDraw)(HANDLE drawer, HDC dc, int x, int y, int width, int height, BITMAPINFOHEADER* header,
                              void* bits, int srcX, int srcY, int srcWidth, int srcHeight, UINT flags);
    BOOL(WINAPI* DrawDibEnd)(HANDLE drawer);
    void*(WINAPI* DrawDibGetBuffer)(HANDLE drawer, BITMAPINFOHEADER* header, DWORD size, DWORD flags);
    HPALETTE(WINAPI* DrawDibGetPalette)(HANDLE drawer);
    BOOL(WINAPI* DrawDibChangePalette)(HANDLE drawer, int start, int count, PALETTEENTRY* entries);
    LRESULT(WINAPI* DrawDibProfileDisplay)(BITMAPINFOHEADER* header);
    UINT(WINAPI* DrawDibRealize)(HANDLE drawer, HDC dc, BOOL background);
    BOOL(WINAPI* DrawDibSetPalette)(HANDLE drawer, HPALETTE palette);
    BOOL(WINAPI* DrawDibStart)(HANDLE drawer, DWORD rate);
    BOOL(WINAPI* DrawDibStop)(HANDLE drawer);
};

class TYX_API DrawDibLibrary {
public:
    // Loads the library (a bare file name from the system folder only) and
    // looks its functions up; when it does not load, every function is null.
    explicit DrawDibLibrary(const char* fileName);
    // A given table and no library: for tests that record the calls.
    explicit DrawDibLibrary(const DrawDibFunctions& functions);
    ~DrawDibLibrary();
    DrawDibLibrary(const DrawDibLibrary&) = delete;
    DrawDibLibrary& operator=(const DrawDibLibrary&) = delete;

    HMODULE GetModule() const { return module_; }
    const DrawDibFunctions& GetFunctions() const { return functions_; }

    // The process-wide binding of msvfw32.dll, built on first use.
    static const DrawDibLibrary& Process();

private:
    HMODULE module_ = nullptr;
    DrawDibFunctions functions_{};
};

class TYX_API DibDrawer {
public:
    // Over the library installed with SetLibrary, else the process-wide one.
    DibDrawer();
    // Over library, which must outlive the drawer.
    explicit DibDrawer(const DrawDibLibrary& library);
    ~DibDrawer();
    DibDrawer(const DibDrawer&) = delete;
    DibDrawer& operator=(const DibDrawer&) = delete;

    // The HDRAWDIB, or null without DrawDib.
    HANDLE GetHandle() const { return handle_; }

    BOOL Draw(HDC dc, int x, int y, int width, int height, const BITMAPINFOHEADER* header, const void* bits,
              int srcX, int srcY, int srcWidth, int srcHeight, UINT flags) const;
    // Width and height are right - left and bottom - top.
    BOOL Draw(HDC dc, const RECT& destination, const BITMAPINFOHEADER* header, const void* bits, const RECT& source,
              UINT flags) const;
    BOOL Draw(HDC dc, const RECT& destination, const Dib& dib, const RECT& source, UINT flags) const;
    BOOL SetPalette(HPALETTE palette) const;
    // The number of palette entries that changed.
    UINT Realize(HDC dc, BOOL background) const;

    // The library that drawers made without one use from now on (null: the
    // process-wide one); returns the previous choice. A test seam: install
    // before the drawers are made, on the GUI thread.
    static const DrawDibLibrary* SetLibrary(const DrawDibLibrary* library);

private:
    const DrawDibFunctions& functions_;
    HANDLE handle_ = nullptr;
};

} // namespace tyx
