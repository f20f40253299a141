#pragma once
// Free functions the framework's classes and programs share: a command line
// split into a C argument vector, bitmaps and packed DIBs converted into
// each other, a window's class name; and the registry of named drawing
// objects (TyxUI) through which a program paints framework parts itself
// (the dock bars ask for "dock.close.button").
//
// None of the functions throws; failures give a null or empty result. The
// registry is not locked: static initialisation and the GUI thread only.

#include "tyx/String.h"
#include "tyx/WideString.h"

#include <map>

namespace tyx {

// Splits a UTF-8 command line (null counts as empty) at blanks (space, tab)
// outside double quotes. Quotes are never part of an argument and there is
// no escape: a quote ends the argument before it and starts a new one
// behind it, so a"b c" gives a and b c. argv is one malloc'ed block (free it
// once with free) of argc pointers and a null one, then the arguments;
// null with argc 0 when it cannot be allocated.
TYX_API void splitCommandLine(const char* commandLine, char*** argv, int* argc);
// No environment vector is passed to main: stores null.
TYX_API void getMainEnvironment(char*** environment);
// Empty on failure.
TYX_API WideString getWindowClassName(HWND window);

// A bitmap of a packed DIB; the caller owns it, null on failure. header
// defaults to info's own; bits default to the pixels behind the header's
// colour table (biClrUsed entries when set) and bit-field masks. A 1-bit
// DIB, or any DIB without deviceDependent, becomes a DIB section; otherwise
// a bitmap compatible with the desktop.
TYX_API HBITMAP dibToBitmap(const BITMAPINFO* info, const BITMAPINFOHEADER* header, const void* bits,
                            bool deviceDependent);
// A packed DIB (header, colour table, rows) of the bitmap as dc sees it;
// the caller frees it with ::operator delete. Null on failure.
TYX_API BITMAPINFO* bitmapToDib(HDC dc, HBITMAP bitmap);

// What a named drawing object is asked to draw; defined by the caller that
// draws.
struct TyxUIDrawRequest;

class TYX_API TyxUI {
public:
    virtual ~TyxUI();
    virtual void Draw(TyxUIDrawRequest& request, int argument) = 0;
};

// The process-wide map from names to drawing objects (not owned; their
// owners remove them before they go).
class TYX_API UIRegistry {
public:
    // Valid while any UIRegistryInitializer lives.
    static UIRegistry* Instance();

    // False, and the first object stays, when the name is taken.
    bool Add(const char* name, TyxUI* object);
    void Remove(const char* name);
    TyxUI* Find(const char* name) const;

private:
    std::map<String, TyxUI*> objects_;
};

// Every unit that uses the registry holds one (this header gives it one),
// so the map exists before the first user and outlives the last.
class TYX_API UIRegistryInitializer {
public:
    UIRegistryInitializer();
    ~UIRegistryInitializer();
    UIRegistryInitializer(const UIRegistryInitializer&) = delete;
    UIRegistryInitializer& operator=(const UIRegistryInitializer&) = delete;

    static int count;
};

namespace {
UIRegistryInitializer uiRegistryInitializer;
}

} // namespace tyx
