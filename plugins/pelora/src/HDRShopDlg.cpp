// The parameter form. Geometry is in pixels of the form's client area; the
// template controls are read, copied row by row and destroyed. Fonts and
// the header's measure use the form's own font through GDI; the texts of
// numbers never depend on the process locale (FormValues.h).

#include "HDRShopDlg.h"

#include "PeloraIds.h"

#include "helioscribe/pelora/FormValues.h"
#include "helioscribe/pelora/PlugInRun.h"
#include "helioscribe/system/NumberEntry.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/App.h"
#include "hssdk/FileDialog.h"
#include "hssdk/NamingServices.h"
#include "hssdk/ServiceBinding.h"

#include <algorithm>
#include <string>

namespace helioscribe::pelora {

namespace {

// Numbers the exchange files of the runs while the plug-in is loaded.
int32_t jobCounter = 1;

// A control's rectangle in the form's client coordinates.
hssdk::Rect clientRect(HWND form, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // A null source window means screen coordinates; the count of 2 converts both corners of the
    // rectangle in one call.
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right, r.bottom};
}

int32_t width(const hssdk::Rect& r) { return r.right - r.left; }
int32_t height(const hssdk::Rect& r) { return r.bottom - r.top; }

// A template: its place, and its style as the SDK reads it.
struct Template {
    hssdk::Rect rect;
    uint32_t style = 0;
};

// A template the form lacks leaves the default rectangle and style 0, so onCreate goes on without
// a check for each one.
Template readTemplate(hssdk::Form& form, HWND hwnd, int32_t id) {
    Template t;
    if (hssdk::Window* control = form.getControl(id)) {
        t.rect = clientRect(hwnd, static_cast<HWND>(control->getHwnd()));
        t.style = control->getStyle();
    }
    return t;
}

// Gives a control made at run time the form's font and shows it.
template <typename T>
T* finish(T* control, hssdk::Window& form) {
    // A control without a handle comes back untouched, neither created nor shown. That is why
    // onCreate tests getHandle again before it sets a check mark or fills a list.
    if (!control->getHandle()) return control;
    control->createWindow();
    if (hssdk::windowServices) hssdk::windowServices->setFont(control->getHandle(), hssdk::windowServices->getFont(form.getHandle()));
    control->show();
    return control;
}

// The lines the header needs for the text in the label's font.
int32_t headerLines(HWND label, HFONT font, const std::string& text, int32_t labelWidth, int32_t& lineHeight) {
    const std::wstring wide = system::utf8ToWide(text);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE whole{};
    GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &whole);
    lineHeight = whole.cy;
    std::vector<int> positions(wide.size());
    SIZE ignored{};
    // With no fit count asked for, GDI ignores the maximum width and fills in every position:
    // positions[i] is the width of the text up to and including unit i.
    if (!wide.empty()) GetTextExtentExPointW(dc, wide.c_str(), int(wide.size()), 0, nullptr, positions.data(), &ignored);
    // The old font goes back before the DC is released, so that the label's font is no longer
    // selected when it is deleted later.
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    // The count looks at blanks and tabs only: one byte per UTF-16 unit.
    std::string units(wide.size(), 'x');
    for (size_t i = 0; i < wide.size(); ++i)
        if (wide[i] == L' ' || wide[i] == L'\t') units[i] = char(wide[i]);
    return headerLineCount(units, std::vector<int32_t>(positions.begin(), positions.end()), labelWidth);
}

// The editor's wait cursor and main window through the application table.
void beginWaitCursor() {
    if (hssdk::appServices && hssdk::appServices->beginWaitCursor) hssdk::appServices->beginWaitCursor();
}
void endWaitCursor() {
    if (hssdk::appServices && hssdk::appServices->endWaitCursor) hssdk::appServices->endWaitCursor();
}
void updateMainWindow() {
    void* main = hssdk::appServices && hssdk::appServices->getMainWindow ? hssdk::appServices->getMainWindow() : nullptr;
    if (main && hssdk::windowServices) hssdk::windowServices->update(main);
}

} // namespace

