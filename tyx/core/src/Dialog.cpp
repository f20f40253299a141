// Dialog: construction from a resource or a template, the modal and
// modeless runs, the creation hook that binds the dialog's HWND before its
// first message, the dialog procedure and the dialog's own bindings, the
// arrows in groups of radio buttons, and dialogs centred over their owner.

#include "tyx/Dialog.h"

#include "tyx/Application.h"
#include "tyx/DialogTemplate.h"
#include "tyx/HandleMap.h"
#include "tyx/Links.h"
#include "tyx/Module.h"
#include "tyx/TextConversion.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iterator>
#include <set>
#include <string>

namespace tyx {

namespace {

// The window a thread is creating from a template, the class its HWND
// will have and the hook that waits for it. Kept in a map of its own, so
// the window hand-over never takes this record for a Window.
struct CreationRecord {
    Window* window;
    const wchar_t* className;
    HHOOK hook;
};

HandleMap& creationRecords() {
    static HandleMap* map = new HandleMap;  // lives until process exit
    return *map;
}

CreationRecord* threadRecord() {
    return static_cast<CreationRecord*>(creationRecords().Find(GetCurrentThreadId()));
}

void dropThreadRecord(CreationRecord* record) {
    UnhookWindowsHookEx(record->hook);
    creationRecords().Remove(GetCurrentThreadId());
    delete record;
}

bool hasClass(HWND hwnd, const wchar_t* className) {
    wchar_t name[64] = {};
    return GetClassNameW(hwnd, name, int(std::size(name))) && std::wcscmp(name, className) == 0;
}

bool isName(const char* nameOrNumber) { return !IS_INTRESOURCE(nameOrNumber); }

// The thread's message filter of the radio arrows and the dialogs and
// forms that hold it.
struct RadioArrowRecord {
    HHOOK hook = nullptr;
    std::set<Window*> holders;
};

HandleMap& radioArrowRecords() {
    static HandleMap* map = new HandleMap;  // lives until process exit
    return *map;
}

// The innermost NextDialogCentred of each thread.
HandleMap& centringRecords() {
    static HandleMap* map = new HandleMap;  // lives until process exit
    return *map;
}

bool isArrow(WPARAM key) { return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN; }

void rethrowPending(Application* application) {
    if (application)
        application->RethrowPending();
}

} // namespace

Dialog* DispatchCast::ToDialog(Dispatch* object) { return To<Dialog>(object); }

TYX_DISPATCH_TOKEN(Dialog)

void* Dialog::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<Dialog*>(this) : Window::CastTo(token);
}

void Dialog::RegisterEvents() {
    static LinkVoid<Dialog> close(&Dialog::OnClose);
    static LinkLResult<Dialog> paint(&Dialog::DefaultHandler);   // no framework painting
    static LinkLResult<Dialog> create(&Dialog::DefaultHandler);  // WM_INITDIALOG sets up
    static LinkVoid<Dialog> ok(&Dialog::OnOK);
    static LinkVoid<Dialog> cancel(&Dialog::OnCancel);
    static LinkParamL<Dialog> ctlColorDialog(&Dialog::OnCtlColorDlg);
    static LinkCtlColorReflect<Dialog> ctlColor(&Dialog::OnCtlColor);
    AddLink(WM_CLOSE, &close);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_CREATE, &create);
    AddLink(EventKey(WM_COMMAND, IDOK, IDOK, 0), &ok);
    AddLink(EventKey(WM_COMMAND, IDCANCEL, IDCANCEL, 0), &cancel);
    AddLink(WM_CTLCOLORDLG, &ctlColorDialog);
    AddLink(WM_CTLCOLOR, &ctlColor);
    Window::RegisterEvents();
}

// --- Construction ---------------------------------------------------------------

Dialog::Dialog(Window* parent, const char* nameOrNumber, Module* module) : Window(parent, nullptr, module) {
    templateName_ = isName(nameOrNumber) ? duplicateText(nameOrNumber) : nameOrNumber;
    ClearFlags(UINT(kAutoDelete) | UINT(kTemplateFromResource) | UINT(kCreateOnDemand));
    SetFlags(kTemplateFromResource);
}

