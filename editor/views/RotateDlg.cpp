/*
 * Connects a modal dialog's controls to the caller's RotateParameters and paints the left panel
 * behind them. The constructor loads the pictures and parses the filter texts, OnInitDialog fills
 * the controls from the parameters and stores the control pointers the handlers use, and OnNotify
 * routes the later control events. OnOK copies the angle, keep-size flag, filter and overflow
 * method back, while a chosen colour is stored the moment it is picked. The filter's title is not
 * shown by its label: OnEraseBkgnd draws it at the label's place, so a new selection has to
 * invalidate that strip.
 */
#include "views/RotateDlg.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "services/FileDialogServices.h"

#include "hssdk/FileDialog.h"
#include "hssdk/ServiceBinding.h"
#include "hssdk/gui/Controls.h"

#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <cmath>
#include <optional>

namespace {

constexpr COLORREF kInformationBackground = 0x313131;
// Width of the painted left panel.
constexpr int kPanelWidth = 155;

// The list shows the filters in this order, and the first one in it gets the dashes around its
// name.
constexpr unsigned kRotateFilters[] = {
    IDS_FILTER_NONE,          IDS_FILTER_BELL,        IDS_FILTER_TRIANGLE, IDS_FILTER_HERMITE,
    IDS_FILTER_CUBIC_BSPLINE, IDS_FILTER_CATMULL_ROM, IDS_FILTER_MITCHELL, IDS_FILTER_LANCZOS,
};
// The index here is both the position in the overflow list and the overflowMethod value, so the
// entries cannot be reordered on their own. The description strings from IDS_AUTOCROP_TEXT on must
// follow the same order.
constexpr unsigned kOverflowTexts[] = {IDS_AUTOCROP, IDS_BACKGROUND_COLOR, IDS_BACKGROUND_PIXEL};

// A chooser bound under this name takes precedence over the editor's own. The lookup is repeated
// at each call, so a binding made later is picked up.
const hssdk::ChooseColorDialogServices& colourChooser() {
    const auto* bound = static_cast<const hssdk::ChooseColorDialogServices*>(
        hssdk::lookupServices("hssdk::ChooseColorDialog"));
    return bound ? *bound : editorChooseColorDialogServices;
}

// The caller owns the returned font. Without a font to copy the result is null, and setFont and
// the painting then leave the current font in place.
HFONT boldCopy(HFONT font) {
    LOGFONTW description{};
    if (!font || !GetObjectW(font, sizeof description, &description)) return nullptr;
    description.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&description);
}

// WM_SETFONT does not pass ownership, so the font must stay alive as long as the control uses it.
void setFont(hssdk::Window* window, HFONT font) {
    if (window && font) SendMessageW(static_cast<HWND>(window->getHwnd()), WM_SETFONT, WPARAM(font), TRUE);
}

// The cast yields null both for a missing window and for one that is no Control, so either is
// skipped.
void setColour(hssdk::Window* window, const char* key, uint32_t colour) {
    if (auto* control = dynamic_cast<hssdk::Control*>(window)) control->setColor(key, colour);
}

} // namespace

RotateDlg::RotateDlg(hssdk::Window* parent, RotateParameters* parameters)
    : hssdk::Dialog(parent, IDD_ROTATE),
      headerBitmap_(OnDialogPanel(tyx::Dib(MAKEINTRESOURCEW(IDB_PANEL_HEADER)))),
      pictureBitmap_(OnDialogPanel(tyx::Dib(MAKEINTRESOURCEW(IDB_PANEL_PICTURE)))),
      warningBitmap_(OnDialogPanel(tyx::Dib(MAKEINTRESOURCEW(IDB_PANEL_WARNING)))),
      parameters_(parameters) {
    // Loading the list here makes GetFilters usable before the window exists.
    for (unsigned text : kRotateFilters) AddFilterDescription(text);
}

RotateDlg::~RotateDlg() {
    if (boldFont_) DeleteObject(boldFont_);
}

