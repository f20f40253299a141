#pragma once
// A Module stands for one loaded image (the program or a DLL) as a source of
// resources: its name, file path and instance handle. The framework library
// has its own module, the library module, made by the library entry over the
// DLL's instance; it lives from load to process exit and must outlive every
// other module. Modules are made at start-up and used on the GUI thread.

#include "tyx/Dispatch.h"
#include "tyx/Exceptions.h"
#include "tyx/String.h"

namespace tyx {

class TYX_API Module : public Dispatch {
    TYX_DISPATCH_CLASS(Module)

public:
    // Failure to load a module's image: string 32760.
    class TYX_API XInvalidModule : public XTyx {
    public:
        XInvalidModule();
    };

    // A module over an image that is already loaded; owns frees it at the end.
    Module(const char* name, HINSTANCE instance, bool owns);
    ~Module() override;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    HINSTANCE GetInstance() const { return instance_; }
    const String& GetName() const { return name_; }
    const String& GetPath() const { return path_; }

    // The framework library's own module; null before the library entry ran.
    static Module* LibraryModule();

private:
    void InitResources();

    String name_;
    String path_;
    HINSTANCE instance_;
    bool ownsLibrary_;
};

} // namespace tyx
