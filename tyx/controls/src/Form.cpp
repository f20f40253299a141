// Form: creation from a template resource or an empty template, the frame
// a parent may take from the template, the background colour, themed
// control backgrounds, colour reflection to the controls and the messages
// a nested form passes up.
//
// Every template a form is made from is copied with the class "TYX:Form"
// in its class field, so the dialog manager makes the window of the form's
// own class; the creation hook binds the first window of that class.

#include "tyx/Form.h"

#include "tyx/Application.h"
#include "tyx/Dc.h"
#include "tyx/Dialog.h"
#include "tyx/DialogTemplate.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "tyx/Module.h"
#include "tyx/UxTheme.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace tyx {

namespace {

// Makes a child window through the dialog manager and runs it as a form. Create takes a dialog
// resource or builds an empty template, PrepareTemplate strips its items and puts in the form's
// class, and the dialog manager's WM_INITDIALOG leads through DialogProc to InitDialog and
// SetupWindow before Create returns. Afterwards WindowProc hands commands and notifications to a
// parent form or dialog, and OnCtlColor lets each control answer for its own colours. The
// background brush and colour are replaced together, and systemBackground_ decides whether erasing
// uses them.
constexpr DWORD kTemplateWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;  // 0x56000000
// Lacks WS_VISIBLE, so a form without kTemplateWindow is shown according to its own attributes.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;                        // 0x46000000
// Clears WS_BORDER, WS_DLGFRAME, WS_SYSMENU, WS_THICKFRAME, the boxes and
// DS_MODALFRAME: a form has no frame of its own.
constexpr DWORD kNoFrame = 0xFF30FF7F;

// Appends words and bytes of a template; DWORD alignment counts from the
// block's start.
struct TemplateBytes {
    std::vector<unsigned char> bytes;
    void Raw(const void* from, size_t size) {
        auto* first = static_cast<const unsigned char*>(from);
        bytes.insert(bytes.end(), first, first + size);
    }
    void Word(WORD value) { Raw(&value, sizeof value); }
    // The terminating null is part of the field, so a text of 3 characters adds 8 bytes.
    void Text(const wchar_t* text) { Raw(text, (std::wcslen(text) + 1) * sizeof(wchar_t)); }
    // Pads with zero bytes up to the next multiple of four: 26 bytes become 28, while 28 stay as
    // they are.
    void Align() { bytes.resize(DialogTemplateParser::AlignDword(bytes.size()), 0); }
    // A malloc'ed copy, or null.
    void* Block() const {
        void* block = std::malloc(bytes.size());
        if (block)
            std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }
};

// A copy of the template (either layout) with the class field naming
// className; the items follow at their DWORD boundaries.
void* withClass(const void* dialogTemplate, const wchar_t* className) {
    bool extended = DialogTemplateParser::IsExtended(dialogTemplate);
    auto* base = static_cast<const unsigned char*>(dialogTemplate);
    // The fixed fields up to the menu: 26 bytes extended, 18 classic.
    size_t fixed = extended ? 26 : 18;
    auto* menu = reinterpret_cast<const WORD*>(base + fixed);
    // Menu, class and title follow one another, each a string or an ordinal of varying length, so
    // each can be found only by skipping the one before it.
    const WORD* oldClass = DialogTemplateParser::SkipNameOrOrdinal(menu);
    const WORD* title = DialogTemplateParser::SkipNameOrOrdinal(oldClass);
    const unsigned char* headerEnd = base + DialogTemplateParser::GetHeaderSize(dialogTemplate);

    TemplateBytes out;
    out.Raw(base, fixed);
    out.Raw(menu, size_t(reinterpret_cast<const unsigned char*>(oldClass) - reinterpret_cast<const unsigned char*>(menu)));
    // Only this field changes size: a name of 8 characters takes 18 bytes where the default class
    // took 2, so nothing after it keeps its old offset.
    out.Text(className);
    // Copies from the title to the end of the header, so font data after the title comes along.
    out.Raw(title, size_t(headerEnd - reinterpret_cast<const unsigned char*>(title)));
    const void* item = DialogTemplateParser::GetFirstItem(dialogTemplate);
    for (WORD index = 0; index < DialogTemplateParser::GetItemCount(dialogTemplate); ++index) {
        // The alignment is worked out anew for the output, since the padding of the source belongs
        // to its old offsets.
        out.Align();
        out.Raw(item, DialogTemplateParser::GetItemSize(item, extended));
        item = DialogTemplateParser::GetNextItem(item, extended);
    }
    out.Align();
    return out.Block();
}

} // namespace

