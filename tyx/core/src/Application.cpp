// Application: the program's module, main window, parked exceptions, the
// delete-later list, the wait cursor and the message loop.

#include "tyx/Application.h"

#include "tyx/CoreHooks.h"
#include "tyx/TextConversion.h"
#include "tyx/Trace.h"
#include "tyx/TyxFileResource.h"

#include <cstdio>
#include <exception>
#include <cstring>
#include <string>

namespace tyx {

namespace {

// Set by Start and cleared by ~Application, so currentApplication() answers null before and after
// the application's lifetime.
Application* current = nullptr;
// Set by the first application and never cleared: one per process, ever.
bool started = false;
// The startup values are read by the constructor that takes no instance, so SetStartupParameters
// must run before that constructor does. The command line is kept as a pointer, not copied, so its
// text has to outlive its users.
HINSTANCE startupInstance = nullptr;
const char* startupCommandLine = nullptr;
int startupShow = SW_SHOWNORMAL;

} // namespace

Application* currentApplication() { return current; }

Application::XInvalidMainWindow::XInvalidMainWindow() : XTyx(32759, Module::LibraryModule()) {}

XTyx* Application::XInvalidMainWindow::Clone() const { return new XInvalidMainWindow(*this); }

Application::Application(const char* name, Application** slot)
    : Module(name, startupInstance, startupCommandLine), show_(startupShow) {
    Start(slot);
}

Application::Application(const char* name, HINSTANCE instance, const char* commandLine, int show,
                         Application** slot)
    : Module(name, instance, commandLine), show_(show) {
    Start(slot);
}

// A refused second application throws before current or the caller's slot changes, so the first
// one stays in place. The slot is filled while the constructor is still running, so a derived
// class's constructor can already reach the object through it.
void Application::Start(Application** slot) {
    if (started)
        throw XTyx("cannot start application twice in same\n program scope!");
    started = true;
    current = this;
    *slot = this;
}

Application::~Application() {
    // Queued windows go first, then the main window, then the document manager, so windows can
    // still reach the manager while they are torn down.
    DeletePendingWindows();
    // mainWindow_ is already null while the window is being destroyed, so nothing reaches a
    // half-destroyed window through it.
    if (Window* main = SetMainWindow(nullptr)) {
        // An exception leaving a destructor would end the process, so a failing Destroy is
        // swallowed and the delete still runs.
        try {
            main->Destroy();
        } catch (...) {
        }
        delete main;
    }
    if (savedCursor_)
        SetCursor(savedCursor_);
    delete docManager_;
    delete pending_;
    // Both registrations are undone before their objects go: tyxFactories_ is a member of this
    // object and the container is deleted here. LoadResourceFile makes them only together with
    // resourceFile_, so this one test covers both.
    if (resourceFile_) {
        GetResourceRegistry().RemoveContainer(resourceFile_);
        GetResourceRegistry().RemoveFactoryRegistry(&tyxFactories_);
        delete resourceFile_;
    }
    if (current == this)
        current = nullptr;
}

void Application::SetStartupParameters(HINSTANCE instance, const char* commandLine, int show) {
    startupInstance = instance;
    startupCommandLine = commandLine;
    startupShow = show;
}

const char* Application::GetStartupCommandLine() { return startupCommandLine; }

// --- Hooks ---------------------------------------------------------------------

bool Application::CanClose() {
    // The main window is asked first, and its refusal spares the document manager the question.
    if (mainWindow_ && !mainWindow_->CanClose())
        return false;
    return !docManager_ || docManager_->CanCloseAll(true);
}

void Application::UpdateMenus(HMENU menu) {
    if (docManager_)
        docManager_->UpdateMenus(menu);
    if (HWND main = mainWindow_ ? mainWindow_->Window::GetHandle() : nullptr)
        DrawMenuBar(main);
}

void Application::InitInstance() {}

void Application::OnMainWindowShown() {}

int Application::ExitInstance(int exitCode) { return exitCode; }

// True asks MessageLoop for another idle step without waiting for a message. Without a main window
// the answer is false, so the loop blocks instead of spinning.
bool Application::OnIdle(long count) { return mainWindow_ && mainWindow_->OnIdle(count); }

DispatchResult Application::OnCommand(UINT id, UINT code) {
    return docManager_ ? docManager_->OnCommand(id, code) : DispatchResult{0, 0};
}

DispatchResult Application::OnCommandEnable(CommandEnabler* enabler) {
    return docManager_ ? docManager_->OnCommandEnable(enabler) : DispatchResult{0, 0};
}

void Application::CreateMainWindow() {
    // With no hook set, mainWindow_ stays as it was, and ShowMainWindow throws if it is still
    // null.
    if (Window* (*make)(Application&) = coreHooks().mainWindow)
        SetMainWindow(make(*this));
}

void Application::ShowMainWindow(int show) {
    CreateMainWindow();
    if (!mainWindow_) {
        trace("Application : error : the main window is invalid\n");
        throw XInvalidMainWindow();
    }
    mainWindow_->SetFlags(Window::kMainWindow);
    mainWindow_->Create();
    // A show of 0 selects the startup value, so SW_HIDE, which is also 0, cannot be requested
    // through this parameter.
    mainWindow_->ShowWindow(show ? show : show_);
    OnMainWindowShown();
}

// Returns 0 on success, otherwise what the exception's Report answers. Only XTyx is caught; other
// exceptions reach the caller.
int Application::Initialize() {
    try {
        InitInstance();
        ShowMainWindow(0);
        return 0;
    } catch (const XTyx& exception) {
        return exception.Report(this);
    }
}

int Application::Run() {
    WPARAM exitCode = 0;
    try {
        // After a successful Initialize the main window exists, so InitInstance is not run a
        // second time.
        if (!mainWindow_) {
            InitInstance();
            ShowMainWindow(0);
        }
        running_ = 1;
        exitCode = MessageLoop();
    } catch (const XTyx& exception) {
        // Going through intptr_t keeps the sign: a result of -1 becomes an all-ones WPARAM and is
        // -1 again after the int cast below.
        exitCode = WPARAM(intptr_t(exception.Report(this)));
    }
    // What is still queued is discarded up to and including the first paint.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD) && msg.message != WM_PAINT) {
    }
    running_ = 0;
    return ExitInstance(int(exitCode));
}