// Brings the angle into one turn, at float precision: 725 loses trunc(725 / 360) * 360 = 720 and
// gives 5, -90 gives 270, and -725 gives 2 * 360 + (360 - 725) = 355. Exactly 360 and positive
// values under 0.00001 become 0, so they count as no rotation.
double RotateDlg::NormaliseAngle(double typed) {
    const double b = double(float(typed));
    if (b > 360.0) return b - std::trunc(b * (1.0 / 360.0)) * 360.0;
    if (b >= 359.99999) return 0.0;
    if (b <= -360.0) return std::trunc(b * (-1.0 / 360.0)) * 360.0 + (360.0 + b);
    if (b < 0.0) return 360.0 + b;
    return b >= 0.00001 ? b : 0.0;
}

// A text that does not parse leaves no gap, so positions in filters_ need not match those in
// kRotateFilters.
bool RotateDlg::AddFilterDescription(unsigned stringId) {
    FilterDescription record;
    if (!ParseFilterDescription(programText(stringId), record)) return false;
    filters_.push_back(std::move(record));
    return true;
}

hssdk::EventTable& RotateDlg::getEventSupport() {
    static hssdk::EventTable events;
    return events;
}

void RotateDlg::registerEvents() {
    // The links are static because addLink receives their addresses and the event table is itself
    // a static shared by all instances.
    static hssdk::LinkVoid<RotateDlg> created(&RotateDlg::OnInitDialog);
    static hssdk::LinkNotify<RotateDlg> notify(&RotateDlg::OnNotify);
    static hssdk::LinkEraseBkgnd<RotateDlg> erase(&RotateDlg::OnEraseBkgnd);
    addLink(hssdk::kEventCreated, &created);
    addLink(hssdk::kEventNotify, &notify);
    addLink(hssdk::kEventEraseBackground, &erase);
}

// Returns an index that is valid for filters_, or -1, so callers only have to test the sign before
// indexing.
int RotateDlg::SelectedFilter() const {
    const int selection = filterCombo_ ? filterCombo_->getSelection() : -1;
    return selection >= 0 && size_t(selection) < filters_.size() ? selection : -1;
}

void RotateDlg::OnInitDialog() {
    HWND own = static_cast<HWND>(getHwnd());
    boldFont_ = boldCopy(reinterpret_cast<HFONT>(SendMessageW(own, WM_GETFONT, 0, 0)));
    centerOnScreen();

    // A stored method outside the list falls back to automatic cropping.
    if (parameters_->overflowMethod < 0 || parameters_->overflowMethod > 2) parameters_->overflowMethod = 0;
    overflowCombo_ = static_cast<hssdk::ComboBox*>(getControl(IDC_ROTATE_OVERFLOW));
    for (unsigned text : kOverflowTexts) overflowCombo_->addString(programText(text).c_str());
    overflowCombo_->setSelection(parameters_->overflowMethod);

    filterCombo_ = static_cast<hssdk::ComboBox*>(getControl(IDC_ROTATE_FILTER));
    for (size_t i = 0; i < filters_.size(); ++i) {
        // The dashes and lower case exist only in the displayed text. filters_ keeps the plain
        // name, which is what MatchingFilter compares and OnOK stores.
        const std::string shown = i == 0 ? "-- " + LowerText(filters_[i].name) + " --" : filters_[i].name;
        filterCombo_->addString(shown.c_str());
    }
    const int selected = MatchingFilter(filters_, parameters_->filter);
    filterCombo_->setSelection(selected);

    hssdk::Window* information = getControl(IDC_ROTATE_INFORMATION);
    setFont(information, boldFont_);
    setColour(information, "text", kDialogPanelColour);
    setColour(information, "background", kInformationBackground);
    hssdk::Window* overflowTitle = getControl(IDC_ROTATE_OVERFLOW_TITLE);
    setFont(overflowTitle, boldFont_);
    setColour(overflowTitle, "background", kDialogPanelColour);
    setColour(getControl(IDC_ROTATE_OVERFLOW_DESCRIPTION), "background", kDialogPanelColour);
    setColour(getControl(IDC_ROTATE_SWATCH), "staticRect", parameters_->backgroundColour);

    // Called directly so that the swatch, button and texts agree with the initial selection. It
    // reads overflowCombo_, which therefore has to be set before this point.
    OnOverflowChanged();

    titleLabel_ = static_cast<hssdk::Label*>(getControl(IDC_ROTATE_TITLE));
    descriptionLabel_ = static_cast<hssdk::Label*>(getControl(IDC_ROTATE_DESCRIPTION));
    setFont(titleLabel_, boldFont_);
    setColour(titleLabel_, "background", kDialogPanelColour);
    if (selected >= 0) titleLabel_->setText(filters_[size_t(selected)].title.c_str());
    // The label stays hidden because OnEraseBkgnd paints the title itself, with the warning sign
    // beside it. The label still supplies the position, as a hidden window keeps its rectangle.
    titleLabel_->hide();
    if (selected >= 0) descriptionLabel_->setText(filters_[size_t(selected)].description.c_str());
    setColour(descriptionLabel_, "background", kDialogPanelColour);

    static hssdk::WindowFactoryT<hssdk::NumFormatEdit> numbers;
    auto* angle = static_cast<hssdk::NumFormatEdit*>(getControl(IDC_ROTATE_ANGLE, &numbers));
    angle->mode = hssdk::NumFormatEdit::decimalNumber;
    angle->setValue(parameters_->angle, "%g");

    RECT title{};
    GetWindowRect(static_cast<HWND>(titleLabel_->getHwnd()), &title);
    // Converts both corners from screen to client coordinates, which the painting and invalidation
    // expect.
    MapWindowPoints(nullptr, own, reinterpret_cast<POINT*>(&title), 2);
    titleRect_ = title;

    static_cast<hssdk::Button*>(getControl(IDC_ROTATE_KEEP_SIZE))->setChecked(parameters_->keepSize != 0);
}