Form* DispatchCast::ToForm(Dispatch* object) { return To<Form>(object); }

TYX_DISPATCH_TOKEN(Form)

void* Form::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<Form*>(this) : Control::CastTo(token);
}

void Form::RegisterEvents() {
    static LinkParamL<Form> create(&Form::OnCreate);
    static LinkEraseBkgnd<Form> erase(&Form::OnEraseBackground);
    static LinkVoid<Form> sysColorChange(&Form::OnSysColorChange);
    static LinkParamL<Form> ctlColorDialog(&Form::OnCtlColorDialog);
    static LinkCtlColor<Form> ctlColor(&Form::OnCtlColor);
    AddLink(WM_CREATE, &create);
    AddLink(WM_ERASEBKGND, &erase);
    AddLink(WM_SYSCOLORCHANGE, &sysColorChange);
    AddLink(WM_CTLCOLORDLG, &ctlColorDialog);
    AddLink(WM_CTLCOLOR, &ctlColor);
    Control::RegisterEvents();
}

// --- Construction -------------------------------------------------------------------------

Form::Form(Window* parent, long long templateId, Module* module, int frameFromTemplate)
    : backgroundBrush_(new Brush(GetSysColor(COLOR_BTNFACE))), templateId_(templateId),
      frameFromTemplate_(frameFromTemplate), backgroundColour_(GetSysColor(COLOR_BTNFACE)) {
    Init(parent, nullptr, module);
    // Makes Create take the style from the template instead of from the attributes, which this
    // constructor leaves alone.
    SetFlags(kTemplateWindow);
}

Form::Form(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
           long long templateId, Module* module, int frameFromTemplate)
    : backgroundBrush_(new Brush(GetSysColor(COLOR_BTNFACE))), templateId_(templateId),
      frameFromTemplate_(frameFromTemplate), backgroundColour_(GetSysColor(COLOR_BTNFACE)) {
    Init(parent, title, module);
    WindowAttributes& attributes = Attributes();
    attributes.x = x;
    attributes.y = y;
    attributes.width = cx;
    attributes.height = cy;
    attributes.exStyle = exStyle;
    // The child, visible and clipping bits are always on and a plain border is dropped: a style of
    // WS_BORDER alone ends as 0x56000000.
    attributes.style = (style & ~DWORD(WS_BORDER)) | kTemplateWindowStyle;
}

Form::~Form() {
    // Destroyed as a form, while its own bindings still answer.
    if (GetHandle()) {
        try {
            Destroy();
        } catch (...) {
            // An exception must not leave a destructor, so it is parked and the rest of the
            // clean-up still runs.
            ParkException();
        }
    }
    // Ends the wait that PrepareTemplate starts, in case the form goes before Create has done so.
    // The next call is the counterpart of HoldRadioArrows in InitDialog.
    Dialog::EndAwaitCreation(this);
    Dialog::ReleaseRadioArrows(this);
    DeleteThemedBrush();
    delete backgroundBrush_;
}

// --- Creation ---------------------------------------------------------------------------------