Dialog::Dialog(const void* dialogTemplate, Window* parent, Module* module) : Window(parent, nullptr, module) {
    template_ = dialogTemplate ? DialogTemplateParser::Copy(dialogTemplate) : nullptr;
    if (template_) {
        Attributes().style = DialogTemplateParser::GetStyle(template_);
        Attributes().exStyle = DialogTemplateParser::GetExStyle(template_);
    }
    ClearFlags(kCreateOnDemand);
}

Dialog::~Dialog() {
    // Destroyed as a dialog, while its own bindings still answer.
    if (GetHandle()) {
        try {
            Destroy();
        } catch (...) {
            ParkException();
        }
    }
    RemoveCreationHook();
    ReleaseRadioArrows(this);
    if (isName(templateName_))
        delete[] templateName_;
    std::free(template_);
    if (smallIcon_)
        DestroyIcon(smallIcon_);
}

// --- Runs -------------------------------------------------------------------------

INT_PTR Dialog::DoModal() {
    modal_ = 1;
    RegisterClasses(*this, nullptr);
    INT_PTR result = RunModal();
    rethrowPending(GetApplication());
    if (result == -1)
        throw XWindow(this, 32746);
    return result;
}

bool Dialog::Create() {
    if (GetHandle())
        return true;
    modal_ = 0;
    RegisterClasses(*this, this);
    LoadAccelerators();
    return EndModelessCreation(*this, CreateModeless());
}

bool Dialog::EndModelessCreation(Window& window, HWND made) {
    try {
        rethrowPending(window.GetApplication());
    } catch (...) {
        // A window whose set-up failed is not left on the screen.
        if (window.GetHandle())
            DestroyWindow(window.GetHandle());
        throw;
    }
    if (!window.GetHandle()) {
        if (made)
            DestroyWindow(made);  // made, but never bound to this object
        throw XWindow(&window, 32747);
    }
    window.UpdateFromHandle();
    return true;
}

void Dialog::RegisterClasses(Window& window, Window* reportedForChild) {
    if (!window.RegisterClass())
        throw XWindow(&window, 32749);
    if (window.FindChild([](Window* child, void*) { return !child->RegisterClass(); }, nullptr))
        throw XWindow(reportedForChild, 32748);
}

HINSTANCE Dialog::Instance() const { return GetModule() ? GetModule()->GetInstance() : GetModuleHandleW(nullptr); }

// The parent's own HWND: a frame's GetHandle answers with its client's,
// which is not there while the client dialog is being made.
HWND Dialog::OwnerHandle() const { return GetParent() ? GetParent()->Window::GetHandle() : nullptr; }

void Dialog::EndRun(const void* run) {
    RemoveCreationHook();
    if (run != template_)
        std::free(const_cast<void*>(run));
}

const void* Dialog::TemplateForRun() {
    return (GetFlags() & kTemplateFromResource) ? TemplateFromResource(templateName_) : PrepareTemplate();
}

INT_PTR Dialog::RunModal() {
    const void* run = TemplateForRun();
    if (!run)
        return -1;
    INT_PTR result = DialogBoxIndirectParamW(Instance(), static_cast<LPCDLGTEMPLATEW>(run), OwnerHandle(),
                                             &Dialog::DialogProc, initParam_);
    EndRun(run);
    return result;
}

HWND Dialog::CreateModeless() {
    const void* run = TemplateForRun();
    if (!run)
        return nullptr;
    HWND made = CreateDialogIndirectParamW(Instance(), static_cast<LPCDLGTEMPLATEW>(run), OwnerHandle(),
                                           &Dialog::DialogProc, initParam_);
    EndRun(run);
    return made;
}

