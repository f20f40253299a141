// Command-line splitting, bitmap and packed-DIB conversion, window class
// names and the named-drawing-object registry.

#include "tyx/Utility.h"

#include "tyx/Dc.h"
#include "DibLayout.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tyx {

// --- Command line -------------------------------------------------------------

namespace {

// One pass of the splitting machine over text. Without argv it only counts;
// with it, it also ends arguments in place (text is then the copy to cut)
// and stores where each starts. Every argument start is one step: from
// between into a word or a quoted stretch, and from a word into a quoted
// stretch, so counting and splitting cannot disagree.
int scanCommandLine(char* text, char** argv) {
    // A closing quote leads back to kBetween, so text right behind it starts a new argument: "a"b
    // gives a and b, while a"b c" gives a and b c. Nothing escapes a quote, and a quoted stretch
    // left open runs to the end of the text.
    enum State { kBetween, kWord, kQuoted } state = kBetween;
    int count = 0;
    for (char* p = text; *p; ++p) {
        char c = *p;
        bool blank = c == ' ' || c == '\t';
        bool quote = c == '"';
        switch (state) {
        case kBetween:
            if (quote) {
                // The argument starts behind the opening quote. An empty pair of quotes still
                // counts: its closing quote becomes the ending zero, which leaves an empty
                // argument.
                if (argv) argv[count] = p + 1;
                ++count;
                state = kQuoted;
            } else if (!blank) {
                if (argv) argv[count] = p;
                ++count;
                state = kWord;
            }
            break;
        case kWord:
            if (blank) {
                if (argv) *p = 0;
                state = kBetween;
            } else if (quote) {
                if (argv) {
                    *p = 0;
                    argv[count] = p + 1;
                }
                ++count;
                state = kQuoted;
            }
            break;
        case kQuoted:
            if (quote) {
                if (argv) *p = 0;
                state = kBetween;
            }
            break;
        }
    }
    return count;
}

} // namespace

// Puts the pointer array and the cut-up copy of the text into one malloc block, so a single free
// of *argv releases both. With 8-byte pointers, the seven characters a "b c" give two arguments:
// three slots take 24 bytes, the copy with its zero takes 8, and the block is 32 bytes.
void splitCommandLine(const char* commandLine, char*** argv, int* argc) {
    const char* line = commandLine ? commandLine : "";
    // Casting const away is harmless here because the scan writes only when it is given argv.
    int count = scanCommandLine(const_cast<char*>(line), nullptr);
    size_t length = std::strlen(line) + 1;
    size_t pointers = (size_t(count) + 1) * sizeof(char*);
    auto* block = static_cast<char**>(std::malloc(pointers + length));
    // A null *argv means that memory ran out. An empty or null command line gives a real array
    // holding just the closing null, with a count of 0.
    if (!block) {
        *argv = nullptr;
        *argc = 0;
        return;
    }
    char* copy = reinterpret_cast<char*>(block) + pointers;
    std::memcpy(copy, line, length);
    scanCommandLine(copy, block);
    block[count] = nullptr;
    *argv = block;
    *argc = count;
}

void getMainEnvironment(char*** environment) { *environment = nullptr; }

// The call returns the length without the ending zero, or 0 on failure, which becomes an empty
// string.
WideString getWindowClassName(HWND window) {
    wchar_t name[2048];
    int length = GetClassNameW(window, name, 2048);
    if (length <= 0) return WideString();
    return WideString(name, size_t(length));
}

// --- Bitmaps and packed DIBs ----------------------------------------------------

HBITMAP dibToBitmap(const BITMAPINFO* info, const BITMAPINFOHEADER* header, const void* bits, bool deviceDependent) {
    // Without separate bits, info must be a packed DIB: header, colour table and pixels in one
    // piece, with dibLayout giving the offset of the pixels.
    if (!info) return nullptr;
    if (!header) header = &info->bmiHeader;
    if (!bits) bits = reinterpret_cast<const char*>(info) + detail::dibLayout(*header).bitsOffset;
    DesktopDc desktop;
    HBITMAP bitmap = nullptr;
    // Monochrome images become a DIB section even when a device-dependent bitmap is asked for.
    if (header->biBitCount == 1 || !deviceDependent) {
        void* pixels = nullptr;
        bitmap = CreateDIBSection(desktop.GetDc(), info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (bitmap) {
            // A negative height marks a top-down image, so -5 still means five lines to copy.
            UINT lines = UINT(header->biHeight < 0 ? -header->biHeight : header->biHeight);
            SetDIBits(desktop.GetDc(), bitmap, 0, lines, bits, info, DIB_RGB_COLORS);
        }
    } else {
        bitmap = CreateDIBitmap(desktop.GetDc(), header, CBM_INIT, bits, info, DIB_RGB_COLORS);
    }
    return bitmap;
}

// Builds a packed DIB in one operator new block: header, colour table, pixels. The caller must
// release it with operator delete, not free.
BITMAPINFO* bitmapToDib(HDC dc, HBITMAP bitmap) {
    BITMAP description{};
    if (GetObjectW(bitmap, sizeof(description), &description) != int(sizeof(description))) return nullptr;
    int depth = description.bmPlanes * description.bmBitsPixel;
    for (int step : {1, 4, 8, 16, 24, 32}) {
        if (depth <= step) {
            depth = step;
            break;
        }
    }
    // Rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 is
    // 8 units, so 32 bytes a row.
    size_t imageSize = size_t((description.bmWidth * description.bmBitsPixel + 31) / 32) * 4 * description.bmHeight;
    // Up to 8 bits a pixel need a colour table of 2^depth entries, 256 at most; deeper images have
    // none.
    size_t entries = depth <= 8 ? size_t(1) << depth : 0;
    size_t size = sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD) + imageSize;
    auto* block = static_cast<BITMAPINFO*>(::operator new(size, std::nothrow));
    if (!block) return nullptr;
    std::memset(block, 0, sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER& header = block->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = description.bmWidth;
    header.biHeight = description.bmHeight;
    header.biPlanes = description.bmPlanes;
    header.biBitCount = description.bmBitsPixel;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(imageSize);
    header.biClrUsed = DWORD(entries);
    void* pixels = reinterpret_cast<char*>(block) + sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD);
    if (!GetDIBits(dc, bitmap, 0, UINT(description.bmHeight), pixels, block, DIB_RGB_COLORS)) {
        ::operator delete(block);
        return nullptr;
    }
    // GetDIBits may rewrite the count as 0 ("all"); the block holds exactly these.
    header.biClrUsed = DWORD(entries);
    return block;
}

// --- Named drawing objects ------------------------------------------------------

TyxUI::~TyxUI() = default;

namespace {
// Null unless at least one UIRegistryInitializer exists, so Instance() can return null.
UIRegistry* registry = nullptr;
}

int UIRegistryInitializer::count = 0;

UIRegistryInitializer::UIRegistryInitializer() {
    if (count++ == 0) registry = new UIRegistry;
}

UIRegistryInitializer::~UIRegistryInitializer() {
    if (--count == 0) {
        delete registry;
        registry = nullptr;
    }
}

UIRegistry* UIRegistry::Instance() { return registry; }

// A name already present keeps its first object, and the call returns false.
bool UIRegistry::Add(const char* name, TyxUI* object) { return objects_.emplace(String(name), object).second; }

// Takes out the entry only; the object behind the pointer is not deleted.
void UIRegistry::Remove(const char* name) { objects_.erase(String(name)); }

TyxUI* UIRegistry::Find(const char* name) const {
    auto found = objects_.find(String(name));
    return found == objects_.end() ? nullptr : found->second;
}

} // namespace tyx