// The options are copied, so edits in the form leave the description unchanged. plugIn itself is
// kept as a pointer that onCreate and onOk read again, so it must not be null and must outlive the
// form.
HDRShopDlg::HDRShopDlg(RunHost& host, void* document, const PlugInDescription* plugIn, hssdk::Window* parent)
    : hssdk::Form(parent, IDD_HDRSHOP_FORM), host_(host), document_(document), plugIn_(plugIn),
      arguments_(plugIn->arguments) {
    // The callback captures this, so the watch must end before the form does; forgetDocument sees
    // to that. When the document closes first, document_ turns null and the later calls on it are
    // skipped.
    if (document_) host_.watch(document_, this, [this] { document_ = nullptr; });
}

HDRShopDlg::~HDRShopDlg() {
    forgetDocument();
    // The header label draws with this font while it exists, so the font is kept until the form
    // itself is deleted.
    if (headerFont_) DeleteObject(headerFont_);
}

// May be called repeatedly: onDestroy and the destructor both do, and the second call finds
// document_ null and does nothing.
void HDRShopDlg::forgetDocument() {
    if (document_) host_.unwatch(document_, this);
    document_ = nullptr;
}

hssdk::EventTable& HDRShopDlg::getEventSupport() {
    static hssdk::EventTable events;
    return events;
}

// The links are static because they hold only member function pointers, which serve each form of
// this class alike.
void HDRShopDlg::registerEvents() {
    static hssdk::LinkVoid<HDRShopDlg> created(&HDRShopDlg::onCreate);
    static hssdk::LinkEraseBkgnd<HDRShopDlg> erase(&HDRShopDlg::onEraseBackground);
    static hssdk::LinkVoid<HDRShopDlg> destroyed(&HDRShopDlg::onDestroy);
    static hssdk::LinkNotify<HDRShopDlg> notify(&HDRShopDlg::onNotify);
    addLink(hssdk::kEventCreated, &created);
    addLink(hssdk::kEventEraseBackground, &erase);
    addLink(hssdk::kEventDestroy, &destroyed);
    addLink(hssdk::kEventNotify, &notify);
}