int RotateDlg::OnNotify(intptr_t param) {
    const auto* record = reinterpret_cast<const hssdk::NotifyEventRecord*>(param);
    if (!record) return 0;
    auto* angle = static_cast<hssdk::NumFormatEdit*>(getControl(IDC_ROTATE_ANGLE));
    switch (record->id) {
        case IDOK:
            // An angle that is not one number keeps the dialog open, with
            // the keys in its box and the text selected.
            if (angle && !angle->readNumber()) {
                angle->refuse();
                return 1;
            }
            // The angle has been checked by now, and OnOK reads it from the box again.
            OnOK();
            break;
        case IDC_ROTATE_ANGLE:
            // The angle's key notification: a text that is not one number
            // is shown white on red.
            if (angle && record->code == 0) angle->showValid(angle->readNumber().has_value());
            break;
        case IDC_ROTATE_CHOOSE_COLOR: OnChooseColor(); break;
        case IDC_ROTATE_FILTER: OnFilterChanged(); break;
        case IDC_ROTATE_OVERFLOW: OnOverflowChanged(); break;
        default: break;
    }
    return 0;
}

// Runs on a selection change and once during initialisation. Only method 1 uses a chosen colour,
// so the swatch and button are available for it alone; with no selection the old texts stay.
void RotateDlg::OnOverflowChanged() {
    if (!overflowCombo_) return;
    const int i = overflowCombo_->getSelection();
    hssdk::Window* swatch = getControl(IDC_ROTATE_SWATCH);
    hssdk::Window* choose = getControl(IDC_ROTATE_CHOOSE_COLOR);
    if (i == 1) {
        swatch->show();
        choose->enable();
    } else {
        swatch->hide();
        choose->disable();
    }
    if (i < 0 || i > 2) return;
    getControl(IDC_ROTATE_OVERFLOW_TITLE)->setText(programText(kOverflowTexts[i]).c_str());
    // Relies on three consecutive string ids: for i = 2 the text is IDS_AUTOCROP_TEXT + 2.
    getControl(IDC_ROTATE_OVERFLOW_DESCRIPTION)->setText(programText(IDS_AUTOCROP_TEXT + unsigned(i)).c_str());
}

// Any result other than 1 leaves the colour untouched. An accepted colour goes into the parameters
// at once, not at OK, so closing the dialog another way does not undo it.
void RotateDlg::OnChooseColor() {
    uint32_t colour = parameters_->backgroundColour;
    const uint32_t initial = parameters_->backgroundColour;
    if (colourChooser().choose(getHandle(), &colour, &initial) != 1) return;
    parameters_->backgroundColour = colour;
    setColour(getControl(IDC_ROTATE_SWATCH), "staticRect", colour);
}