const void* Dialog::TemplateFromResource(const char* nameOrNumber) {
    std::free(template_);
    template_ = nullptr;
    if (GetModule()) {
        std::wstring name = isName(nameOrNumber) ? utf8ToWide(nameOrNumber) : std::wstring();
        template_ = GetModule()->LoadDialog(isName(nameOrNumber) ? name.c_str()
                                                                 : reinterpret_cast<const wchar_t*>(nameOrNumber));
    }
    return PrepareTemplate();
}

const void* Dialog::PrepareTemplate() {
    if (!template_)
        return nullptr;
    const void* run = DialogTemplateParser::StripItems(template_);
    if (!run)
        return nullptr;
    AwaitCreation(this, L"#32770");
    return run;
}

void Dialog::RemoveCreationHook() { EndAwaitCreation(this); }

void Dialog::AwaitCreation(Window* window, const wchar_t* className) {
    EndAwaitCreation(window);
    auto* record = new CreationRecord{window, className, nullptr};
    record->hook = SetWindowsHookExW(WH_CBT, &Dialog::CreationHook, nullptr, GetCurrentThreadId());
    if (auto* replaced = static_cast<CreationRecord*>(creationRecords().Set(GetCurrentThreadId(), record));
        replaced && replaced != record) {
        UnhookWindowsHookEx(replaced->hook);
        delete replaced;
    }
}

void Dialog::EndAwaitCreation(Window* window) {
    CreationRecord* record = threadRecord();
    if (record && record->window == window)
        dropThreadRecord(record);
}

LRESULT CALLBACK Dialog::CreationHook(int code, WPARAM wParam, LPARAM lParam) {
    CreationRecord* record = threadRecord();
    if (!record)
        return CallNextHookEx(nullptr, code, wParam, lParam);
    if (code != HCBT_CREATEWND || !hasClass(reinterpret_cast<HWND>(wParam), record->className))
        return CallNextHookEx(record->hook, code, wParam, lParam);
    // Called from inside user32: nothing may unwind through it. A window
    // that could not be bound is not driven by its object; its run fails.
    try {
        record->window->SubclassHandle(reinterpret_cast<HWND>(wParam));
    } catch (...) {
        if (Application* application = record->window->GetApplication())
            application->ParkCurrentException();
    }
    LRESULT result = CallNextHookEx(record->hook, code, wParam, lParam);
    dropThreadRecord(record);
    return result;
}

// --- Set-up ---------------------------------------------------------------------------

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_INITDIALOG)
        return FALSE;
    Dialog* dialog = DispatchCast::ToDialog(windowFromHandle(hwnd));
    if (!dialog) {
        // Made, but not bound (not of the dialog class): nothing could
        // drive or end it, so the run fails here.
        EndDialog(hwnd, -1);
        return FALSE;
    }
    // Called from inside the dialog manager: nothing may unwind through it.
    try {
        return dialog->OnInitDialog(reinterpret_cast<HWND>(wParam));
    } catch (...) {
        dialog->ParkFailure();
    }
    return FALSE;
}

// A dialog that failed to set itself up ends at once: a modal run returns
// and DoModal throws the parked exception; Create destroys the window.
void Dialog::ParkFailure() {
    if (Application* application = GetApplication())
        application->ParkCurrentException();
    if (modal_ && GetHandle())
        EndDialog(GetHandle(), -1);
}

BOOL Dialog::OnInitDialog(HWND) {
    UpdateFromHandle();
    HoldRadioArrows(this);
    InitDialog();
    SetupWindow();
    SetFlags(kCreated);
    return TRUE;
}

BOOL Dialog::InitDialog() { return TRUE; }

void Dialog::OnOKHook() {}

void Dialog::OnCancelHook() {}

HBRUSH Dialog::CtlColorDialog(HDC, HWND) { return reinterpret_cast<HBRUSH>(DefaultHandler()); }

// --- Class ------------------------------------------------------------------------------

const wchar_t* Dialog::GetClassName() const { return MAKEINTATOM(32770); }