// Builds the form from top to bottom, as each part is placed from the one above: the header's
// height fixes the first row, and the number of rows fixes the buttons and the form's height.
// created turns 1 only at the end, and the plug-in object shows the frame only then.
void HDRShopDlg::onCreate() {
    auto form = static_cast<HWND>(getHwnd());
    // 1. The header's bold copy of the form's font.
    auto formFont = reinterpret_cast<HFONT>(SendMessageW(form, WM_GETFONT, 0, 0));
    LOGFONTW description{};
    if (formFont && GetObjectW(formFont, sizeof description, &description)) {
        description.lfWeight = FW_BOLD;
        headerFont_ = CreateFontIndirectW(&description);
    }
    // 2. The templates.
    const Template edit = readTemplate(*this, form, IDC_EDIT_TEMPLATE);
    const Template combo = readTemplate(*this, form, IDC_COMBO_TEMPLATE);
    const Template check = readTemplate(*this, form, IDC_CHECK_TEMPLATE);
    const Template browse = readTemplate(*this, form, IDC_BROWSE_TEMPLATE);
    const Template file = readTemplate(*this, form, IDC_FILE_TEMPLATE);
    // 3. The header: as many lines as the description needs, at most 200
    // pixels.
    auto* header = controlOf(IDC_HEADER);
    hssdk::Rect headerRect;
    if (header) {
        auto label = static_cast<HWND>(header->getHwnd());
        headerRect = clientRect(form, label);
        if (headerFont_) SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(headerFont_), FALSE);
        int32_t lineHeight = 0;
        const int32_t lines = headerLines(label, headerFont_ ? headerFont_ : formFont, plugIn_->description,
                                          width(headerRect), lineHeight);
        // Three lines of 16 pixels give 48 + 4 = 52 pixels; twenty lines would need 320 and are
        // held to 200 + 4 = 204.
        headerRect.bottom = headerRect.top + std::min(lines * lineHeight, 200) + 4;
        header->setColor("background", headerColour);
        header->setText(plugIn_->description.c_str());
        header->move(headerRect.left, headerRect.top, width(headerRect), height(headerRect));
    }
    // 4. Rows below the header; the templates go.
    const int32_t top0 = headerRect.bottom + 14;
    // The list template sets the distance for all kinds of row: with a height of 21 the pitch is
    // 25, and row 3 starts 75 pixels below row 0.
    const int32_t pitch = height(combo.rect) + 4;
    for (int32_t id : {IDC_EDIT_TEMPLATE, IDC_COMBO_TEMPLATE, IDC_BROWSE_TEMPLATE, IDC_CHECK_TEMPLATE, IDC_FILE_TEMPLATE})
        if (hssdk::Window* control = getControl(id)) control->close();
    const std::string browseText = hssdk::App::loadString(IDS_BROWSE);
    // 5. One row per option.
    for (size_t i = 0; i < arguments_.size(); ++i) {
        const PlugInArgument& argument = arguments_[i];
        // The row's index is coded in the id: the value control of row i is 2000 + i, and
        // markNumber, onOk and onBrowse find it again by that sum.
        const int32_t id = 2000 + int32_t(i);
        const int32_t top = top0 + int32_t(i) * pitch;
        auto at = [&](const Template& t) { return t.rect.left; };
        switch (argument.type) {
        case Flag: {
            // Checked for a default of "true", so that clearing it can turn
            // the flag off.
            auto* box = finish(new hssdk::Button(this, id, argument.description.c_str(), at(check), top,
                                                 width(check.rect), height(check.rect), check.style),
                               *this);
            if (box->getHandle()) box->setChecked(argument.value == "true");
            break;
        }
        case Integer:
        case Float: {
            const char decimalPoint = helioscribe::system::localeDecimalSeparator();
            // The start text uses the locale's decimal separator, as the user would type it;
            // floatValue writes the '.' form back in onOk.
            auto* number = new hssdk::NumFormatEdit(this, id, initialNumberText(argument, decimalPoint).c_str(),
                                                    at(edit), top, width(edit.rect), height(edit.rect), edit.style);
            number->mode =
                argument.type == Integer ? hssdk::NumFormatEdit::wholeNumber : hssdk::NumFormatEdit::decimalNumber;
            finish(number, *this);
            break;
        }
        case String:
            finish(new hssdk::Edit(this, id, argument.value.c_str(), at(edit), top, width(edit.rect), height(edit.rect),
                                   edit.style),
                   *this);
            break;
        case InputFileName:
        case OutputFileName:
            finish(new hssdk::Edit(this, id, initialFileText(argument).c_str(), at(file), top, width(file.rect),
                                   height(file.rect), file.style),
                   *this);
            // The Browse button's id tells the direction as well as the row: row 3 gets 4003 for
            // an input file and 3003 for an output file, and onBrowse turns both back into 2003.
            finish(new hssdk::Button(this, (argument.type == InputFileName ? 4000 : 3000) + int32_t(i),
                                     browseText.c_str(), at(browse), top, width(browse.rect), height(browse.rect),
                                     browse.style),
                   *this);
            break;
        case Choice: {
            // The height of a drop-down list includes its opened part, so 90 pixels are added to
            // the template's height to leave room for the choices.
            auto* list = finish(new hssdk::ComboBox(this, id, at(combo), top, width(combo.rect),
                                                    height(combo.rect) + 90, combo.style),
                                *this);
            if (list->getHandle()) {
                for (const std::string& choice : argument.choices) list->addString(choice.c_str());
                // The first choice is selected so that onOk has an item to read when the user
                // leaves the list alone.
                list->setSelection(0);
            }
            break;
        }
        default:
            break;
        }
        // A check box carries its description itself; the other kinds get a label to the right of
        // the edit column. Nothing looks the label up, so it needs no id of its own.
        if (argument.type != Flag)
            finish(new hssdk::Label(this, -1, argument.description.c_str(), edit.rect.right + 5, top,
                                    width(edit.rect) + 200, height(edit.rect), hssdk::kStyleVisible),
                   *this);
    }
    // 6. OK and Cancel below the rows; the form and its frame fit them.
    const int32_t buttonsTop = top0 + int32_t(arguments_.size()) * pitch + height(combo.rect);
    int32_t grown = 0;
    for (int32_t id : {IDOK, IDCANCEL})
        if (hssdk::Window* button = getControl(id)) {
            const hssdk::Rect r = clientRect(form, static_cast<HWND>(button->getHwnd()));
            // How far OK moves is how much the form's height changes: from 150 to 201 adds 51
            // pixels, and a move upwards makes the form shorter.
            if (id == IDOK) grown = buttonsTop - r.top;
            button->move(r.left, buttonsTop, width(r), height(r));
            // After the rows made here, as Tab goes down the form.
            SetWindowPos(static_cast<HWND>(button->getHwnd()), HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    const hssdk::Rect client = getClientRect();
    const int32_t clientWidth = width(client), clientHeight = height(client) + grown;
    move(0, 0, clientWidth, clientHeight);
    if (hssdk::Window* frame = getParent()) {
        // The sizes so far are of the client area; the frame needs its borders and caption added,
        // or it would cut off the bottom of the form.
        const hssdk::Rect outer = frame->adjustWindowRect({0, 0, clientWidth, clientHeight});
        frame->move(0, 0, width(outer), height(outer), true);
        created = 1;
        frame->centerOnScreen();
    } else {
        created = 1;
    }
}

// The lookup goes through a factory for the plain Control type, which has the setColor that the
// header needs. Null when the id is missing or its object is of another type.
hssdk::Control* HDRShopDlg::controlOf(int32_t id) {
    hssdk::WindowFactoryT<hssdk::Control> factory;
    return dynamic_cast<hssdk::Control*>(getControl(id, &factory));
}

// Paints the whole client area, the header's colour on top and the button face below, and returns
// true so that no default erase follows. The positions are taken from the controls at each call,
// so they follow the moves made in onCreate.
bool HDRShopDlg::onEraseBackground(hssdk::Dc& dc) {
    auto hdc = static_cast<HDC>(dc.getHdc());
    auto form = static_cast<HWND>(getHwnd());
    if (!hdc) return false;
    RECT r{};
    GetClientRect(form, &r);
    int32_t y0 = 5, okTop = r.bottom;
    if (HWND header = GetDlgItem(form, IDC_HEADER)) y0 = clientRect(form, header).bottom + 5;
    if (HWND ok = GetDlgItem(form, IDOK)) okTop = clientRect(form, ok).top;
    HBRUSH band = CreateSolidBrush(headerColour);
    RECT top{0, 0, r.right, y0};
    FillRect(hdc, &top, band);
    // Only the band's brush was created here. The GetSysColorBrush ones belong to the system and
    // are not deleted.
    DeleteObject(band);
    RECT rest{0, y0, r.right, r.bottom};
    FillRect(hdc, &rest, GetSysColorBrush(COLOR_BTNFACE));
    // A dark line with a light one directly below it looks like an engraved groove. One pair lies
    // under the header, the other above the buttons: with OK at 201, rows 187 and 188.
    const struct {
        int y;
        int colour;
    } lines[] = {{y0, COLOR_BTNSHADOW}, {okTop - 14, COLOR_BTNSHADOW}, {y0 + 1, COLOR_BTNHIGHLIGHT},
                 {okTop - 13, COLOR_BTNHIGHLIGHT}};
    for (const auto& line : lines) {
        RECT stripe{0, line.y, r.right, line.y + 1};
        FillRect(hdc, &stripe, GetSysColorBrush(line.colour));
    }
    return true;
}

// Repaints the main window at once, so that the area the frame covered is redrawn before the
// caller goes on to start a run or close.
void HDRShopDlg::hideFrame() {
    if (hssdk::Window* frame = getParent()) frame->hide();
    updateMainWindow();
}

void HDRShopDlg::onDestroy() {
    beginWaitCursor();
    if (hssdk::Window* frame = getParent()) frame->hide();
    // Without OK the preview this form began ends here; after OK the run
    // ends it.
    if (result == 0 && ownsPreview_ && document_) host_.endPreview(document_);
    ownsPreview_ = false;
    forgetDocument();
    endWaitCursor();
}

int HDRShopDlg::onNotify(intptr_t param) {
    const auto id = int32_t(reinterpret_cast<const hssdk::NotifyEventRecord*>(param)->id);
    // Ids are told apart by range: 1 and 2 are the buttons, 3000 to 4500 the Browse buttons that
    // exist, and from 2000 the rows' value controls. The ranges stay apart while there are fewer
    // than 1000 rows.
    if (id == IDOK) onOk();
    else if (id == IDCANCEL) onCancel();
    else if (id >= 3000 && id <= 4500 && getControlHandle(id)) onBrowse(id);
    else if (id >= 2000 && size_t(id - 2000) < arguments_.size()) markNumber(size_t(id - 2000));
    return 0;
}

// A number box shows white on red while its text is no number of its kind,
// as it is typed.
void HDRShopDlg::markNumber(size_t index) {
    if (arguments_[index].type != Integer && arguments_[index].type != Float) return;
    if (auto* number = dynamic_cast<hssdk::NumFormatEdit*>(getControl(2000 + int32_t(index))))
        number->showValid(number->readNumber().has_value());
}

// Works in two passes: the first checks the numbers and changes no option, the second reads the
// controls. A refusal in the first pass therefore leaves arguments_, the preview and the frame as
// they were.
void HDRShopDlg::onOk() {
    // A number box whose text is no number is marked and keeps the dialog
    // open, with the keys in it.
    for (size_t i = 0; i < arguments_.size(); ++i) {
        if (arguments_[i].type != Integer && arguments_[i].type != Float) continue;
        auto* number = dynamic_cast<hssdk::NumFormatEdit*>(getControl(2000 + int32_t(i)));
        if (!number) continue;
        if (number->readNumber()) {
            number->showValid(true);
            continue;
        }
        // Stops at the first bad number; boxes further down are not checked until the next OK.
        number->refuse();
        return;
    }
    hideFrame();
    // Set before close, because onDestroy reads it to decide whether the preview is still the
    // form's to end.
    result = 1;
    for (size_t i = 0; i < arguments_.size(); ++i) {
        PlugInArgument& argument = arguments_[i];
        hssdk::Window* control = getControl(2000 + int32_t(i));
        if (!control) continue;
        switch (argument.type) {
        case Integer:
        case Float:
            if (auto* number = dynamic_cast<hssdk::NumFormatEdit*>(control))
                argument.value = argument.type == Integer ? integerValue(number->getValue()) : floatValue(number->getValue());
            break;
        case Flag:
            if (auto* box = dynamic_cast<hssdk::Button*>(control)) argument.value = box->isChecked() == 1 ? "true" : "false";
            break;
        case Choice:
            if (auto* list = dynamic_cast<hssdk::ComboBox*>(control)) argument.value = list->getItemText(list->getSelection());
            break;
        // No control is made for this kind, so the option keeps the value from the description.
        case Selection:
            break;
        default: {
            const char* text = control->getText();
            argument.value = text ? text : "";
            break;
        }
        }
    }
    // The run ends the preview once the input is saved.
    ownsPreview_ = false;
    // The run gets a number from the shared counter, which is then set one past what number holds
    // after start, so the next OK does not reuse it.
    int32_t number = jobCounter;
    PlugInRun::start(host_, document_, *plugIn_, arguments_, number);
    jobCounter = number + 1;
    close();
}

// result stays 0 here, which makes onDestroy end a preview the form owns.
void HDRShopDlg::onCancel() {
    hideFrame();
    close();
}

void HDRShopDlg::onBrowse(int32_t id) {
    // Undoes the numbering from onCreate: 3003 - 1000 and 4003 - 2000 both give 2003, the edit of
    // row 3.
    const int32_t editId = id < 4000 ? id - 1000 : id - 2000;
    const bool input = id >= 4000;
    auto* dialogs = static_cast<const hssdk::FileDialogServices*>(
        hssdk::namingServices ? hssdk::namingServices->lookup("hssdk::FileDialog") : nullptr);
    if (!dialogs) return;
    // An input file has to exist already; for an output file only its folder has to.
    const uint32_t flags = input ? hssdk::fileDialogPathMustExist | hssdk::fileDialogFileMustExist
                                 : hssdk::fileDialogPathMustExist;
    hssdk::FileDialogResult* chosen = input ? dialogs->open(getHandle(), nullptr, nullptr, 0, flags, nullptr, nullptr)
                                            : dialogs->save(getHandle(), nullptr, nullptr, nullptr, 0, flags, nullptr, nullptr);
    const hssdk::SharedRef<hssdk::FileDialogResult> picked = hssdk::FileDialog::adoptResult(chosen);
    // No result or an empty one means that nothing was picked, and the edit keeps its text.
    if (!picked || picked->count == 0) return;
    const std::string path = hssdk::FileDialog::getPath(picked, 0);
    if (auto* edit = dynamic_cast<hssdk::Edit*>(getControl(editId))) {
        edit->setText(path.c_str());
        update();
    }
}

} // namespace helioscribe::pelora
