// Property pages and sheets: page records bound to their pages, the modal
// sheet run with its window bound in the sheet callback, and the page list
// kept in step with the sheet.

#include "tyx/PropSheet.h"

#include "tyx/Application.h"
#include "tyx/HandleMap.h"
#include "tyx/Links.h"
#include "tyx/Module.h"

#include <cstring>
#include <string>

namespace tyx {

// Runs the system's modal property sheet and ties its windows to PropPage and PropSheet objects.
// AddPage has each page create its system handle, and DoModal passes the collected handles to
// PropertySheetW through Run. The system then calls back: PageProc binds a page's window at
// WM_INITDIALOG, and SheetCallback binds the sheet's, finding its object by thread. Exceptions
// caught in these callbacks are parked in the application and thrown again once the system call
// has returned. pages_ and count_ follow the sheet as pages come and go.
static_assert(sizeof(PROPSHEETPAGEW) == 96, "the page record with its activation context");
// The size goes into dwSize, from which the system tells which form of the record it was given, so
// a build with another layout has to stop here.
static_assert(sizeof(PROPSHEETHEADERW) == 96, "the sheet header with its watermark and header bitmaps");

namespace {

// The sheet each thread is running, for the sheet callback.
HandleMap& runningSheets() {
    static HandleMap* map = new HandleMap;  // lives until process exit
    return *map;
}

void park(Window* window) {
    // Belongs inside a catch block, where there is a current exception to park. Without an
    // application the exception is dropped.
    if (Application* application = window->GetApplication())
        application->ParkCurrentException();
}

void rethrowPending(Window* window) {
    if (Application* application = window->GetApplication())
        application->RethrowPending();
}

} // namespace

// --- PropPage ---------------------------------------------------------------------------

TYX_DISPATCH_TOKEN(PropPage)

void* PropPage::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<PropPage*>(this) : Dialog::CastTo(token);
}

void PropPage::RegisterEvents() {
    static LinkNotify<PropPage> setActive(&PropPage::OnSetActive);
    static LinkNotify<PropPage> killActive(&PropPage::OnKillActive);
    static LinkNotify<PropPage> apply(&PropPage::OnApply);
    static LinkNotify<PropPage> reset(&PropPage::OnReset);
    static LinkNotify<PropPage> help(&PropPage::OnHelp);
    static LinkNotify<PropPage> wizBack(&PropPage::OnWizBack);
    static LinkNotify<PropPage> wizNext(&PropPage::OnWizNext);
    static LinkNotify<PropPage> wizFinish(&PropPage::OnWizFinish);
    static LinkNotify<PropPage> queryCancel(&PropPage::OnQueryCancel);
    // The id range 0 to 0xFFFF lets the notification code alone decide which link is taken.
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, int(PSN_SETACTIVE)), &setActive);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, int(PSN_KILLACTIVE)), &killActive);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, int(PSN_APPLY)), &apply);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, int(PSN_RESET)), &reset);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, int(PSN_HELP)), &help);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, int(PSN_WIZBACK)), &wizBack);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, int(PSN_WIZNEXT)), &wizNext);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, int(PSN_WIZFINISH)), &wizFinish);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, int(PSN_QUERYCANCEL)), &queryCancel);
    Dialog::RegisterEvents();
}

PropPage::PropPage(const char* dialogTemplate, UINT titleId, Application* application)
    : Dialog(nullptr, dialogTemplate, application) {
    if (GetModule())
        title_ = GetModule()->LoadString(titleId);
}

PropPage::PropPage(const char* dialogTemplate, Application* application)
    : Dialog(nullptr, dialogTemplate, application) {}

PropPage::~PropPage() = default;

HPROPSHEETPAGE PropPage::CreatePage() {
    SetModal(false);
    // The window classes have to exist before the system builds the dialog from its template.
    RegisterClasses(*this, this);
    LoadAccelerators();
    pageHandle_ = CreatePageHandle();
    // Comes before the null check, so that a parked exception reaches the caller rather than the
    // general error below.
    rethrowPending(this);
    if (!pageHandle_)
        throw XWindow(this, 32747);
    if (GetHandle())
        UpdateFromHandle();
    return pageHandle_;
}

// The common controls copy the record and its texts.
HPROPSHEETPAGE PropPage::CreatePageHandle() {
    // The record only points to title and name, so both must live until CreatePropertySheetPageW
    // returns.
    std::wstring title = utf8ToWide(title_.CStr());
    const char* templateName = GetTemplateName();
    // A template may be a resource number in pointer form, such as 130, which must not be read as
    // text. It leaves name empty and is passed on below by its low word.
    std::wstring name = IS_INTRESOURCE(templateName) ? std::wstring() : utf8ToWide(templateName);
    PROPSHEETPAGEW page;
    std::memset(&page, 0, sizeof page);
    page.dwSize = sizeof page;
    // Without the flag the tab takes its caption from the dialog template.
    page.dwFlags = title.empty() ? 0 : PSP_USETITLE;
    page.hInstance = GetModule() ? GetModule()->GetInstance() : GetModuleHandleW(nullptr);
    page.pszTemplate = IS_INTRESOURCE(templateName)
                           ? MAKEINTRESOURCEW(LOWORD(reinterpret_cast<uintptr_t>(templateName)))
                           : name.c_str();
    page.pfnDlgProc = &PropPage::PageProc;
    page.pszTitle = title.c_str();
    // PageProc gets the object back from this field.
    page.lParam = reinterpret_cast<LPARAM>(this);
    return CreatePropertySheetPageW(&page);
}