void Dialog::FillWindowClass(WNDCLASSW& windowClass) const {
    windowClass = {};
    if (!GetClassInfoW(nullptr, GetClassName(), &windowClass))
        GetClassInfoW(Instance(), GetClassName(), &windowClass);
    windowClass.lpszClassName = GetClassName();
}

// --- Closing ---------------------------------------------------------------------------------

bool Dialog::Destroy(int result) {
    if (modal_ && GetHandle()) {
        MarkChildrenForCreation();
        EndDialog(GetHandle(), result);
        return true;
    }
    return Window::Destroy();
}

bool Dialog::Destroy() { return Destroy(IDCANCEL); }

bool Dialog::Close(int result) {
    if (!modal_)
        return Window::Close(result);
    if (!CanClose())
        return false;
    return Destroy(result);
}

void Dialog::DeleteWhenGone() {
    if (!modal_ && !GetHandle() && (GetFlags() & kAutoDelete) && GetApplication())
        GetApplication()->DeleteLater(this);
}

void Dialog::OnClose() {
    Destroy(IDCANCEL);
    DeleteWhenGone();
}

void Dialog::OnOK() {
    OnOKHook();
    Close(IDOK);
    DeleteWhenGone();
}

void Dialog::OnCancel() {
    OnCancelHook();
    OnClose();
}

LRESULT Dialog::OnCtlColorDlg(WPARAM dc, LPARAM dialog) {
    return reinterpret_cast<LRESULT>(CtlColorDialog(reinterpret_cast<HDC>(dc), reinterpret_cast<HWND>(dialog)));
}

// --- Small operations ---------------------------------------------------------------------------

bool Dialog::PreTranslateMessage(MSG* msg) { return TranslateDialogKeys(*this, msg); }

bool Dialog::TranslateDialogKeys(Window& window, MSG* msg) {
    if (window.Window::PreTranslateMessage(msg))
        return true;
    // The windows' own handles: a frame's GetHandle names its client, which
    // may be this dialog.
    Window* parent = window.GetParent();
    Window* client = parent ? parent->GetParent() : nullptr;
    HWND parentHandle = parent ? parent->Window::GetHandle() : nullptr;
    HWND clientHandle = client ? client->Window::GetHandle() : nullptr;
    if (clientHandle && parentHandle &&
        reinterpret_cast<HWND>(SendMessageW(clientHandle, WM_MDIGETACTIVE, 0, 0)) == parentHandle &&
        TranslateMDISysAccel(clientHandle, msg))
        return true;
    return window.GetHandle() && IsDialogMessageW(window.GetHandle(), msg);
}

// --- The arrows in a group of radio buttons ----------------------------------------------

void Dialog::HoldRadioArrows(Window* window) {
    const uintptr_t thread = GetCurrentThreadId();
    auto* record = static_cast<RadioArrowRecord*>(radioArrowRecords().Find(thread));
    if (!record) {
        HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, &Dialog::RadioArrowFilter, nullptr, GetCurrentThreadId());
        if (!hook)
            return;  // the dialog keys stay as the dialog manager has them
        record = new RadioArrowRecord;
        record->hook = hook;
        radioArrowRecords().Insert(thread, record);
    }
    record->holders.insert(window);
}

void Dialog::ReleaseRadioArrows(Window* window) {
    const uintptr_t thread = GetCurrentThreadId();
    auto* record = static_cast<RadioArrowRecord*>(radioArrowRecords().Find(thread));
    if (!record || !record->holders.erase(window) || !record->holders.empty())
        return;
    UnhookWindowsHookEx(record->hook);
    radioArrowRecords().Remove(thread);
    delete record;
}

