/*
 * Draws DIBs through the DrawDib functions of msvfw32.dll, bound at run time so that a null
 * function pointer makes a call return 0 instead of failing to load. A DrawDibLibrary holds the
 * module and its function table. A DibDrawer works with the table of the installed library, or of
 * the process-wide one when none is installed, and keeps one DrawDib handle from construction to
 * destruction. The Draw overloads all end in the one that takes plain coordinates.
 */
#include "tyx/DibDrawer.h"

#include "tyx/Dib.h"

#include "SystemLibrary.h"

#include <string>

namespace tyx {

namespace {

// Borrowed and not deleted here: whoever installs a library must keep it alive while drawers can
// still be built from it. Null selects the process-wide library.
const DrawDibLibrary* installed = nullptr;

} // namespace

DrawDibLibrary::DrawDibLibrary(const char* fileName) : module_(loadSystemLibrary(fileName)) {
    // Without a module there is nothing to bind, and the destructor has nothing to free.
    if (!module_) return;
    bindExport(module_, "DrawDibOpen", functions_.DrawDibOpen);
    bindExport(module_, "DrawDibClose", functions_.DrawDibClose);
    bindExport(module_, "DrawDibBegin", functions_.DrawDibBegin);
    bindExport(module_, "DrawDibDraw", functions_.DrawDibDraw);
    bindExport(module_, "DrawDibEnd", functions_.DrawDibEnd);
    bindExport(module_, "DrawDibGetBuffer", functions_.DrawDibGetBuffer);
    bindExport(module_, "DrawDibGetPalette", functions_.DrawDibGetPalette);
    bindExport(module_, "DrawDibChangePalette", functions_.DrawDibChangePalette);
    bindExport(module_, "DrawDibProfileDisplay", functions_.DrawDibProfileDisplay);
    bindExport(module_, "DrawDibRealize", functions_.DrawDibRealize);
    bindExport(module_, "DrawDibSetPalette", functions_.DrawDibSetPalette);
    bindExport(module_, "DrawDibStart", functions_.DrawDibStart);
    bindExport(module_, "DrawDibStop", functions_.DrawDibStop);
}

DrawDibLibrary::DrawDibLibrary(const DrawDibFunctions& functions) : functions_(functions) {}

DrawDibLibrary::~DrawDibLibrary() {
    if (module_) FreeLibrary(module_);
}

const DrawDibLibrary& DrawDibLibrary::Process() {
    // Kept until the process ends, never destroyed: a static's destructor
    // would run FreeLibrary while tyx220 detaches, under the loader lock.
    static const DrawDibLibrary* library = new DrawDibLibrary("msvfw32.dll");
    return *library;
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
    // Drawing needs both an open handle and the function. The 0 returned here is also what
    // DrawDibDraw gives on failure, so callers test one value.
    if (!handle_ || !functions_.DrawDibDraw) return 0;
    return functions_.DrawDibDraw(handle_, dc, x, y, width, height, const_cast<BITMAPINFOHEADER*>(header),
                                  const_cast<void*>(bits), srcX, srcY, srcWidth, srcHeight, flags);
}

// Turns corners into sizes, with right and bottom exclusive: left 10 and right 50 give a width of
// 40.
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

// Affects only drawers constructed afterwards. The previous pointer, null if none was installed,
// is returned so that the caller can put it back.
const DrawDibLibrary* DibDrawer::SetLibrary(const DrawDibLibrary* library) {
    const DrawDibLibrary* previous = installed;
    installed = library;
    return previous;
}

} // namespace tyx