void RotateDlg::OnFilterChanged() {
    const int selected = SelectedFilter();
    if (selected < 0) return;
    titleLabel_->setText(filters_[size_t(selected)].title.c_str());
    descriptionLabel_->setText(filters_[size_t(selected)].description.c_str());
    // The title and sign are part of the background, so changing the label's text alone would
    // leave the old ones on screen. The strip starts 4 pixels above the title because the sign
    // begins 3 above it.
    invalidate(0, titleRect_.top - 4, kPanelWidth, 21);
}

// Does no validation of its own; OnNotify has already refused an unreadable angle. A missing angle
// control or an empty filter selection keeps the parameter's former value, whereas an invalid
// overflow selection becomes 0.
void RotateDlg::OnOK() {
    auto* angle = static_cast<hssdk::NumFormatEdit*>(getControl(IDC_ROTATE_ANGLE));
    const std::optional<double> typed = angle ? angle->readNumber() : std::nullopt;
    parameters_->angle = NormaliseAngle(typed.value_or(parameters_->angle));
    parameters_->keepSize = static_cast<hssdk::Button*>(getControl(IDC_ROTATE_KEEP_SIZE))->isChecked() ? 1 : 0;
    const int selected = SelectedFilter();
    if (selected >= 0) parameters_->filter = LowerText(filters_[size_t(selected)].name);
    const int method = overflowCombo_ ? overflowCombo_->getSelection() : 0;
    parameters_->overflowMethod = method >= 0 && method <= 2 ? method : 0;
}

// Gives an empty rectangle when no filter is selected, which OnEraseBkgnd tests before drawing.
RECT RotateDlg::GetWarningIconRect() const {
    const int selected = SelectedFilter();
    if (selected < 0) return RECT{};
    return WarningIconRect(filters_[size_t(selected)].title, boldFont_, titleRect_, warningBitmap_);
}

// Paints the whole client area, so it reports the erase as handled. The panel brush is created for
// each call and must be deleted at the end; the face brush belongs to the system and is not.
bool RotateDlg::OnEraseBkgnd(hssdk::Dc& dc) {
    HDC hdc = static_cast<HDC>(dc.getHdc());
    if (!hdc) return true;
    HWND own = static_cast<HWND>(getHwnd());
    RECT r{};
    GetClientRect(own, &r);
    HBRUSH panel = CreateSolidBrush(kDialogPanelColour);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    HGDIOBJ previousFont = boldFont_ ? SelectObject(hdc, boldFont_) : nullptr;
    RECT left{r.left, r.top, kPanelWidth, r.bottom};
    RECT right{kPanelWidth, r.top, r.right, r.bottom};
    FillRect(hdc, &left, panel);
    FillRect(hdc, &right, face);
    // The header is centred in the panel: a picture 101 pixels wide starts at (155 - 101) / 2 =
    // 27.
    if (!headerBitmap_.IsEmpty())
        DrawDialogPicture(dibDrawer_, hdc, headerBitmap_, (kPanelWidth - r.left - headerBitmap_.GetWidth()) / 2, 10);
    DrawDialogPicture(dibDrawer_, hdc, pictureBitmap_, 0, 80);
    const int selected = SelectedFilter();
    if (selected >= 0) {
        const FilterDescription& filter = filters_[size_t(selected)];
        const std::wstring title = helioscribe::system::utf8ToWide(filter.title);
        // Transparent mode keeps the text from filling its cells with the DC's background colour;
        // the former mode is put back afterwards.
        const int mode = SetBkMode(hdc, TRANSPARENT);
        TextOutW(hdc, titleRect_.left, titleRect_.top, title.c_str(), int(title.size()));
        SetBkMode(hdc, mode);
        if (filter.warning) {
            const RECT icon = GetWarningIconRect();
            if (!IsRectEmpty(&icon)) DrawDialogPicture(dibDrawer_, hdc, warningBitmap_, icon.left, icon.top);
        }
    }
    // The DC must not keep boldFont_ selected, since a font that is selected into a DC cannot be
    // deleted properly.
    if (previousFont) SelectObject(hdc, previousFont);
    DeleteObject(panel);
    return true;
}