bool Dialog::MoveInRadioGroup(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN || !isArrow(msg->wParam) || !msg->hwnd)
        return false;
    // As IsDialogMessageW decides: a control that takes the arrows (an
    // edit, a list, a slider) keeps them; the group is the control's
    // siblings.
    HWND from = msg->hwnd;
    HWND parent = (GetWindowLongW(from, GWL_STYLE) & WS_CHILD) ? ::GetParent(from) : nullptr;
    if (!parent)
        return false;
    MSG asked = *msg;
    const auto fromCode = SendMessageW(from, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(&asked));
    if (fromCode & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))
        return false;
    const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
    HWND next = GetNextDlgGroupItem(parent, from, back);
    if (!next || !(SendMessageW(next, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(&asked)) & DLGC_RADIOBUTTON))
        return false;
    SetFocus(next);
    // A click, as the mouse's: an automatic button checks itself, a plain
    // one tells its owner, which checks it. The check repaints the button
    // over its focus rectangle (Wine's buttons draw the two apart): it is
    // painted whole again, so the focus shows where the arrow went.
    if (SendMessageW(next, BM_GETCHECK, 0, 0) != BST_CHECKED) {
        SendMessageW(next, BM_CLICK, 0, 0);
        if (IsWindow(next))
            InvalidateRect(next, nullptr, TRUE);
    }
    return true;
}

LRESULT CALLBACK Dialog::RadioArrowFilter(int code, WPARAM wParam, LPARAM lParam) {
    // Called from inside user32: nothing may unwind through it (the
    // owner's handler of the click parks its own exceptions).
    bool used = false;
    if (code == MSGF_DIALOGBOX) {
        try {
            used = MoveInRadioGroup(reinterpret_cast<const MSG*>(lParam));
        } catch (...) {
            used = false;
        }
    }
    return used ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
}

HWND Dialog::GetDlgItem(int id) const { return FindItem(*this, id); }

HWND Dialog::FindItem(const Window& window, int id) {
    HWND found = window.GetHandle() ? ::GetDlgItem(window.GetHandle(), id) : nullptr;
    if (found)
        return found;
    // The first child dialog or form that has the item.
    Window* holder = window.FindChild(
        [](Window* child, void* item) {
            return (DispatchCast::ToDialog(child) || DispatchCast::ToForm(child)) &&
                   child->GetDlgItem(*static_cast<int*>(item));
        },
        &id);
    return holder ? holder->GetDlgItem(id) : nullptr;
}

bool Dialog::SetSmallIcon(const wchar_t* nameOrNumber, Module* module) {
    Module* from = module ? module : Module::LibraryModule();
    auto* icon = static_cast<HICON>(LoadImageW(from ? from->GetInstance() : nullptr, nameOrNumber, IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_DEFAULTCOLOR));
    if (!icon)
        return false;
    if (smallIcon_)
        DestroyIcon(smallIcon_);
    smallIcon_ = icon;
    if (GetHandle())
        SendMessageW(GetHandle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    return true;
}

// --- Dialogs centred over their owner ---------------------------------------------------

NextDialogCentred::NextDialogCentred(HWND owner) : owner_(owner) {
    if (!owner_)
        return;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, &NextDialogCentred::Hook, nullptr, GetCurrentThreadId());
    if (!hook_)
        return;
    outer_ = static_cast<NextDialogCentred*>(centringRecords().Set(GetCurrentThreadId(), this));
    if (outer_ == this)
        outer_ = nullptr;
}

NextDialogCentred::~NextDialogCentred() {
    if (!hook_)
        return;
    UnhookWindowsHookEx(hook_);
    if (outer_)
        centringRecords().Set(GetCurrentThreadId(), outer_);
    else
        centringRecords().Remove(GetCurrentThreadId());
}

LRESULT CALLBACK NextDialogCentred::Hook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    auto* innermost = static_cast<NextDialogCentred*>(centringRecords().Find(GetCurrentThreadId()));
    if (code == HC_ACTION && call && call->message == WM_INITDIALOG && innermost && !innermost->done_ &&
        !(GetWindowLongW(call->hwnd, GWL_STYLE) & WS_CHILD) && hasClass(call->hwnd, L"#32770")) {
        innermost->done_ = true;
        Window::CenterOver(call->hwnd, innermost->owner_);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace tyx