bool Form::Create() {
    // A second call is harmless: an existing window counts as success.
    if (GetHandle())
        return true;
    ClearFlags(kCreateOnDemand);
    // The class must be registered before the dialog manager runs, because the prepared template
    // names it.
    Dialog::RegisterClasses(*this, this);
    LoadAccelerators();

    // A resource number has 16 bits: a larger one names no resource.
    int32_t id = int32_t(templateId_);
    void* loaded = id >= 0 && id <= 0xFFFF && GetModule()
                       ? GetModule()->LoadDialog(reinterpret_cast<const wchar_t*>(uintptr_t(id)))
                       : nullptr;
    // An id outside 0 to 65535, a form without a module or a failed load ends in the built
    // template. Either way this method frees the block.
    void* source = loaded ? loaded : BuildTemplate();
    if (!source)
        throw XWindow(this, 32747);
    // The frame is read from source because the copy made below has its frame bits cleared.
    if (frameFromTemplate_ == kFrameFromTemplate) {
        DialogTemplateHeader header;
        DialogTemplateParser::ReadHeader(source, header);
        AdoptTemplateFrame(header);
    }
    void* run = PrepareTemplate(source);
    // The required bits go in first and the frame bits come out last, so a frame asked for by the
    // template or the attributes is removed too. With kTemplateWindow, 0x50C80080 becomes
    // 0x56C80080 and then 0x56000000.
    if (run) {
        DWORD* style = DialogTemplateParser::GetStyleAddress(run);
        *style |= (GetFlags() & kTemplateWindow) ? kTemplateWindowStyle : kChildStyle | Attributes().style;
        *style &= kNoFrame;
    }
    // The built template's place in pixels, before the new window's moves
    // change the attributes.
    const WindowAttributes& a = Attributes();
    // The casts give the same 16-bit values that BuildTemplate stores. CW_USEDEFAULT, whose low 16
    // bits are zero, becomes 0.
    RECT place{int16_t(a.x), int16_t(a.y), int16_t(a.width), int16_t(a.height)};
    HINSTANCE instance = GetModule() ? GetModule()->GetInstance() : GetModuleHandleW(nullptr);
    HWND parent = GetParent() ? GetParent()->Window::GetHandle() : nullptr;
    // The creation messages, WM_INITDIALOG among them, are handled inside this call, so
    // SetupWindow has already run when it returns.
    HWND made = run ? CreateDialogIndirectParamW(instance, static_cast<LPCDLGTEMPLATEW>(run), parent,
                                                 &Form::DialogProc, 0)
                    : nullptr;
    Dialog::EndAwaitCreation(this);
    // The dialog manager reads template coordinates as dialog units, but a built template holds
    // the pixel numbers of the attributes; the move puts the window where they meant. A loaded
    // template keeps the dialog manager's placing.
    if (!loaded && GetHandle())
        MoveWindow(GetHandle(), place.left, place.top, place.right, place.bottom, TRUE);
    std::free(run);
    std::free(source);
    // When the template could not be prepared, made is null and this call still decides the
    // outcome.
    return Dialog::EndModelessCreation(*this, made);
}

void* Form::PrepareTemplate(const void* dialogTemplate) {
    if (!dialogTemplate)
        return nullptr;
    void* stripped = DialogTemplateParser::StripItems(dialogTemplate);
    if (!stripped)
        return nullptr;
    void* run = withClass(stripped, GetClassName());
    // StripItems may hand back its argument, which belongs to the caller; only a separate block is
    // freed here.
    if (stripped != dialogTemplate)
        std::free(stripped);
    // The form starts waiting for its window only once there is a template to create it from.
    if (run)
        Dialog::AwaitCreation(this, GetClassName());
    return run;
}

// A classic template without items: the form's style, extended style,
// place and size (16 bits each), no menu, the default class, no title;
// with DS_SETFONT the parent's font, else the style loses DS_SETFONT.
void* Form::BuildTemplate() {
    WindowAttributes& attributes = Attributes();
    LOGFONTW font{};
    HFONT parentFont = (attributes.style & DS_SETFONT) && GetParent() ? GetParent()->GetFont() : nullptr;
    // Without a usable font the flag must go, because DS_SETFONT promises a point size and a face
    // name after the title.
    if (!parentFont || !GetObjectW(parentFont, sizeof font, &font))
        attributes.style &= ~DWORD(DS_SETFONT);
    TemplateBytes out;
    // The order of the fields is that of DLGTEMPLATE: style, extended style, item count, then
    // place and size.
    out.Raw(&attributes.style, sizeof(DWORD));
    out.Raw(&attributes.exStyle, sizeof(DWORD));
    out.Word(0);  // no items
    for (int value : {attributes.x, attributes.y, attributes.width, attributes.height})
        out.Word(WORD(value));
    out.Word(0);  // no menu
    out.Word(0);  // the default class
    out.Word(0);  // no title
    if (attributes.style & DS_SETFONT) {
        ScreenDc screen;
        int pixelsPerInch = screen.GetDeviceCaps(LOGPIXELSY);
        // Turns the pixel height into points, rounded to the nearest. The sign is dropped because
        // a negative lfHeight means character height: -13 at 96 pixels per inch gives 9.75 + 0.5,
        // stored as 10.
        double points = (std::abs(font.lfHeight) * 72.0) / (pixelsPerInch > 0 ? pixelsPerInch : 96) + 0.5;
        out.Word(WORD(int(points)));
        out.Text(font.lfFaceName);
    }
    return out.Block();
}

