#pragma once
// A Module stands for one loaded image (the program or a DLL) as a source of
// resources: its name, file path, instance handle and, for the application,
// command line. Its typed loaders go through its ResourceRegistry, which
// holds the module's "WIN" factories and its own Win32 resources, then the
// framework library's, so a module finds the library's strings (24310
// "Exit application") and bitmaps as a fallback. The application adds its
// resource file after both.
//
// The library module is the framework library's own, made by the library
// entry over the DLL's instance with its own Win32 resources; it lives from
// load to process exit and must outlive every other module, whose
// registries point at its container. A module over an image it loaded
// frees the image in its destructor: resources made from it go first.
// Modules are made at start-up and used on the GUI thread.

#include "tyx/Dispatch.h"
#include "tyx/Exceptions.h"
#include "tyx/String.h"
#include "tyx/WideString.h"
#include "tyx/WinResources.h"

namespace tyx {

class DibContext;
class FrameCreator;
class FrameWindow;
class Window;
class WindowCreator;

class TYX_API Module : public Dispatch {
    TYX_DISPATCH_CLASS(Module)

public:
    // Failure to load a module's image: string 32760.
    class TYX_API XInvalidModule : public XTyx {
    public:
        XInvalidModule();
    };

    // --- Construction ---------------------------------------------------------
    // A module over an image that is already loaded; owns frees it at the end.
    Module(const char* name, HINSTANCE instance, bool owns);
    // The application's module: attached to instance when it is not null,
    // else describing the program's own executable.
    Module(const char* name, HINSTANCE instance, const char* commandLine);
    // With load: loads the file (a bare file name from the program's own
    // folder, never along the DLL search path) and throws XInvalidModule
    // when it cannot; without: describes the program's own executable.
    Module(const char* fileName, bool load);
    ~Module() override;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // --- Identity -------------------------------------------------------------
    HINSTANCE GetInstance() const { return instance_; }
    const String& GetName() const { return name_; }
    const String& GetPath() const { return path_; }
    const String& GetCommandLine() const { return commandLine_; }
    ResourceRegistry& GetResourceRegistry() { return registry_; }
    const ResourceRegistry& GetResourceRegistry() const { return registry_; }

    // Records the handle and runs InitResources again.
    void SetInstance(HINSTANCE instance);
    // Makes the handle the module's and the container's; the first Attach of
    // the process registers the window-pointer message "getWindowPtr(%X)".
    void Attach(HINSTANCE instance);

    // The framework library's own module; null before the library entry ran.
    static Module* LibraryModule();
    // The registered window-pointer message; 0 before the first Attach.
    static UINT WindowPtrMessage();

    // --- Loaders through the resource registry ----------------------------------
    // nameOrNumber is a number when bits 16 to 31 are 0 (MAKEINTRESOURCE),
    // else a UTF-16 or a UTF-8 name.
    String LoadString(unsigned number) const;
    WideString LoadWideString(unsigned number) const;
    // A malloc'ed dialog template (free it with free), or null.
    void* LoadDialog(const wchar_t* nameOrNumber) const;
    void* LoadDialog(const char* nameOrNumber) const;
    HMENU LoadMenu(const wchar_t* nameOrNumber) const;
    HMENU LoadMenu(const char* nameOrNumber) const;
    HACCEL LoadAccelerators(const wchar_t* nameOrNumber) const;
    // The frame window built from the "FrameWindow" resource by the frame
    // creator, its client made with the client creator when one is given;
    // null when the module has none. The creators are taken only with a
    // frame (the rule of Resources.h); otherwise they stay the caller's.
    FrameWindow* LoadFrameWindow(FrameCreator* frameCreator, WindowCreator* clientCreator,
                                 const char* nameOrNumber) const;
    CountedRef<DibContext> LoadBitmapResource(const wchar_t* nameOrNumber) const;
    // A DIB section of the "Bitmap" resource, owned by the caller; null when
    // the module has none or its block does not hold the bitmap it
    // describes.
    HBITMAP LoadBitmap(const wchar_t* nameOrNumber) const;
    HBITMAP LoadBitmap(const char* nameOrNumber) const;
    // A screen-compatible bitmap drawn through DrawDib from the current
    // application's "Bitmap" resource; when that gives none, LoadBitmap of
    // this module. Owned by the caller; null when neither has the resource.
    HBITMAP LoadDibBitmap(const wchar_t* nameOrNumber) const;
    // A system bitmap (an OBM_ number or a name), LoadBitmapW without instance.
    static HBITMAP LoadSystemBitmap(const wchar_t* nameOrNumber);
    // The same with no client, and with a creator of the framework's frames
    // for the parent (null: a top-level frame), which the lookup makes and
    // deletes; a Win32 resource describes a frame by number (its title,
    // icon, menu and accelerators have that number).
    FrameWindow* LoadFrameWindow(FrameCreator* frameCreator, const char* nameOrNumber) const;
    FrameWindow* LoadFrameWindow(Window* parent, WindowCreator* clientCreator, const char* nameOrNumber) const;
    FrameWindow* LoadFrameWindow(Window* parent, const char* nameOrNumber) const;

    // --- Exceptions -------------------------------------------------------------
    // A task-modal error box captioned "Exception" through showMessageBox;
    // the result tells the caller to go on (0) or to stop (else): -1.
    virtual int HandleException(const XBase& exception);

private:
    void InitResources();
    void* Create(const char* typeName, const wchar_t* nameOrNumber, void* context) const;
    void* Create(const char* typeName, const char* nameOrNumber, void* context) const;

    String name_;
    String path_;
    HINSTANCE instance_ = nullptr;
    String commandLine_;
    WinResourceContainer container_;
    WinResourceFactoryRegistry factories_;
    ResourceRegistry registry_;
    bool ownsLibrary_ = false;
    bool registered_ = false;
};

} // namespace tyx
