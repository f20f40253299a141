/*
 * Wraps a Win32 module handle and makes strings, menus, dialogs, frames and bitmaps from its
 * resources. The constructors settle the instance and run InitResources, which wires the module's
 * own factories and container into a registry, followed by the container of the library module.
 * The typed loaders go through Create into that registry and cast the untyped result, so each type
 * name must match what its factory returns. DllMain builds the shared library module when the DLL
 * is loaded and deletes it when it is unloaded.
 */
#include "tyx/Module.h"

#include "tyx/Buffers.h"
#include "tyx/CoreHooks.h"
#include "tyx/Dib.h"
#include "tyx/DibContext.h"
#include "tyx/Utility.h"
#include "tyx/MessageBox.h"
#include "DibLayout.h"

#include <commctrl.h>

#include <memory>
#include <string>

namespace tyx {

namespace {

// Set and cleared by DllMain alone. It is still null while the library module's own constructor
// runs.
Module* libraryModule = nullptr;
UINT windowPtrMessage = 0;

// A bare file name (no folder, no drive) is taken from the program's own
// folder; anything else as given.
std::wstring loadPath(const char* fileName) {
    WideBuffer<120> name(fileName ? fileName : "", CP_UTF8, SIZE_MAX);
    std::wstring path = name.text ? name.text : L"";
    // A drive counts as a location too: "C:a.dll" and "sub\a.dll" are returned unchanged, while
    // "a.dll" goes on to get the program's folder.
    if (path.find_first_of(L"\\/:") != std::wstring::npos) return path;
    wchar_t program[2048] = {};
    DWORD length = GetModuleFileNameW(nullptr, program, DWORD(std::size(program)));
    std::wstring folder(program, length);
    size_t slash = folder.find_last_of(L"\\/");
    // The slash is kept with the folder: for a program at C:\app\run.exe, "a.dll" becomes
    // C:\app\a.dll.
    return (slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1)) + path;
}

} // namespace

TYX_DISPATCH_TOKEN(Module)

void Module::RegisterEvents() {}

void* Module::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : nullptr; }

Module::XInvalidModule::XInvalidModule() : XTyx(kStringInvalidModule, Module::LibraryModule()) {}

// With owns set, the destructor calls FreeLibrary on instance, so the caller passes one load
// reference over to this object.
Module::Module(const char* name, HINSTANCE instance, bool owns)
    : name_(name), instance_(instance), container_(instance), ownsLibrary_(owns) {
    InitResources();
}

Module::Module(const char* name, HINSTANCE instance, const char* commandLine)
    : name_(name), commandLine_(commandLine) {
    if (instance)
        Attach(instance);
    else
        InitResources();
}

Module::Module(const char* fileName, bool load) : ownsLibrary_(load) {
    if (load) {
        std::wstring path = loadPath(fileName);
        HMODULE loaded = LoadLibraryW(path.c_str());
        // LoadLibraryW reports failure as null; the test also takes in the values up to 32 that
        // 16-bit Windows used as error codes. Throwing here leaves nothing to free, because
        // instance_ is not set yet.
        if (uintptr_t(loaded) <= 32) throw XInvalidModule();
        instance_ = loaded;
    }
    container_.SetInstance(instance_);
    InitResources();
}

Module::~Module() {
    if (ownsLibrary_ && instance_) FreeLibrary(instance_);
}

Module* Module::LibraryModule() { return libraryModule; }

UINT Module::WindowPtrMessage() { return windowPtrMessage; }

// May run more than once: the path is read again for the current instance_, but registered_ keeps
// the factories and containers from being added twice. With a null instance_ the path is that of
// the running program.
void Module::InitResources() {
    wchar_t path[2048] = {};
    GetModuleFileNameW(instance_, path, DWORD(std::size(path)) - 1);
    path_ = path;
    if (registered_) return;
    registered_ = true;
    registry_.AddFactoryRegistry(&factories_);
    // Own resources first, the library's second. The library module has
    // only its own, so fallbacks to it find the framework's strings.
    registry_.AddContainer(&container_);
    if (libraryModule && libraryModule != this) registry_.AddContainer(&libraryModule->container_);
}

void Module::SetInstance(HINSTANCE instance) {
    instance_ = instance;
    InitResources();
}

// The first attached instance in the process gives the message its name, and later calls keep that
// number. An instance at 0x400000 registers "getWindowPtr(400000)"; the same text gives the same
// number in any program of the session.
void Module::Attach(HINSTANCE instance) {
    container_.SetInstance(instance);
    instance_ = instance;
    InitResources();
    if (!windowPtrMessage) {
        String name = String::Format("getWindowPtr(%X)", unsigned(uintptr_t(instance)));
        windowPtrMessage = RegisterWindowMessageA(name.CStr());
    }
}

void* Module::Create(const char* typeName, const wchar_t* nameOrNumber, void* context) const {
    // A pointer whose value fits in 16 bits is a resource number, not text: MAKEINTRESOURCE(101)
    // looks up number 101. A null pointer therefore counts as number 0 and is never read as a
    // string.
    if (IS_INTRESOURCE(nameOrNumber)) return registry_.Create(typeName, unsigned(uintptr_t(nameOrNumber)), context);
    NarrowBuffer<40> name(nameOrNumber, CP_UTF8, -1);
    return registry_.Create(typeName, name.text ? name.text : "", context);
}

void* Module::Create(const char* typeName, const char* nameOrNumber, void* context) const {
    if (IS_INTRESOURCE(nameOrNumber)) return registry_.Create(typeName, unsigned(uintptr_t(nameOrNumber)), context);
    return registry_.Create(typeName, nameOrNumber, context);
}