// The page's window is bound when it first reaches the page's own
// procedure: its record names the page. Nothing may unwind through the
// dialog manager.
INT_PTR CALLBACK PropPage::PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG || !lParam)
        return FALSE;
    auto* page = reinterpret_cast<PropPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    if (!page)
        return FALSE;
    try {
        // A window that is already bound must not be subclassed a second time.
        if (page->GetHandle() != hwnd)
            page->SubclassHandle(hwnd);
        // The result tells the dialog manager whether to set the focus to the control in wParam;
        // after an exception FALSE leaves the focus alone.
        return page->OnInitDialog(reinterpret_cast<HWND>(wParam));
    } catch (...) {
        park(page);
    }
    return FALSE;
}

int PropPage::Answer(LONG_PTR value) {
    // The sheet reads a page's answer to a notification from DWLP_MSGRESULT, so an override has to
    // set its answer this way and not by its return value.
    if (GetHandle())
        SetWindowLongPtrW(GetHandle(), DWLP_MSGRESULT, value);
    return 0;
}

int PropPage::OnApply(UINT, NMHDR*) { return Answer(1); }
int PropPage::OnHelp(UINT, NMHDR*) { return Answer(0); }
int PropPage::OnKillActive(UINT, NMHDR*) { return Answer(1); }
int PropPage::OnQueryCancel(UINT, NMHDR*) { return Answer(1); }
int PropPage::OnReset(UINT, NMHDR*) { return Answer(0); }
int PropPage::OnSetActive(UINT, NMHDR*) { return Answer(1); }
int PropPage::OnWizBack(UINT, NMHDR*) { return Answer(1); }
int PropPage::OnWizFinish(UINT, NMHDR*) { return Answer(1); }
int PropPage::OnWizNext(UINT, NMHDR*) { return Answer(1); }

// --- PropSheet --------------------------------------------------------------------------

TYX_DISPATCH_TOKEN(PropSheet)

void* PropSheet::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<PropSheet*>(this) : Dialog::CastTo(token);
}

// The sheet's own buttons apply and cancel through the sheet's procedure,
// not through Dialog's ending of the run.
void PropSheet::RegisterEvents() {
    static LinkVoid<PropSheet> close(&PropSheet::OnClose);
    static LinkLResult<PropSheet> paint(&PropSheet::OnPaint);
    static LinkShowWindow<PropSheet> showWindow(&PropSheet::OnShowWindow);
    static LinkLResult<PropSheet> ok(&PropSheet::DefaultHandler);
    static LinkLResult<PropSheet> cancel(&PropSheet::DefaultHandler);
    AddLink(WM_CLOSE, &close);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_SHOWWINDOW, &showWindow);
    AddLink(EventKey(WM_COMMAND, IDOK, IDOK, 0), &ok);
    AddLink(EventKey(WM_COMMAND, IDCANCEL, IDCANCEL, 0), &cancel);
    Dialog::RegisterEvents();
}

// Passes no dialog template, because the system builds the sheet's window itself; the cast picks
// the constructor overload.
PropSheet::PropSheet(Window* parent, UINT captionId, Application* application)
    : Dialog(static_cast<const void*>(nullptr), parent, application) {
    if (GetModule())
        caption_ = GetModule()->LoadString(captionId);
}

PropSheet::~PropSheet() = default;

INT_PTR PropSheet::DoModal() {
    // The system's sheet without a page never ends its run.
    if (count_ == 0)
        throw XWindow(this, 32746);
    SetModal(true);
    RegisterClasses(*this, this);
    INT_PTR result = Run();
    // Thrown before the result is tested, so an exception from a page or the sheet is reported in
    // place of the general failure that -1 stands for.
    rethrowPending(this);
    if (result == -1)
        throw XWindow(this, 32746);
    return result;
}

INT_PTR PropSheet::Run() {
    std::wstring caption = utf8ToWide(caption_.CStr());
    std::memset(&header_, 0, sizeof header_);
    header_.dwSize = sizeof header_;
    // Without this flag the system ignores pfnCallback, and the sheet's window would never be
    // bound. PSH_MODELESS is left out, so PropertySheetW returns only when the sheet is closed.
    header_.dwFlags = PSH_USECALLBACK;
    header_.hwndParent = GetParent() ? GetParent()->Window::GetHandle() : nullptr;
    header_.hInstance = GetApplication() ? GetApplication()->GetInstance() : GetModuleHandleW(nullptr);
    header_.pszCaption = caption.c_str();
    header_.nPages = UINT(count_);
    // With PSH_PROPSHEETPAGE not set, the system takes phpage as the array of handles that AddPage
    // collected.
    header_.phpage = pages_;
    header_.pfnCallback = &PropSheet::SheetCallback;

    uintptr_t thread = GetCurrentThreadId();
    void* outer = runningSheets().Find(thread);  // a sheet run from a page of another
    runningSheets().Set(thread, this);
    INT_PTR result = PropertySheetW(&header_);
    // Putting the outer sheet back lets callbacks on this thread find it again; the entry is
    // removed only when no other sheet was running.
    if (outer)
        runningSheets().Set(thread, outer);
    else
        runningSheets().Remove(thread);
    // The caption text dies with this call while header_ is a member, so the pointer must not stay
    // behind.
    header_.pszCaption = nullptr;
    return result;
}

