/*
 * Lets the user pick a new picture size, in pixels, percent, centimetres or inches, and a
 * resampling filter with its blur. OnInitDialog fills the controls from the caller's parameters;
 * the change handlers then keep width, height and resolution in step. The text in the size boxes
 * is in the unit held by lastUnit_, so ChangeUnit converts the boxes before it moves that field
 * on. Sizes reach the parameters in OnOK alone, after conversion to whole pixels and a range
 * check, while slider moves write the filter parameter at once. The title and its warning icon are
 * painted with the background, not by a control.
 */
#include "views/ResizeDlg.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

#include "helioscribe/system/NumberEntry.h"
#include "helioscribe/system/Utf.h"

#include "tyx/Control.h"
#include "tyx/ControlRegistry.h"
#include "tyx/Edit.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "tyx/NumFormatEdit.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr COLORREF kInformationBackground = 0x313131;
// The value is 1 / 2.54, the inches in one centimetre. Multiplied by pixels per inch it gives
// pixels per centimetre: 300 becomes about 118.11.
constexpr double kCentimetresPerInch = 0.39370078740157477;

// The resize list: text, initial blur.
struct FilterEntry {
    unsigned text;
    // Where the blur slider starts for this filter, within the slider's range of 0.2 to 1.0.
    double blur;
};
// The order here is the order of filters_ and of the strings added to the combo, whose index is
// used directly as an index into filters_. Sorting or filtering one of them alone would pair a
// name with another filter's blur and description.
constexpr FilterEntry kResampleFilters[] = {
    {IDS_FILTER_BELL, 0.6},          {IDS_FILTER_TRIANGLE, 0.7}, {IDS_FILTER_HERMITE, 0.7},
    {IDS_FILTER_CUBIC_BSPLINE, 0.7}, {IDS_FILTER_CATMULL_ROM, 0.66}, {IDS_FILTER_MITCHELL, 0.64},
    {IDS_FILTER_LANCZOS, 0.8},
};

std::wstring wide(const std::string& text) { return helioscribe::system::utf8ToWide(text); }

void setWindowText(HWND window, const std::string& text) { SetWindowTextW(window, wide(text).c_str()); }

std::string comboText(HWND combo, int index) {
    const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    // CB_ERR is -1: without this test the buffer size below would come out as 0 and the resize
    // would ask for a huge string.
    if (length == CB_ERR) return {};
    // The length excludes the terminating null that CB_GETLBTEXT writes as well, hence one
    // character more here and the cut back to the length afterwards.
    std::wstring text(size_t(length) + 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(length));
    return helioscribe::system::wideToUtf8(text);
}

RECT windowRectIn(HWND window, HWND client) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The numeric edit the registry made for a dialog item, with the "EDIT"
// creator swapped for the time of the lookup.
class NumberEditCreators {
public:
    // The swap holds for the whole registry, not for one dialog, so an object of this class should
    // live just as long as the lookups that need it. Plain edits looked up meanwhile would become
    // number edits too.
    NumberEditCreators() : registry_(tyx::getControlRegistry()) {
        if (!registry_) return;
        registry_->UnregisterCreator(L"EDIT");
        registry_->RegisterCreator(L"EDIT", new tyx::AliasCreatorT<tyx::NumFormatEdit>, true);
    }
    // Puts back a new creator for tyx::Edit, not the object that was registered before the swap.
    ~NumberEditCreators() {
        if (!registry_) return;
        registry_->UnregisterCreator(L"EDIT");
        registry_->RegisterCreator(L"EDIT", new tyx::AliasCreatorT<tyx::Edit>, true);
    }
    // A copy would run the destructor twice and end the swap while the other object still counts
    // on it.
    NumberEditCreators(const NumberEditCreators&) = delete;
    NumberEditCreators& operator=(const NumberEditCreators&) = delete;

private:
    tyx::ControlRegistry* registry_;
};

void setColour(tyx::Window* window, const char* key, COLORREF colour) {
    if (auto* control = tyx::DispatchCast::To<tyx::Control>(window)) control->SetColor(key, colour);
}

// A size in whole pixels for a box: truncated, and held to the int range,
// past which it stays past the valid sizes (never wraps to a negative one).
int wholePixels(double value) {
    const double truncated = std::trunc(value);
    // NaN fails both comparisons below and would reach the cast, where converting it to int is
    // undefined.
    if (std::isnan(truncated)) return 0;
    // The limits are tested before the cast because a double outside the int range has no defined
    // conversion. In range the fraction is dropped: 66.9 gives 66.
    if (truncated >= double(INT_MAX)) return INT_MAX;
    if (truncated <= double(INT_MIN)) return INT_MIN;
    return int(truncated);
}

bool formatDouble(char* buffer, size_t size, const char* format, double value) {
    const int written = std::snprintf(buffer, size, format, value);
    // snprintf returns the length it wanted to write, so a result of size or more means the text
    // was cut. That counts as failure, as do an error and an empty text.
    return written > 0 && size_t(written) < size;
}

} // namespace