String Module::LoadString(unsigned number) const {
    // The created String belongs to this call; it is copied into the result and then deleted. A
    // missing string gives an empty one, so callers can't tell the two apart.
    std::unique_ptr<String> text(static_cast<String*>(registry_.Create("String", number, nullptr)));
    return text ? *text : String();
}

WideString Module::LoadWideString(unsigned number) const { return WideString(LoadString(number).CStr()); }

void* Module::LoadDialog(const wchar_t* nameOrNumber) const { return Create("Dialog", nameOrNumber, nullptr); }

void* Module::LoadDialog(const char* nameOrNumber) const { return Create("Dialog", nameOrNumber, nullptr); }

HMENU Module::LoadMenu(const wchar_t* nameOrNumber) const {
    return static_cast<HMENU>(Create("MENU", nameOrNumber, nullptr));
}

HMENU Module::LoadMenu(const char* nameOrNumber) const {
    return static_cast<HMENU>(Create("MENU", nameOrNumber, nullptr));
}

FrameWindow* Module::LoadFrameWindow(FrameCreator* frameCreator, WindowCreator* clientCreator,
                                     const char* nameOrNumber) const {
    // The pair lives on this stack frame, so its address is good only until Create returns.
    FrameCreatorPair pair{frameCreator, clientCreator};
    void* frame = Create("FrameWindow", nameOrNumber, &pair);
    return static_cast<FrameWindow*>(frame);
}

HACCEL Module::LoadAccelerators(const wchar_t* nameOrNumber) const {
    return static_cast<HACCEL>(Create("Accelerators", nameOrNumber, nullptr));
}

CountedRef<DibContext> Module::LoadBitmapResource(const wchar_t* nameOrNumber) const {
    return CountedRef<DibContext>(static_cast<DibContext*>(Create("Bitmap", nameOrNumber, nullptr)));
}

namespace {

// A DIB section of the context's block, when the block holds the whole DIB.
HBITMAP bitmapOf(const CountedRef<DibContext>& context) {
    // The size is checked before the block is read as a BITMAPINFO, so a truncated resource gives
    // null instead of a read past its end.
    if (!context || !detail::dibFits(context->Data(), context->Size())) return nullptr;
    return dibToBitmap(reinterpret_cast<const BITMAPINFO*>(context->Data()), nullptr, nullptr, false);
}

} // namespace

HBITMAP Module::LoadBitmap(const wchar_t* nameOrNumber) const { return bitmapOf(LoadBitmapResource(nameOrNumber)); }

HBITMAP Module::LoadBitmap(const char* nameOrNumber) const {
    return bitmapOf(CountedRef<DibContext>(static_cast<DibContext*>(Create("Bitmap", nameOrNumber, nullptr))));
}

// Tries the Dib class first and falls back on the registry's "Bitmap" factory when that yields no
// bitmap.
HBITMAP Module::LoadDibBitmap(const wchar_t* nameOrNumber) const {
    HBITMAP bitmap = Dib(nameOrNumber, nullptr).CreateDeviceBitmap();
    return bitmap ? bitmap : LoadBitmap(nameOrNumber);
}

// A null instance makes Windows look among its own predefined bitmaps, such as the OBM_ ones.
HBITMAP Module::LoadSystemBitmap(const wchar_t* nameOrNumber) { return LoadBitmapW(nullptr, nameOrNumber); }

FrameWindow* Module::LoadFrameWindow(FrameCreator* frameCreator, const char* nameOrNumber) const {
    return LoadFrameWindow(frameCreator, nullptr, nameOrNumber);
}

FrameWindow* Module::LoadFrameWindow(Window* parent, WindowCreator* clientCreator, const char* nameOrNumber) const {
    // The frame creator comes from a hook that may not be installed; without one, or when it
    // returns null, no frame is made. On failure the unique_ptr deletes the creator.
    auto make = coreHooks().frameCreator;
    std::unique_ptr<FrameCreator> frames(make ? make(parent) : nullptr);
    if (!frames) return nullptr;
    FrameWindow* frame = LoadFrameWindow(frames.get(), clientCreator, nameOrNumber);
    if (frame) frames.release();  // taken with the frame
    return frame;
}

FrameWindow* Module::LoadFrameWindow(Window* parent, const char* nameOrNumber) const {
    return LoadFrameWindow(parent, nullptr, nameOrNumber);
}

int Module::HandleException(const XBase& exception) {
    // Exception texts are ANSI.
    int units = MultiByteToWideChar(CP_ACP, 0, exception.Text(), -1, nullptr, 0);
    // Passing -1 makes the count include the terminator, so "abc" needs 4 units. If the conversion
    // fails, a single zero unit is left and the box comes up with no text.
    std::wstring text(size_t(units > 0 ? units : 1), L'\0');
    if (units > 0) MultiByteToWideChar(CP_ACP, 0, exception.Text(), -1, text.data(), units);
    showMessageBox(nullptr, text.c_str(), L"Exception", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    return -1;
}

// The library entry: makes the library module over this DLL's instance once,
// initialises the common controls, and destroys the module when the library
// leaves the process. It runs under the loader lock, so it only records
// values.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        if (!libraryModule) {
            try {
                libraryModule = new Module(nullptr, instance, false);
            } catch (...) {
                // No C++ exception may leave DllMain; FALSE makes the load of the DLL fail
                // instead.
                return FALSE;
            }
        }
        InitCommonControls();
    } else if (reason == DLL_PROCESS_DETACH) {
        // The library module was made with owns false, so deleting it does not call FreeLibrary on
        // the DLL being unloaded.
        delete libraryModule;
        libraryModule = nullptr;
    }
    return TRUE;
}

} // namespace tyx