int CALLBACK PropSheet::SheetCallback(HWND hwnd, UINT message, LPARAM) {
    if (message != PSCB_INITIALIZED)
        return 0;
    // The callback's parameters do not name the sheet object, so it is looked up by the thread on
    // which Run entered it.
    auto* sheet = static_cast<PropSheet*>(runningSheets().Find(GetCurrentThreadId()));
    if (!sheet || sheet->GetHandle())
        return 0;
    try {
        sheet->SubclassHandle(hwnd);
    } catch (...) {
        park(sheet);
    }
    return 0;
}

bool PropSheet::AddPage(PropPage& page) {
    // Tested before CreatePage, so a full sheet never creates a handle that has no place in
    // pages_.
    if (count_ >= kMaxPages)
        return false;
    HPROPSHEETPAGE handle = page.CreatePage();
    pages_[count_] = handle;
    page.SetParent(this);
    // A running sheet is told of the page at once; otherwise Run passes it along with the others.
    if (GetHandle())
        SendMessage(PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(handle));
    // Counted last, so an exception from CreatePage leaves the list as it was.
    ++count_;
    return true;
}

bool PropSheet::RemovePage(int index) {
    if (index < 0 || index >= count_)
        return false;
    if (GetHandle()) {
        // PSM_REMOVEPAGE has no defined answer: the sheet's tabs tell
        // whether the page went.
        HWND tabs = reinterpret_cast<HWND>(SendMessage(PSM_GETTABCONTROL, 0, 0));
        LRESULT before = tabs ? ::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) : 0;
        LRESULT answer = SendMessage(PSM_REMOVEPAGE, WPARAM(index), 0);
        // If three tabs are still three afterwards, the page stayed and the list is left alone.
        // The message's own answer is used only when there is no tab control to count.
        bool removed = tabs ? ::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) < before : answer != 0;
        if (!removed)
            return false;
    } else if (pages_[index]) {
        // Without a sheet window the handle is destroyed here; a running sheet destroys the page
        // itself on PSM_REMOVEPAGE.
        DestroyPropertySheetPage(pages_[index]);
    }
    --count_;
    // Closes the gap using the reduced count: removing index 1 of 5 leaves count_ at 4 and moves
    // the 3 handles from 2 to 4 down by one. Removing the last page moves nothing.
    std::memmove(&pages_[index], &pages_[index + 1], size_t(count_ - index) * sizeof pages_[0]);
    return true;
}

int PropSheet::IndexOf(const PropPage& page) const {
    // Pages are matched by system handle. The test for null keeps a page that has no handle yet
    // from matching an empty slot.
    for (int i = 0; i < count_; ++i)
        if (pages_[i] && pages_[i] == page.GetPageHandle())
            return i;
    return -1;
}

bool PropSheet::RemovePage(PropPage& page) {
    int index = IndexOf(page);
    return index >= 0 && RemovePage(index);
}

LRESULT PropSheet::SetActivePage(int index) { return SendMessage(PSM_SETCURSEL, WPARAM(index), 0); }

LRESULT PropSheet::SetActivePage(PropPage& page) {
    int index = IndexOf(page);
    // A page that is not in the sheet gives 0, the value PSM_SETCURSEL also returns on failure.
    return index >= 0 ? SetActivePage(index) : 0;
}

HPROPSHEETPAGE PropSheet::GetPageHandle(int index) const {
    return index >= 0 && index < kMaxPages ? pages_[index] : nullptr;
}

// --- Bindings --------------------------------------------------------------------------

void PropSheet::OnClose() {
    DefaultHandler();
    // Tested after DefaultHandler, because only a missing handle shows that the window is really
    // gone. A modal sheet is left to the caller of DoModal. DeleteLater is used since this method
    // is still running on the object.
    if (!IsModal() && !GetHandle() && (GetFlags() & kAutoDelete) && GetApplication())
        GetApplication()->DeleteLater(this);
}

LRESULT PropSheet::OnPaint() { return DefaultHandler(); }

// The sheet's framework initialisation: its window is bound only after the
// sheet's own WM_INITDIALOG.
void PropSheet::OnShowWindow(BOOL shown, UINT status) {
    // Status 0 means the window is shown by a ShowWindow call, not because of a change to its
    // parent. firstShow_ is cleared before OnInitDialog, so a show caused from within it does not
    // initialise the sheet twice.
    if (shown && status == 0 && firstShow_) {
        firstShow_ = 0;
        OnInitDialog(nullptr);
    }
    DefaultHandler();
}

} // namespace tyx