// Each pass offers an idle step, waits for one message if no more idle work is wanted, then drains
// the queue. The count passed to OnIdle returns to 0 after drained messages and grows otherwise: a
// single message with nothing behind it moves it from 0 to 1. After a fetched WM_KEYDOWN it stays
// 0 until a different message is fetched here.
WPARAM Application::MessageLoop() {
    exitCode_ = 0;
    long idleCount = 0;
    UINT lastFetched = 0;
    while (!quit_) {
        try {
            if (!OnIdle(idleCount)) {
                MSG msg;
                // Only the error result -1 is tested. WM_QUIT makes GetMessageW return 0, and
                // ProcessMessage recognises it by its message number.
                if (GetMessageW(&msg, nullptr, 0, 0) == -1)
                    break;
                lastFetched = msg.message;
                if (!ProcessMessage(&msg))
                    break;
            }
            if (PumpMessages() || lastFetched == WM_KEYDOWN)
                idleCount = 0;
            else
                ++idleCount;
        } catch (const XTyx& exception) {
            // A Report result of zero resumes the loop; any other value ends it and becomes the
            // exit code.
            int result = exception.Report(this);
            exitCode_ = WPARAM(intptr_t(result));
            if (result) {
                PostQuitMessage(result);
                break;
            }
            ++idleCount;
        }
    }
    // Cleared so that a later call of MessageLoop does not end before its first pass.
    quit_ = 0;
    return exitCode_;
}

// Answers false for WM_QUIT alone; every other message counts as processed, whether or not a
// window took it.
bool Application::ProcessMessage(MSG* msg) {
    if (msg->message == WM_QUIT) {
        quit_ = 1;
        exitCode_ = msg->wParam;
        // Fetching WM_QUIT consumed it. Posting it again lets another loop on this thread, such as
        // one that encloses this one, end as well.
        PostQuitMessage(int(msg->wParam));
        return false;
    }
    if (PreTranslateMessage(msg))
        return true;
    TranslateMessage(msg);
    // A thread message has no window, so DispatchMessageW would have nowhere to deliver it.
    if (!msg->hwnd) {
        DispatchEvent(msg->message, msg->wParam, msg->lParam);
        return true;
    }
    DispatchMessageW(msg);
    // The window procedure has returned, so a window that queued itself from its own handler can
    // go now. Deletion comes before the rethrow, which may leave this method and would skip it.
    DeletePendingWindows();
    RethrowPending();
    return true;
}

