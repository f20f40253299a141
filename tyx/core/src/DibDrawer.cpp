#include "tyx/DibDrawer.h"

#include "tyx/Dib.h"

#include <string>

namespace tyx {

namespace {

const DrawDibLibrary* installed = nullptr;

// A bare name is taken from the system folder, never from the program's or
// the current folder, where a planted copy would be found first.
HMODULE loadLibrary(const char* fileName) {
    std::string path = fileName ? fileName : "";
    if (path.find_first_of("\\/:") == std::string::npos) {
        char folder[MAX_PATH] = {};
        UINT length = GetSystemDirectoryA(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return nullptr;
        path = std::string(folder, length) + "\\" + path;
    }
    return LoadLibraryA(path.c_str());
}

template <typename Function>
void bind(HMODULE module, Function& function, const char* name) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

DrawDibLibrary::DrawDibLibrary(const char* fileName) : module_(loadLibrary(fileName)) {
    if (!module_) return;
    bind(module_, functions_.DrawDibOpen, "DrawDibOpen");
    bind(module_, functions_.DrawDibClose, "DrawDibClose");
    bind(module_, functions_.DrawDibBegin, "DrawDibBegin");
    bind(module_, functions_.DrawDibDraw, "DrawDibDraw");
    bind(module_, functions_.DrawDibEnd, "DrawDibEnd");
    bind(module_, functions_.DrawDibGetBuffer, "DrawDibGetBuffer");
    bind(module_, functions_.DrawDibGetPalette, "DrawDibGetPalette");
    bind(module_, functions_.DrawDibChangePalette, "DrawDibChangePalette");
    bind(module_, functions_.DrawDibProfileDisplay, "DrawDibProfileDisplay");
    bind(module_, functions_.DrawDibRealize, "DrawDibRealize");
    bind(module_, functions_.DrawDibSetPalette, "DrawDibSetPalette");
    bind(module_, functions_.DrawDibStart, "DrawDibStart");
    bind(module_, functions_.DrawDibStop, "DrawDibStop");
}

DrawDibLibrary::DrawDibLibrary(const DrawDibFunctions& functions) : functions_(functions) {}

DrawDibLibrary::~DrawDibLibrary() {
    if (module_) FreeLibrary(module_);
}

const DrawDibLibrary& DrawDibLibrary::Process() {
    static DrawDibLibrary library("msvfw32.dll");
    return library;
}

DibDrawer::DibDrawer() : DibDrawer(installed ? *installed : DrawDibLibrary::Process()) {}

DibDrawer::DibDrawer(const DrawDibLibrary& library) : functions_(library.GetFunctions()) {
    if (functions_.DrawDibOpen) handle_ = functions_.DrawDibOpen();
}

DibDrawer::~DibDrawer() {
    if (handle_ && functions_.DrawDibClose) functions_.DrawDibClose(handle_);
}

BOOL DibDrawer::Draw(HDC dc, int x, int y, int width, int height, const BITMAPINFOHEADER* header, const void* bits,
                     int srcX, int srcY, int srcWidth, int srcHeight, UINT flags) const {
    if (!handle_ || !functions_.DrawDibDraw) return 0;
    return functions_.DrawDibDraw(handle_, dc, x, y, width, height, const_cast<BITMAPINFOHEADER*>(header),
                                  const_cast<void*>(bits), srcX, srcY, srcWidth, srcHeight, flags);
}

BOOL DibDrawer::Draw(HDC dc, const RECT& destination, const BITMAPINFOHEADER* header, const void* bits,
                     const RECT& source, UINT flags) const {
    return Draw(dc, destination.left, destination.top, destination.right - destination.left,
                destination.bottom - destination.top, header, bits, source.left, source.top,
                source.right - source.left, source.bottom - source.top, flags);
}

BOOL DibDrawer::Draw(HDC dc, const RECT& destination, const Dib& dib, const RECT& source, UINT flags) const {
    return Draw(dc, destination, dib.GetHeader(), dib.GetBits(), source, flags);
}

BOOL DibDrawer::SetPalette(HPALETTE palette) const {
    if (!handle_ || !functions_.DrawDibSetPalette) return 0;
    return functions_.DrawDibSetPalette(handle_, palette);
}

UINT DibDrawer::Realize(HDC dc, BOOL background) const {
    if (!handle_ || !functions_.DrawDibRealize) return 0;
    return functions_.DrawDibRealize(handle_, dc, background);
}

const DrawDibLibrary* DibDrawer::SetLibrary(const DrawDibLibrary* library) {
    const DrawDibLibrary* previous = installed;
    installed = library;
    return previous;
}

} // namespace tyx