void Form::AdoptTemplateFrame(const DialogTemplateHeader& header) {
    Window* parent = GetParent();
    HWND hwnd = parent ? parent->Window::GetHandle() : nullptr;
    // The frame belongs to the parent's window, so there is nothing to change before that exists.
    if (!hwnd)
        return;
    DWORD style = DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
    DWORD wanted = header.style;
    constexpr DWORD kBoxes = WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (wanted & WS_SYSMENU)
        style |= WS_SYSMENU;
    else
        style = (style & ~DWORD(WS_SYSMENU)) | kBoxes;
    if (wanted & WS_THICKFRAME)
        style |= WS_THICKFRAME;
    else
        style &= ~DWORD(WS_THICKFRAME | WS_SYSMENU);
    // The two bits that together make WS_CAPTION are taken over exactly as the template has them.
    style = (style & ~DWORD(WS_DLGFRAME | WS_BORDER)) | (wanted & (WS_DLGFRAME | WS_BORDER));
    if (style & WS_CAPTION) {
        parent->SetText(header.caption.CStr());
        style = (style & ~kBoxes) | (wanted & kBoxes);
    } else {
        style &= ~kBoxes;
    }
    SetWindowLongPtrW(hwnd, GWL_STYLE, LONG_PTR(style));
}

INT_PTR CALLBACK Form::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG)
        return FALSE;
    // The lookup succeeds during creation because the form is bound to its window before
    // WM_INITDIALOG arrives.
    Form* form = DispatchCast::ToForm(windowFromHandle(hwnd));
    if (!form)
        return FALSE;
    // Called from inside the dialog manager: nothing may unwind through it.
    try {
        return form->InitDialog(lParam);
    } catch (...) {
        if (Application* application = form->GetApplication())
            application->ParkCurrentException();
    }
    return FALSE;
}

BOOL Form::InitDialog(LPARAM) {
    Dialog::HoldRadioArrows(this);
    SetupWindow();
    // Set only after SetupWindow, so a set-up that throws leaves the form without kCreated.
    SetFlags(kCreated);
    // TRUE lets the dialog manager give the focus to the first control that can take it.
    return TRUE;
}

void Form::FillWindowClass(WNDCLASSW& windowClass) const {
    windowClass = {};
    HINSTANCE instance = GetModule() ? GetModule()->GetInstance() : GetModuleHandleW(nullptr);
    // The system's dialog class is the pattern, so the form's class keeps its window procedure and
    // the extra window bytes the dialog manager relies on. Instance and name are set afterwards
    // because GetClassInfoW fills the whole structure.
    if (!GetClassInfoW(instance, WC_DIALOG, &windowClass))
        GetClassInfoW(nullptr, WC_DIALOG, &windowClass);
    windowClass.hInstance = instance;
    windowClass.lpszClassName = GetClassName();
}

// --- Messages ---------------------------------------------------------------------------------

LRESULT Form::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message == WM_NOTIFY || message == 0x7FFF) {
        Window* parent = GetParent();
        // The parent's answer is returned and this form's own handling is passed by. With nested
        // forms the message climbs one level at a time; under any other parent, or one without a
        // window, the form handles it itself.
        if (parent && parent->GetHandle() && (DispatchCast::ToForm(parent) || DispatchCast::ToDialog(parent)))
            return parent->SendMessage(message, wParam, lParam);
    }
    return Window::WindowProc(message, wParam, lParam);
}

bool Form::PreTranslateMessage(MSG* msg) { return Dialog::TranslateDialogKeys(*this, msg); }

HWND Form::GetDlgItem(int id) const { return Dialog::FindItem(*this, id); }

// With a zero lParam, a wParam of 0 means the next control and 1 the previous one. Posting moves
// the focus after the current message is finished, and the dialog procedure keeps the default
// button in step.
void Form::NextControl() { PostMessageW(GetHandle(), WM_NEXTDLGCTL, 0, 0); }

void Form::PreviousControl() { PostMessageW(GetHandle(), WM_NEXTDLGCTL, 1, 0); }

void Form::FocusControl(Window* control) {
    // TRUE in lParam says that wParam is the window handle of the control to focus.
    PostMessageW(GetHandle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control ? control->GetHandle() : nullptr), TRUE);
}

void Form::FocusItem(int id) { PostMessageW(GetHandle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(id)), TRUE); }