// Drains the queue without waiting. True means that a message was handled or that WM_QUIT was met;
// in the second case quit_ ends MessageLoop.
bool Application::PumpMessages() {
    bool handled = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!ProcessMessage(&msg))
            return true;
        handled = true;
    }
    return handled;
}

// Takes the same steps as ProcessMessage after a dispatch, then gives one idle step with count 0
// if the queue is empty. PM_NOREMOVE leaves a waiting message in place for the loop that will
// fetch it.
void Application::AfterDispatch() {
    DeletePendingWindows();
    RethrowPending();
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
        OnIdle(0);
}

bool Application::PreTranslateMessage(MSG* msg) {
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
        break;
    default:
        return false;
    }
    // The climb starts at the message's window, and the first window to claim the key ends it.
    // GetParent answers the owner for an owned popup, so the climb can pass from a popup to its
    // owner. Handles without a Window object are stepped over.
    for (HWND hwnd = msg->hwnd; hwnd; hwnd = GetParent(hwnd)) {
        if (Window* window = windowFromHandle(hwnd); window && window->PreTranslateMessage(msg))
            return true;
    }
    return false;
}

// --- Resource file and descriptions ---------------------------------------------

String Application::ResourceFilePath(const char* modulePath) {
    std::string path = modulePath ? modulePath : "";
    // Only the last component's '.' counts: a folder named "a.b" is no
    // extension.
    size_t component = path.find_last_of("\\/");
    component = component == std::string::npos ? 0 : component + 1;
    size_t dot = path.rfind('.');
    // The comparison is strict, so a name that begins with its only dot keeps it: ".tool" becomes
    // ".tool.rb". For "C:\app\demo.exe" component is 7 and dot is 11, which gives
    // "C:\app\demo.rb".
    if (dot != std::string::npos && dot > component)
        path.resize(dot);
    path += ".rb";
    return String(path.c_str());
}

void Application::LoadResourceFile() {
    // A second call after a successful load does nothing. After a failed one resourceFile_ is
    // still null, so the load can be tried again.
    if (resourceFile_)
        return;
    String path = ResourceFilePath(GetPath().CStr());
    auto* file = new TyxFileResource(path.CStr());
    if (!file->GetFile()) {
        delete file;
        trace("Application : error : can't load resource file \"%s\"", path.CStr());
        return;
    }
    resourceFile_ = file;
    GetResourceRegistry().AddFactoryRegistry(&tyxFactories_);
    GetResourceRegistry().AddContainer(resourceFile_);
}

// The factory passes to this method even when it fails: without a registry it is deleted here,
// after its name has been traced, so the caller must not touch it after the call.
bool Application::AddResourceFactory(ResourceFactory* factory) {
    ResourceFactoryRegistry* registry = GetResourceRegistry().FindFactoryRegistry("TYX");
    if (!registry) {
        trace("Application : warning : can't register resource factory %s\n", factory ? factory->GetTypeName() : "");
        delete factory;
        return false;
    }
    return registry->Add(factory);
}

bool Application::RemoveResourceFactory(const char* typeName) {
    ResourceFactoryRegistry* registry = GetResourceRegistry().FindFactoryRegistry("TYX");
    if (!registry) {
        trace("Application : warning : resource factory %s is notregistered\n", typeName ? typeName : "");
        return false;
    }
    return registry->Remove(typeName);
}

String Application::GetFrameworkVersion() {
    constexpr int major = 1;
    constexpr int minor = 0;
    char version[64];
    std::snprintf(version, sizeof version, "Helioscribe tyx %d.%d", major, minor);
    return String(version);
}

String Application::GetOsVersionString() {
    OSVERSIONINFOW info{};
    // GetVersionExW requires the structure's size to be set before the call.
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&info))
        return String("");
#pragma GCC diagnostic pop
    const char* platform = info.dwPlatformId == 0   ? "Win32s on Windows 3.1 "
                           : info.dwPlatformId == 1 ? "Win32 on Windows 95 "
                           : info.dwPlatformId == 2 ? "Windows NT "
                                                    : "Windows NT Beta ";
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "%d.%d ", int(info.dwMajorVersion), int(info.dwMinorVersion));
    char servicePack[256]{};
    WideCharToMultiByte(CP_UTF8, 0, info.szCSDVersion, -1, servicePack, sizeof servicePack, nullptr, nullptr);
    // The parts carry their own spaces, so platform 2, version 6.2 and no service pack give
    // "Windows NT 6.2 " with the trailing space.
    return String((std::string(platform) + numbers + servicePack).c_str());
}