// --- Filter descriptions ----------------------------------------------------------

bool ParseFilterDescription(const std::string& text, FilterDescription& record) {
    // Parsed into a local and moved out at the end, so the caller's record is untouched when the
    // text has no title end.
    FilterDescription parsed;
    // The first '.' or '!' ends the title, so a title cannot contain either. For example "Fast
    // <Bell> filter! Soft edges." gives the title "Fast Bell filter", the name "Bell", the warning
    // set and the description "Soft edges.".
    const size_t end = text.find_first_of(".!");
    if (end == std::string::npos) return false;
    parsed.title = text.substr(0, end);
    parsed.warning = text[end] == '!' ? 1 : 0;
    const size_t start = text.find_first_not_of(' ', end + 1);
    parsed.description = start == std::string::npos ? std::string() : text.substr(start);
    const size_t open = parsed.title.find('<');
    if (open != std::string::npos) {
        const size_t close = parsed.title.find('>', open + 1);
        // Without a closing bracket the name runs to the end of the title.
        parsed.name = parsed.title.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        parsed.title.erase(open, 1);
        // Removing '<' moved the rest of the title one place to the left, so the index in close is
        // stale and '>' is searched for again.
        const size_t bracket = parsed.title.find('>');
        if (bracket != std::string::npos) parsed.title.erase(bracket, 1);
    } else {
        // A title without brackets gives its first word as the name, or all of it when it has no
        // space.
        parsed.name = parsed.title.substr(0, parsed.title.find(' '));
    }
    record = std::move(parsed);
    return true;
}