// The brush UxTheme makes keeps its own copy of its pattern.
void Form::DeleteThemedBrush() {
    if (themedBrush_)
        DeleteObject(themedBrush_);
    themedBrush_ = nullptr;
}

LRESULT Form::DefaultHandler() {
    const CurrentMessage& current = GetCurrentMessage();
    const UxTheme& theme = UxTheme::Instance();
    if (themedControls_ == 1 && (current.message == WM_CTLCOLORBTN || current.message == WM_CTLCOLORSTATIC) &&
        theme.IsThemeActive()) {
        // In the WM_CTLCOLOR messages wParam carries the device context and lParam the control's
        // window.
        auto dc = reinterpret_cast<HDC>(current.wParam);
        // The control paints with the returned brush after this handler has ended, so a brush
        // lives until the next request or the form's end.
        DeleteThemedBrush();
        themedBrush_ = theme.CreateBackgroundBrush(reinterpret_cast<HWND>(current.lParam), dc);
        // Keeps the text from being drawn on solid cells that would cover the themed pattern.
        SetBkMode(dc, TRANSPARENT);
        if (themedBrush_)
            return reinterpret_cast<LRESULT>(themedBrush_);
    }
    return Window::DefaultHandler();
}

LRESULT Form::OnCreate(WPARAM, LPARAM) { return DefaultHandler(); }

BOOL Form::OnEraseBackground(HDC dc) {
    if (systemBackground_)
        return BOOL(DefaultHandler());
    RECT client = GetClientRect(GetHandle());
    FillRect(dc, &client, backgroundBrush_->GetBrush());
    // A nonzero answer tells the system that the background is already erased.
    return TRUE;
}

void Form::OnSysColorChange() {
    if (systemBackground_) {
        // A colour set through SetColor survives the change, because systemBackground_ is then 0.
        backgroundColour_ = GetSysColor(COLOR_BTNFACE);
        ReplaceBrush(backgroundColour_);
    }
    DefaultHandler();
}

LRESULT Form::OnCtlColorDialog(WPARAM, LPARAM) { return DefaultHandler(); }

HBRUSH Form::OnCtlColor(HDC dc, HWND control, UINT kind) {
    if (control != GetHandle()) {
        if (Control* object = DispatchCast::ToControl(windowFromHandle(control, GetApplication()))) {
            CtlColorInfo info{dc, control, kind};
            auto record = reinterpret_cast<LPARAM>(&info);
            // Runs the control's own colour handler, such as Edit::OnCtlColor, while the form's
            // colour message is still current; that handler may come back to this form's
            // DefaultHandler for the system's answer. Without an object, a link or a brush the
            // form answers by itself.
            if (Link* link = object->FindLink(WM_CTLCOLOR, 0, record))
                if (LRESULT brush = object->InvokeLink(link, 0, record))
                    return reinterpret_cast<HBRUSH>(brush);
        }
    }
    return reinterpret_cast<HBRUSH>(DefaultHandler());
}

// --- Colours -------------------------------------------------------------------------------------

void Form::ReplaceBrush(COLORREF colour) {
    // The new brush is made first, so backgroundBrush_ still points to a live one if the
    // allocation throws.
    Brush* made = new Brush(colour);
    delete backgroundBrush_;
    backgroundBrush_ = made;
}

bool Form::SetColor(const char* key, COLORREF colour) {
    std::string name = UpperKey(key);
    if (name == "BACKGROUND") {
        systemBackground_ = 0;
        backgroundColour_ = colour;
        // This only marks the window for erasing; the brush is replaced before that message is
        // handled.
        if (GetHandle())
            InvalidateRect(GetHandle(), nullptr, TRUE);
        ReplaceBrush(colour);
        return true;
    }
    if (name == "DEFAULT") {
        UseSystemBackground();
        return true;
    }
    return false;
}

COLORREF Form::GetColor(const char* key) const {
    if (UpperKey(key) == "BACKGROUND")
        return backgroundColour_;
    return Control::GetColor(key);
}

void Form::UseSystemBackground() {
    systemBackground_ = 1;
    if (GetHandle())
        InvalidateRect(GetHandle(), nullptr, TRUE);
    // Erasing leaves this colour aside while the system background is on, but GetColor reports it,
    // so it is kept up to date.
    backgroundColour_ = GetSysColor(COLOR_BTNFACE);
    ReplaceBrush(backgroundColour_);
}

} // namespace tyx