// --- Main window and document manager ----------------------------------------------

Window* Application::SetMainWindow(Window* window) {
    Window* previous = mainWindow_;
    // The flag is cleared before it is set, so passing the window that is already the main one
    // leaves it flagged. The previous window is handed back undeleted and is the caller's from
    // then on.
    if (previous)
        previous->ClearFlags(Window::kMainWindow);
    mainWindow_ = window;
    if (window)
        window->SetFlags(Window::kMainWindow);
    return previous;
}

IDocManager::~IDocManager() = default;

// The previous manager is returned, not deleted; ~Application deletes only the one set last.
IDocManager* Application::SetDocManager(IDocManager* manager) {
    IDocManager* previous = docManager_;
    docManager_ = manager;
    return previous;
}

// --- Parked exceptions -----------------------------------------------------------

void Application::SetPendingException(const XTyx& exception) {
    // Cloning first means that a throwing Clone leaves the earlier parked exception intact. A
    // later exception replaces an earlier one.
    XTyx* clone = exception.Clone();
    delete pending_;
    pending_ = clone;
    pendingFlags_ |= 0x8;
}

// The mask keeps callers from setting 0x8, which promises that pending_ holds an exception.
void Application::SetPendingFlags(int flags) { pendingFlags_ |= flags & 0x7; }

void Application::SetPendingFailure(const char* text) {
    pendingFailure_ = XBase(text);
    SetPendingFlags(1);
}

// Call this only from inside a catch handler: the bare throw raises the current exception again to
// find its type, and without one it terminates the program.
void Application::ParkCurrentException() noexcept {
    try {
        throw;
    } catch (const XTyx& exception) {
        try {
            SetPendingException(exception);
        } catch (...) {
            SetPendingFailure(exception.Text());  // no memory for the copy
        }
    } catch (const XBase& exception) {
        // Also a failure parked before and raised again by a nested send.
        SetPendingFailure(exception.Text());
    } catch (const std::exception& exception) {
        SetPendingFailure(exception.what());
    } catch (...) {
        SetPendingFailure("unknown exception");
    }
}

// Throws at most one failure per call and clears its flag first, so it is not raised twice. With
// flags 0x9 the first call throws the parked XTyx and leaves 0x1; the next call throws the text
// failure.
void Application::RethrowPending() {
    if (pendingFlags_ & 0x8) {
        pendingFlags_ &= ~0x8;
        throw XTyx(*pending_);
    }
    if (pendingFlags_ & 0x1) {
        pendingFlags_ &= ~0x1;
        XBase failure = pendingFailure_;
        pendingFailure_ = XBase();
        throw failure;
    }
}

// --- Windows deleted later ---------------------------------------------------------

void Application::DeleteLater(Window* window) {
    // The list runs through the window's own link field, so the window must be in no other list
    // that uses it and must be queued only once; queueing the head again would link it to itself.
    window->SetParent(nullptr);
    window->NextLink() = deleteLater_;
    deleteLater_ = window;
}

void Application::ForgetWindow(Window* window) {
    if (!window)
        return;
    // Walking the address of each link lets the head and later entries be unlinked the same way. A
    // window that is not queued changes nothing.
    for (Window** link = &deleteLater_; *link; link = &(*link)->NextLink()) {
        if (*link == window) {
            *link = window->NextLink();
            window->NextLink() = nullptr;
            return;
        }
    }
}

void Application::DeletePendingWindows() {
    // While a dispatch is marked as running, the queue is kept for a later call, since a queued
    // window may still have code on the stack.
    if (dispatching_)
        return;
    // The head is read afresh on each pass and unlinked before the delete, so a destructor may
    // itself queue or forget windows.
    while (Window* window = deleteLater_) {
        deleteLater_ = window->NextLink();
        window->NextLink() = nullptr;
        delete window;
    }
}

// --- Wait cursor ---------------------------------------------------------------------

void Application::BeginWaitCursor() {
    // Calls nest, and only the outermost one saves and changes the cursor. Two begins and two ends
    // count 1, 2, 1, 0, and the saved cursor returns at the last step.
    if (waitCount_++ == 0)
        savedCursor_ = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
}

void Application::EndWaitCursor() {
    // A surplus end is ignored, so the count cannot go negative and spoil the next begin.
    if (waitCount_ == 0)
        return;
    if (--waitCount_ == 0 && savedCursor_) {
        SetCursor(savedCursor_);
        savedCursor_ = nullptr;
    }
}

} // namespace tyx