std::string LowerText(std::string text) {
    // tolower is undefined for negative values other than EOF, which a plain char holds for the
    // bytes of non-ASCII UTF-8 text; hence the cast.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

tyx::Dib OnDialogPanel(const tyx::Dib& picture) {
    if (picture.IsEmpty()) return picture;
    // The copy serves for its dimensions: its pixels are overwritten with the panel colour before
    // the picture is laid on top. Doing this once at construction leaves a plain draw for each
    // repaint.
    tyx::Dib panel(picture);
    panel.Fill(kDialogPanelColour);
    panel.Blend(picture);
    return panel;
}

void DrawDialogPicture(const tyx::DibDrawer& drawer, HDC dc, const tyx::Dib& dib, int x, int y) {
    if (dib.IsEmpty()) return;
    const int width = dib.GetWidth();
    // A bitmap stored top-down has a negative height; the drawing needs the size alone.
    const int height = std::abs(dib.GetHeight());
    drawer.Draw(dc, x, y, width, height, dib.GetHeader(), dib.GetBits(), 0, 0, width, height, 0);
}

RECT WarningIconRect(const std::string& title, HFONT font, const RECT& titleRect, const tyx::Dib& warning) {
    if (warning.IsEmpty()) return RECT{};
    HDC screen = GetDC(nullptr);
    // The width depends on the font, so this must be the one the title is painted with; otherwise
    // the icon would overlap the text or stand away from it.
    HGDIOBJ previous = font ? SelectObject(screen, font) : nullptr;
    const std::wstring text = wide(title);
    SIZE extent{};
    GetTextExtentPoint32W(screen, text.c_str(), int(text.size()), &extent);
    if (previous) SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    RECT rect;
    // The icon starts 4 pixels after the text, not after the label: with the label at 12 and a
    // text 100 wide, left is 116. The result is in the coordinates of titleRect.
    rect.left = extent.cx + titleRect.left + 4;
    rect.top = titleRect.top - 3;
    rect.right = rect.left + warning.GetWidth();
    rect.bottom = rect.top + std::abs(warning.GetHeight());
    return rect;
}

// --- ValueSlider --------------------------------------------------------------------

int64_t ValueSlider::PositionOf(double x, double minimum, double maximum) {
    // Values outside the range go to its nearest end. The maximum must be above the minimum, or
    // the scale below divides by zero. The position is truncated: 0.6 in 0.2 to 1.0 lands about
    // halfway along kPositions.
    const double clamped = std::min(std::max(x, minimum), maximum);
    return int64_t((clamped - minimum) * (kPositions / (maximum - minimum)));
}

double ValueSlider::ValueAt(int64_t position, double minimum, double maximum) {
    // The reverse of PositionOf, exact only to one slider step: a value sent through both can come
    // back slightly lower.
    const int64_t p = std::clamp<int64_t>(position, 0, kPositions);
    return minimum + (maximum - minimum) * (1.0 / kPositions) * double(p);
}

void ValueSlider::Attach(HWND trackbarWindow, HWND labelWindow, const char* valueFormat, const char* sliderName,
                         double defaultAt, int64_t extraValue, double minimumValue, double maximumValue) {
    trackbar = trackbarWindow;
    label = labelWindow;
    format = valueFormat ? valueFormat : "%.2f";
    name = sliderName ? sliderName : "";
    // A default outside the range is replaced by the minimum, so Reset has a value the trackbar
    // can show.
    defaultValue = defaultAt >= minimumValue && defaultAt <= maximumValue ? defaultAt : minimumValue;
    extra = extraValue;
    minimum = minimumValue;
    maximum = maximumValue;
    if (trackbar) {
        ::SendMessageW(trackbar, TBM_SETRANGEMAX, FALSE, kPositions);
        // TBS_FIXEDLENGTH must be set before the thumb length is changed, as the control honours
        // TBM_SETTHUMBLENGTH only with this style.
        SetWindowLongW(trackbar, GWL_STYLE, GetWindowLongW(trackbar, GWL_STYLE) | TBS_FIXEDLENGTH);
        // The thumb grows by 3 from its present length, so attaching the same trackbar again would
        // lengthen it further.
        const LRESULT length = ::SendMessageW(trackbar, TBM_GETTHUMBLENGTH, 0, 0);
        ::SendMessageW(trackbar, TBM_SETTHUMBLENGTH, WPARAM(length + 3), 0);
    }
    // Comes last because it computes the position from the default and range stored above.
    Reset();
}

void ValueSlider::ShowValue() {
    if (!label) return;
    char text[200];
    if (formatDouble(text, sizeof text, format, value)) setWindowText(label, text);
}

void ValueSlider::SetValue(double x, bool updateLabel) {
    const double previous = value;
    // The value is kept as given, while the position is held to the range. Callers that want both
    // to agree pass a value inside the range.
    value = x;
    position = PositionOf(x, minimum, maximum);
    // Setting the position by message sends no WM_HSCROLL back, so this does not lead into
    // OnScroll.
    if (trackbar) ::SendMessageW(trackbar, TBM_SETPOS, TRUE, LPARAM(position));
    if (updateLabel) ShowValue();
    changed = x != previous ? 1 : 0;
}

void ValueSlider::Reset() {
    SetValue(defaultValue, true);
    // Going back to the default does not count as a change, whatever SetValue found.
    changed = 0;
}

void ValueSlider::OnScroll() {
    if (!trackbar) return;
    const int64_t p = int64_t(::SendMessageW(trackbar, TBM_GETPOS, 0, 0));
    // An unmoved thumb leaves changed as it was. A caller that wants to know about this one scroll
    // clears the flag first, as ResizeDlg::OnScroll does.
    if (p == position) return;
    position = p;
    value = ValueAt(p, minimum, maximum);
    ShowValue();
    // Painted at once, since WM_PAINT waits behind other messages and the number would lag while
    // the thumb is dragged.
    if (label) ::UpdateWindow(label);
    changed = 1;
}

int ValueSlider::FormatValue(size_t size, char* buffer) const {
    if (!buffer || size == 0) return 0;
    // The trackbar's own position is preferred over the stored one, so the text is right even
    // before OnScroll has seen the latest move.
    const int64_t p = trackbar ? int64_t(::SendMessageW(trackbar, TBM_GETPOS, 0, 0)) : position;
    const int written = std::snprintf(buffer, size, format, ValueAt(p, minimum, maximum));
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // snprintf reports the uncut length; the return value is what the buffer really holds. With
    // size 8 and a text of 12 characters that is 7.
    return std::min(written, int(size) - 1);
}

POINT ValueSlider::GetThumbCenter() const {
    RECT thumb{};
    if (trackbar) {
        ::SendMessageW(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        ::MapWindowPoints(trackbar, nullptr, reinterpret_cast<POINT*>(&thumb), 2);
    }
    // The centre in screen coordinates, or 0, 0 without a trackbar.
    return POINT{thumb.left + (thumb.right - thumb.left) / 2, thumb.top + (thumb.bottom - thumb.top) / 2};
}

// --- ResizeDlg -------------------------------------------------------------------------

double ResizeDlg::ToPixels(double value, double reference, int unit, double resolution) {
    double pixels = value;
    switch (unit) {
        // The reference is the original width or height: 50 percent of 800 gives 400.
        case UnitPercent: pixels = value * 0.01 * reference; break;
        case UnitCm: pixels = value * (resolution * kCentimetresPerInch); break;
        case UnitInch: pixels = value * resolution; break;
        default: break;
    }
    // Adding a half and truncating rounds positive sizes to the nearest pixel: 399.5 gives 400,
    // 399.4 gives 399.
    const double rounded = std::trunc(pixels + 0.5);
    // NaN becomes 0, which OnOK then turns down as too small.
    if (std::isnan(rounded)) return 0.0;
    // Past the 32-bit range a value stays past the valid sizes.
    if (rounded >= double(INT_MAX)) return double(INT_MAX);
    if (rounded <= double(INT_MIN)) return double(INT_MIN);
    return rounded;
}

// The reverse of ToPixels without the rounding. The reference must not be 0 for percent, nor the
// resolution for centimetres and inches, as each is a divisor.
double ResizeDlg::FromPixels(double pixels, double reference, int unit, double resolution) {
    switch (unit) {
        case UnitPercent: return pixels * 100.0 / reference;
        case UnitCm: return pixels * 2.54 / resolution;
        case UnitInch: return pixels / resolution;
        default: return pixels;
    }
}

double ResizeDlg::LockedValue(double x, int unit, double a, bool fromWidth) {
    // The same percentage on both sides keeps the shape, so the ratio plays no part.
    if (unit == UnitPercent) return x;
    // The ratio is width over height. At 1.5 a width of 100 pixels gives a height of 66.67, cut to
    // 66, and that height typed back gives a width of 99: the lock does not round-trip in pixels.
    const double other = fromWidth ? x / a : x * a;
    return unit == UnitPixel ? std::trunc(other) : other;
}

TYX_DISPATCH_TOKEN(ResizeDlg)

void* ResizeDlg::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Dialog::CastTo(token); }

void ResizeDlg::RegisterEvents() {
    // The links are static because AddLink receives their addresses: they have to outlast this
    // call, and one set can serve each dialog instance since it holds only method pointers.
    static tyx::LinkParam<ResizeDlg> filter(&ResizeDlg::OnFilterChanged);
    static tyx::LinkParam<ResizeDlg> unit(&ResizeDlg::OnUnitChanged);
    static tyx::LinkParam<ResizeDlg> scroll(&ResizeDlg::OnScroll);
    static tyx::LinkNotify<ResizeDlg> width(&ResizeDlg::OnWidthChanged);
    static tyx::LinkNotify<ResizeDlg> height(&ResizeDlg::OnHeightChanged);
    static tyx::LinkNotify<ResizeDlg> dpi(&ResizeDlg::OnDpiChanged);
    static tyx::LinkVoid<ResizeDlg> ok(&ResizeDlg::OnOK);
    static tyx::LinkEraseBkgnd<ResizeDlg> erase(&ResizeDlg::OnEraseBkgnd);
    AddLink(tyx::EventKey(WM_COMMAND, IDC_RESIZE_FILTER, IDC_RESIZE_FILTER, CBN_SELCHANGE), &filter);
    AddLink(tyx::EventKey(WM_COMMAND, IDC_RESIZE_UNIT, IDC_RESIZE_UNIT, CBN_SELCHANGE), &unit);
    AddLink(WM_HSCROLL, &scroll);
    AddLink(tyx::EventKey(WM_NOTIFY, IDC_RESIZE_WIDTH, IDC_RESIZE_WIDTH, 0), &width);
    AddLink(tyx::EventKey(WM_NOTIFY, IDC_RESIZE_HEIGHT, IDC_RESIZE_HEIGHT, 0), &height);
    AddLink(tyx::EventKey(WM_NOTIFY, IDC_RESIZE_DPI, IDC_RESIZE_DPI, 0), &dpi);
    AddLink(tyx::EventKey(WM_COMMAND, IDOK, IDOK, 0), &ok);
    AddLink(WM_ERASEBKGND, &erase);
    Dialog::RegisterEvents();
}

// The parameters are used through this pointer until the dialog ends, so the caller's record must
// outlive it. The brushes and the bold font are owned here and deleted in the destructor.
ResizeDlg::ResizeDlg(tyx::Window* parent, ResizeParameters* parameters, tyx::Module* module)
    : Dialog(parent, MAKEINTRESOURCEA(IDD_RESIZE), module),
      parameters_(parameters),
      panelBrush_(new tyx::Brush(kDialogPanelColour)),
      faceBrush_(new tyx::Brush(GetSysColor(COLOR_BTNFACE))),
      pictureBitmap_(OnDialogPanel(tyx::Dib(MAKEINTRESOURCEW(IDB_PANEL_PICTURE)))),
      warningBitmap_(OnDialogPanel(tyx::Dib(MAKEINTRESOURCEW(IDB_PANEL_WARNING)))),
      headerBitmap_(OnDialogPanel(tyx::Dib(MAKEINTRESOURCEW(IDB_PANEL_HEADER)))) {
    HDC screen = GetDC(nullptr);
    // A ninth of the vertical resolution, negative because GDI reads a negative height as
    // character height: 96 gives -10.
    const int size = -(GetDeviceCaps(screen, LOGPIXELSY) / 9);
    ReleaseDC(nullptr, screen);
    boldFont_ = new tyx::Font("MS Sans Serif", size, 0, 0, 0, FW_BOLD, 0, FALSE, FALSE, FALSE, 0, 1, 0, 0);
    // The blur is set only after a successful add; after a failed one back() would be the previous
    // filter, or nothing at all.
    for (const FilterEntry& entry : kResampleFilters)
        if (AddFilterDescription(entry.text)) filters_.back().blur = entry.blur;
}

ResizeDlg::~ResizeDlg() {
    delete boldFont_;
    delete panelBrush_;
    delete faceBrush_;
}

bool ResizeDlg::AddFilterDescription(unsigned stringId) {
    FilterDescription parsed;
    // A string that does not parse adds no entry, so the combo gets no row for it either.
    if (!ParseFilterDescription(programText(stringId), parsed)) return false;
    ResampleFilterDescription record;
    static_cast<FilterDescription&>(record) = std::move(parsed);
    filters_.push_back(std::move(record));
    return true;
}

int ResizeDlg::SelectedFilter() const {
    const LRESULT selection = filterCombo_ ? ::SendMessageW(filterCombo_, CB_GETCURSEL, 0, 0) : CB_ERR;
    // Yields -1 when nothing is selected and also before OnInitDialog has found the combo, so
    // painting and the handlers can call it at either time.
    return selection >= 0 && size_t(selection) < filters_.size() ? int(selection) : -1;
}

int ResizeDlg::SelectedUnit() const {
    const LRESULT selection = unitCombo_ ? ::SendMessageW(unitCombo_, CB_GETCURSEL, 0, 0) : CB_ERR;
    // The combo index is taken as the unit itself; no selection, or no combo yet, counts as
    // pixels.
    return selection >= UnitPixel && selection <= UnitInch ? int(selection) : UnitPixel;
}

BOOL ResizeDlg::OnInitDialog(HWND focus) {
    if (!Dialog::OnInitDialog(focus)) return 0;
    HWND own = GetHandle();
    RECT window{};
    ::GetWindowRect(own, &window);
    ::SetWindowPos(own, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (window.right - window.left)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - (window.bottom - window.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    filterCombo_ = GetDlgItem(IDC_RESIZE_FILTER);
    unitCombo_ = GetDlgItem(IDC_RESIZE_UNIT);
    titleLabel_ = GetDlgItem(IDC_RESIZE_TITLE);
    descriptionLabel_ = GetDlgItem(IDC_RESIZE_DESCRIPTION);

    // Filters: the stored one, else the last.
    for (const ResampleFilterDescription& filter : filters_)
        ::SendMessageW(filterCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(filter.name).c_str()));
    // A negative result clears the combo's selection and skips the texts below, which would
    // otherwise index outside filters_.
    const int selected = MatchingFilter(filters_, parameters_->filter);
    ::SendMessageW(filterCombo_, CB_SETCURSEL, WPARAM(selected), 0);
    if (selected >= 0) setWindowText(descriptionLabel_, filters_[size_t(selected)].description);

    // These strings must stay in the order of the unit values, because SelectedUnit reads the row
    // index as a unit.
    for (unsigned text : {IDS_UNIT_PIXEL, IDS_UNIT_PERCENT, IDS_UNIT_CM, IDS_UNIT_INCH})
        ::SendMessageW(unitCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(programText(text)).c_str()));
    ::SendMessageW(unitCombo_, CB_SETCURSEL, WPARAM(lastUnit_), 0);

    {
        // The lookups of the number boxes belong inside this scope: outside it the registry makes
        // plain edits, the casts do not give a number edit and the size handling has no boxes to
        // work on.
        NumberEditCreators numbers;
        widthEdit_ = tyx::DispatchCast::To<tyx::NumFormatEdit>(GetItemObject(IDC_RESIZE_WIDTH));
        heightEdit_ = tyx::DispatchCast::To<tyx::NumFormatEdit>(GetItemObject(IDC_RESIZE_HEIGHT));
        dpiEdit_ = tyx::DispatchCast::To<tyx::NumFormatEdit>(GetItemObject(IDC_RESIZE_DPI));
    }
    // Whole numbers from the start, as after a change to Pixel: a point
    // typed into a size in pixels is marked, never cut off at OK.
    WriteSize(widthEdit_, parameters_->newWidth, lastUnit_);
    WriteSize(heightEdit_, parameters_->newHeight, lastUnit_);
    if (dpiEdit_) {
        dpiEdit_->mode = tyx::NumFormatEdit::kFraction;
        dpiEdit_->SetValue(parameters_->resolution, "%g");
    }

    ::CheckDlgButton(own, IDC_RESIZE_KEEP_ASPECT, parameters_->keepAspect == 1 ? BST_CHECKED : BST_UNCHECKED);

    char sizeText[64];
    std::snprintf(sizeText, sizeof sizeText, "%d x %d", int(parameters_->width), int(parameters_->height));
    tyx::Window* current = GetItemObject(IDC_RESIZE_CURRENT_SIZE_TEXT);
    setWindowText(GetDlgItem(IDC_RESIZE_CURRENT_SIZE_TEXT), sizeText);
    setColour(current, "background", kDialogPanelColour);
    setColour(GetItemObject(IDC_RESIZE_DESCRIPTION), "background", kDialogPanelColour);

    slider_ = std::make_unique<ValueSlider>();
    // Attached after the filter is chosen, since its blur becomes the slider's default; without a
    // filter the slider starts at its minimum, 0.2.
    slider_->Attach(GetDlgItem(IDC_RESIZE_BLUR), GetDlgItem(IDC_RESIZE_BLUR_VALUE), "%.2f", "resize",
                    selected >= 0 ? filters_[size_t(selected)].blur : 0.2, 0, 0.2, 1.0);

    // The controls use this font handle without owning it, so boldFont_ is kept until the dialog
    // is destroyed.
    const WPARAM bold = reinterpret_cast<WPARAM>(boldFont_->GetFont());
    ::SendDlgItemMessageW(own, IDC_RESIZE_INFORMATION, WM_SETFONT, bold, TRUE);
    setColour(GetItemObject(IDC_RESIZE_INFORMATION), "text", kDialogPanelColour);
    setColour(GetItemObject(IDC_RESIZE_INFORMATION), "background", kInformationBackground);

    ::SendMessageW(titleLabel_, WM_SETFONT, bold, TRUE);
    setColour(GetItemObject(IDC_RESIZE_TITLE), "background", kDialogPanelColour);
    if (selected >= 0) setWindowText(titleLabel_, filters_[size_t(selected)].title);
    ::ShowWindow(titleLabel_, SW_HIDE);
    // The hidden label only marks the place: OnEraseBkgnd draws the title into this rectangle,
    // which is therefore stored in client coordinates.
    titleRect_ = windowRectIn(titleLabel_, own);

    ::SendDlgItemMessageW(own, IDC_RESIZE_CURRENT_SIZE, WM_SETFONT, bold, TRUE);
    setColour(GetItemObject(IDC_RESIZE_CURRENT_SIZE), "background", kDialogPanelColour);
    return 1;
}

void ResizeDlg::InvalidateTitle() {
    // The strip starts 4 pixels above the title because the warning icon begins 3 above it.
    // Erasing is requested, as title and icon are drawn in OnEraseBkgnd.
    RECT strip{0, titleRect_.top - 4, 155, titleRect_.bottom};
    ::InvalidateRect(GetHandle(), &strip, TRUE);
}

void ResizeDlg::OnFilterChanged(WPARAM, LPARAM) {
    const int selected = SelectedFilter();
    if (selected < 0 || !slider_) return;
    const ResampleFilterDescription& filter = filters_[size_t(selected)];
    // The stored blur is the last one the user set for this filter, or its initial one, so
    // switching away and back brings it back. The default is changed before Reset, which reads it.
    slider_->defaultValue = filter.blur;
    slider_->Reset();
    setWindowText(titleLabel_, filter.title);
    setWindowText(descriptionLabel_, filter.description);
    InvalidateTitle();
}

void ResizeDlg::WriteSize(tyx::NumFormatEdit* field, double value, int unit) {
    if (!field) return;
    if (unit == UnitPixel) {
        // The mode follows the unit, so that what is typed next is judged by the same rule as the
        // number written here.
        field->mode = tyx::NumFormatEdit::kInteger;
        field->SetValue(wholePixels(value));
    } else {
        field->mode = tyx::NumFormatEdit::kFraction;
        // "%g" keeps six significant digits. That is enough for usual sizes because ToPixels
        // rounds: 1000 pixels at 72 per inch show as 13.8889, and 13.8889 * 72 = 1000.0008 gives
        // 1000 again.
        field->SetValue(value, "%g");
    }
    // A box that was marked shows the number written into it as any other.
    field->ShowValid(field->ReadNumber().has_value());
}

void ResizeDlg::ChangeUnit(int unit) {
    if (!widthEdit_ || !heightEdit_) return;
    const double resolution = parameters_->resolution;
    // A box that reads as a number is converted; a marked one stays as
    // typed, judged again as a number of the new unit.
    const struct {
        tyx::NumFormatEdit* field;
        int32_t pixels;
    } sizes[] = {{widthEdit_, parameters_->width}, {heightEdit_, parameters_->height}};
    for (const auto& size : sizes) {
        if (const std::optional<double> typed = size.field->ReadNumber()) {
            // Goes through whole pixels, reading the text in the old unit: 50 percent of 800 is
            // 400 pixels, and at 100 per inch the box then shows 4.
            const double pixels = ToPixels(*typed, size.pixels, lastUnit_, resolution);
            WriteSize(size.field, FromPixels(pixels, size.pixels, unit, resolution), unit);
        } else {
            size.field->mode = unit == UnitPixel ? tyx::NumFormatEdit::kInteger : tyx::NumFormatEdit::kFraction;
            size.field->ShowValid(size.field->ReadNumber().has_value());
        }
    }
    // Set only after both boxes are converted; earlier, the second would be read in the wrong
    // unit.
    lastUnit_ = unit;
    // The stored base holds readings in the old unit, so the next change of resolution takes a new
    // one.
    dpiBaseSet_ = false;
}

void ResizeDlg::OnUnitChanged(WPARAM, LPARAM) { ChangeUnit(SelectedUnit()); }

void ResizeDlg::OnScroll(WPARAM code, LPARAM) {
    const UINT kind = LOWORD(code);
    if (kind != TB_LINEUP && kind != TB_LINEDOWN && kind != TB_THUMBTRACK && kind != TB_ENDTRACK) return;
    if (!slider_) return;
    // Cleared so that the test below tells whether this very message moved the thumb; the tracking
    // messages often repeat a position.
    slider_->changed = 0;
    slider_->OnScroll();
    if (!slider_->changed) return;
    const int selected = SelectedFilter();
    // Stored with the filter, which is where OnFilterChanged and OnOK look for it.
    if (selected >= 0) filters_[size_t(selected)].blur = slider_->value;
    parameters_->filterParameter = slider_->value;
}

void ResizeDlg::SizeChanged(bool fromWidth) {
    // A newly typed size replaces the one the resolution rescales from. This is done before the
    // aspect check since it holds with or without the lock.
    dpiBaseSet_ = false;
    if (::IsDlgButtonChecked(GetHandle(), IDC_RESIZE_KEEP_ASPECT) != BST_CHECKED) return;
    tyx::NumFormatEdit* from = fromWidth ? widthEdit_ : heightEdit_;
    tyx::NumFormatEdit* to = fromWidth ? heightEdit_ : widthEdit_;
    if (!from || !to) return;
    // A text that is not one number (marked by its box's handler) gives the
    // other box back the size the number before it was typed gave: never
    // the one of the number a marked text begins with.
    const std::optional<double> typed =
        helioscribe::system::followedNumber(from->ReadNumber(), from->NumberBeforeTyping()).number;
    if (!typed) return;
    // The original picture's ratio is used, not that of the two boxes, so errors from cutting to
    // whole pixels do not build up while typing.
    WriteSize(to, LockedValue(*typed, lastUnit_, parameters_->aspectRatio, fromWidth), lastUnit_);
}

int ResizeDlg::OnWidthChanged(UINT, NMHDR*) {
    if (widthEdit_) widthEdit_->ShowValid(widthEdit_->ReadNumber().has_value());
    SizeChanged(true);
    return 0;
}

int ResizeDlg::OnHeightChanged(UINT, NMHDR*) {
    if (heightEdit_) heightEdit_->ShowValid(heightEdit_->ReadNumber().has_value());
    SizeChanged(false);
    return 0;
}

int ResizeDlg::OnDpiChanged(UINT, NMHDR*) {
    if (!dpiEdit_) return 0;
    // A resolution that is no number, or none above 0, counts as the one the
    // box read before it was typed.
    const helioscribe::system::FollowedNumber shown = helioscribe::system::followedNumber(
        dpiEdit_->ReadNumber(), dpiEdit_->NumberBeforeTyping(), [](double dpi) { return dpi > 0.0; });
    dpiEdit_->ShowValid(shown.taken);
    const std::optional<double> typed = shown.number;
    if (!typed) return 0;
    if (lastUnit_ != UnitPixel && lastUnit_ != UnitPercent) return 0;
    if (!widthEdit_ || !heightEdit_) return 0;
    // Each keystroke rescales from where the typing began, so the
    // intermediate values of a number being typed lose nothing. A size box
    // that is no number is left as typed.
    if (!dpiBaseSet_) {
        // Taken before the first rescale writes to the boxes, together with the resolution those
        // sizes belong to.
        dpiBaseWidth_ = widthEdit_->ReadNumber();
        dpiBaseHeight_ = heightEdit_->ReadNumber();
        dpiBaseResolution_ = parameters_->resolution;
        dpiBaseSet_ = true;
    }
    const double n = *typed;
    // Written as a negated comparison so that NaN is turned away too.
    if (!(n > 0.0) || !(dpiBaseResolution_ > 0.0)) return 0;
    // Example from 72 and a width of 800: typing 144 passes through 1, 14 and 144, and the box
    // shows 11, 155 and 1600. Rescaling from the number shown each time would give 11, 154 and
    // 1584.
    const double f = n / dpiBaseResolution_;
    const struct {
        tyx::NumFormatEdit* field;
        const std::optional<double>& base;
    } sizes[] = {{widthEdit_, dpiBaseWidth_}, {heightEdit_, dpiBaseHeight_}};
    for (const auto& size : sizes) {
        if (!size.base) continue;
        size.field->SetValue(wholePixels(*size.base * f));
        size.field->ShowValid(true);
    }
    // The current resolution moves on while dpiBaseResolution_ stays at the starting one, which
    // the next keystroke still divides by.
    parameters_->resolution = n;
    return 0;
}

void ResizeDlg::OnOK() {
    // A size box whose text is no number keeps the dialog open, with the
    // keys in it, the text selected. (The resolution is taken as it is
    // typed: one that is no number was never taken.)
    for (tyx::NumFormatEdit* field : {widthEdit_, heightEdit_}) {
        if (!field || field->ReadNumber()) continue;
        // One box is refused at a time, the width first.
        field->Refuse();
        return;
    }
    const int selected = SelectedFilter();
    // The name is stored in lower case, before the range check, so it is already set if the dialog
    // stays open below.
    if (selected >= 0) parameters_->filter = LowerText(comboText(filterCombo_, selected));
    if (!widthEdit_ || !heightEdit_) return;
    const int unit = SelectedUnit();
    const double resolution = parameters_->resolution;
    // The numbers the boxes read as, the ones their colours were judged by.
    const double w = ToPixels(*widthEdit_->ReadNumber(), parameters_->width, unit, resolution);
    const double h = ToPixels(*heightEdit_->ReadNumber(), parameters_->height, unit, resolution);
    const bool widthBad = w < 1 || w > kMaxSize;
    // A height out of range is reported only when the width is good, so one message names one
    // field; the other comes up at the next OK.
    const bool heightBad = !widthBad && (h < 1 || h > kMaxSize);
    if (widthBad || heightBad) {
        char message[512];
        // The resource string is the format and gets a single text argument, so it may hold one %s
        // and no other conversion.
        std::snprintf(message, sizeof message, programText(IDS_SIZE_OUT_OF_RANGE).c_str(),
                      programText(widthBad ? IDS_WIDTH : IDS_HEIGHT).c_str());
        MessageBox(message, GetText(), MB_ICONERROR | MB_OK);
        // Back to pixels with both fields converted, so the next OK reads
        // pixels in both.
        ::SendMessageW(unitCombo_, CB_SETCURSEL, UnitPixel, 0);
        // Setting the combo's selection by message sends no CBN_SELCHANGE, so the conversion has
        // to be called here.
        ChangeUnit(UnitPixel);
        const double bad = widthBad ? w : h;
        // The sizes are whole numbers by now, so one below 1 is 0 or less and becomes 1; the other
        // failure is a size too large, which becomes kMaxSize.
        const int corrected = bad <= 0 ? 1 : kMaxSize;
        const bool locked = ::IsDlgButtonChecked(GetHandle(), IDC_RESIZE_KEEP_ASPECT) == BST_CHECKED;
        const double a = parameters_->aspectRatio;
        (widthBad ? widthEdit_ : heightEdit_)->SetValue(corrected);
        if (locked)
            (widthBad ? heightEdit_ : widthEdit_)
                ->SetValue(wholePixels(std::max(widthBad ? corrected / a : corrected * a, 1.0)));
        return;
    }
    parameters_->newWidth = int32_t(w);
    parameters_->newHeight = int32_t(h);
    // Read from the filter, not from the parameters: choosing another filter resets the slider
    // without writing its blur there.
    if (selected >= 0) parameters_->filterParameter = filters_[size_t(selected)].blur;
    // Called last, once the results are in place; the early returns above keep the dialog open by
    // not reaching it.
    Dialog::OnOK();
}

RECT ResizeDlg::GetWarningIconRect() const {
    const int selected = SelectedFilter();
    if (selected < 0) return RECT{};
    // Measured with the bold font that OnEraseBkgnd selects for the title, and placed in client
    // coordinates like titleRect_.
    return WarningIconRect(filters_[size_t(selected)].title, boldFont_->GetFont(), titleRect_, warningBitmap_);
}

BOOL ResizeDlg::OnEraseBkgnd(HDC dc) {
    HWND own = GetHandle();
    RECT client{}, sizeText{}, window{};
    ::GetClientRect(own, &client);
    ::GetWindowRect(GetDlgItem(IDC_RESIZE_CURRENT_SIZE_TEXT), &sizeText);
    ::GetWindowRect(own, &window);
    // The panel colour reaches 12 pixels past the right end of the size text; the rest gets the
    // button face colour.
    const int split = sizeText.right + 12 - window.left;
    RECT left{client.left, client.top, split, client.bottom};
    RECT right{split, client.top, client.right, client.bottom};
    FillRect(dc, &left, panelBrush_->GetBrush());
    FillRect(dc, &right, faceBrush_->GetBrush());

    HGDIOBJ previousFont = SelectObject(dc, boldFont_->GetFont());
    // Without transparent mode the text would paint a box in the background colour over the
    // picture beneath it.
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    // The pictures first: the panel picture is opaque where it lies under
    // the title.
    if (!headerBitmap_.IsEmpty())
        DrawDialogPicture(dibDrawer_, dc, headerBitmap_, (split - client.left - headerBitmap_.GetWidth()) / 2, 10);
    DrawDialogPicture(dibDrawer_, dc, pictureBitmap_, 0, 80);
    const int selected = SelectedFilter();
    if (selected >= 0) {
        const std::wstring title = wide(filters_[size_t(selected)].title);
        RECT at = titleRect_;
        // Format 0 places the text at the top left and clips it to the rectangle, so a title
        // longer than the label is cut.
        DrawTextW(dc, title.c_str(), int(title.size()), &at, 0);
    }
    if (selected >= 0 && filters_[size_t(selected)].warning) {
        const RECT icon = GetWarningIconRect();
        if (!IsRectEmpty(&icon)) DrawDialogPicture(dibDrawer_, dc, warningBitmap_, icon.left, icon.top);
    }
    // The mode and font are put back because the device context belongs to the caller, and
    // boldFont_ must not stay selected in it.
    SetBkMode(dc, previousMode);
    SelectObject(dc, previousFont);
    // Nonzero tells Windows that the background is done; otherwise it would count as still to be
    // erased.
    return 1;
}
