/*
 * Runs the dialog that collects an exposure series and its merge options into the caller's
 * QorvexJob, and the warning it raises when neighbouring exposures lie too close together. Dropped
 * files and files picked with "Add" both pass through addImage, which reads the EXIF numbers and
 * hands a row to ExposureList, the keeper of the entries. Control events reach onNotify, which
 * sends them on to the handlers. Curve mode and weighting go into the job as soon as they change,
 * the other options and the images at an accepted OK. onInitDialog must have run before any
 * handler, since it sets the grid, the list and the "Remove" button that they use.
 */
#include "QorvexDlg.h"

#include "QorvexResources.h"

#include "helioscribe/qorvexplugin/ExposureGaps.h"
#include "helioscribe/system/NumberEntry.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/App.h"
#include "hssdk/Curve.h"
#include "hssdk/Exceptions.h"
#include "hssdk/File.h"
#include "hssdk/FileDialog.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ServiceBinding.h"
#include "hssdk/gui/WindowEvents.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

namespace helioscribe::qorvexplugin {

namespace {

constexpr uint32_t panelColour = 0xF0F0F0;   // RGB(240, 240, 240)
constexpr uint32_t headingColour = 0x313131; // RGB(49, 49, 49)
// The dialog's own event number: onShow posts it and registerEvents ties it to onAddDroppedFiles,
// so both must use the same value.
constexpr uint32_t addDroppedFilesEvent = 0xffff;
constexpr uint32_t iconError = 16;
constexpr uint32_t iconInformation = 64;
// Tag numbers of the EXIF standard in decimal: 33434 is 0x829A and 33437 is 0x829D.
constexpr uint32_t tagExposureTime = 33434;
constexpr uint32_t tagFNumber = 33437;

std::string text(uint32_t id) { return hssdk::App::loadString(id); }

// For code that has no dialog object at hand, such as validateCurveFile; members use the dialog's
// own messageBox instead. Returns 0 without showing anything when the editor offers no message
// box.
int showMessage(const std::string& message, const std::string& caption, uint32_t flags) {
    if (!hssdk::appServices || !hssdk::appServices->messageBox) return 0;
    return hssdk::appServices->messageBox(message.c_str(), caption.c_str(), flags);
}

// Looks the service up by name at each call. Null when the editor has no naming services; the
// callers then return without opening a dialog.
const hssdk::FileDialogServices* fileDialogs() {
    return hssdk::namingServices
               ? static_cast<const hssdk::FileDialogServices*>(hssdk::namingServices->lookup("hssdk::FileDialog"))
               : nullptr;
}

// The property's value, "" when missing.
std::string property(const hssdk::Properties& properties, const char* key) {
    const char* value = properties.getString(key);
    return value ? value : "";
}

// Linear shares the default branch with any value outside CurveMode, so there is a text for
// whatever index the combo box reports.
uint32_t curveDescription(int32_t mode) {
    switch (mode) {
    case StandardCurve: return IDS_INFO_STANDARD_CURVE;
    case UserDefined: return IDS_INFO_USER_DEFINED;
    case Compute: return IDS_INFO_COMPUTE;
    default: return IDS_INFO_LINEAR;
    }
}

uint32_t weightingDescription(int32_t weighting) {
    return weighting == MidEmphasis ? IDS_INFO_MID_EMPHASIS : IDS_INFO_STANDARD;
}

// The first value of the EXIF entry, or the fallback without one.
double exifValue(const hssdk::ImageDirectory& exif, uint32_t tag, double fallback) {
    if (!exif.handle) return fallback;
    // An entry that exists but holds no value counts as missing, so getDouble(0) is reached only
    // with at least one value.
    const hssdk::ImageDirectoryEntry entry = exif.find(tag);
    if (!entry.handle || entry.getCount() == 0) return fallback;
    return entry.getDouble(0);
}

// The grid's columns as wide as their widest value and their title, never
// narrower than they were made.
void fitColumns(hssdk::GridControl& grid, const int32_t* widths, int64_t count) {
    // Works on the list view underneath the grid, so it does nothing until that window exists. The
    // widths array must hold at least count elements, in pixels.
    HWND list = static_cast<HWND>(grid.getHwnd());
    if (!list) return;
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    // Old common controls keep a hidden first column of their own.
    const int64_t hidden =
        header ? std::max<int64_t>(0, int64_t(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) - grid.getColumnCount())
               : 0;
    for (int64_t column = 0; column < count; ++column) {
        // The list view counts the hidden column, the grid does not: with 5 header items for 4
        // grid columns, hidden is 1 and grid column 0 is column 1 of the list view.
        const WPARAM index = WPARAM(column + hidden);
        // The header draws its text with a margin on either side.
        const std::wstring title = helioscribe::system::utf8ToWide(grid.getColumnTitle(column));
        const LRESULT titleWidth =
            SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(title.c_str())) +
            6 * GetSystemMetrics(SM_CXEDGE);
        // LVSCW_AUTOSIZE measures the cells and leaves the title out, so the result is raised
        // afterwards to the larger of the made width and the title's. Cells needing 50, a made
        // width of 60 and a title of 72 give 72; cells needing 90 stay at 90.
        SendMessageW(list, LVM_SETCOLUMNWIDTH, index, LVSCW_AUTOSIZE);
        const LRESULT least = std::max<LRESULT>(widths[column], titleWidth);
        if (SendMessageW(list, LVM_GETCOLUMNWIDTH, index, 0) < least)
            SendMessageW(list, LVM_SETCOLUMNWIDTH, index, least);
    }
}

// In the order of ExposureColumn. The same numbers create the columns and later serve as their
// least widths.
constexpr int32_t columnWidths[] = {180, 60, 60, 75};

// The list's own listener, which also widens a column to an edited value.
class DialogGridListener : public QorvexGridControlListener {
public:
    using QorvexGridControlListener::QorvexGridControlListener;
    void onCellChanged(hssdk::GridControl* grid, hssdk::GridCell& cell, int64_t row, int64_t column) override {
        // The base class goes first, so the columns are measured after it has dealt with the edit.
        QorvexGridControlListener::onCellChanged(grid, cell, row, column);
        if (grid) fitColumns(*grid, columnWidths, 4);
    }
};

// The height the static's text needs, its words wrapped at the static's
// width in its font, as the static draws it.
int textHeight(HWND label) {
    // One character more than the length makes room for the terminating null that GetWindowTextW
    // writes; the string is then cut to the count really copied, which can be smaller than the
    // length announced.
    const int length = GetWindowTextLengthW(label);
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(label, text.data(), length + 1)));
    RECT room{};
    GetClientRect(label, &room);
    // The width is given and the height is the answer: with DT_CALCRECT nothing is drawn, and
    // DT_WORDBREAK lets the bottom grow by the wrapped lines.
    RECT needed{0, 0, room.right, 0};
    HDC dc = GetDC(label);
    // A fresh device context has the system font selected, so the label's own font has to go in
    // before measuring. The previous one is put back before the context is released.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), int(text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    return needed.bottom;
}

// The texts as high as their words need in the dialog's font, whatever font
// the system gives it: each control below a grown text moves down as far,
// and the dialog grows with them.
void fitTexts(HWND dialog, std::initializer_list<int32_t> texts) {
    // The rectangle stays as first read while moved adds up, so growth of one text does not
    // disturb the comparisons made for the next.
    struct Placed {
        HWND window;
        RECT rect;     // in the dialog's client area, as the template placed it
        int moved = 0;
    };
    std::vector<Placed> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        GetWindowRect(child, &rect);
        // Two points are the rectangle's two corners; they go from screen to client coordinates,
        // the ones SetWindowPos expects for a child.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        children.push_back({child, rect});
    }
    int grown = 0;
    for (const int32_t id : texts) {
        HWND label = GetDlgItem(dialog, id);
        const auto text = std::find_if(children.begin(), children.end(), [&](const Placed& p) { return p.window == label; });
        if (text == children.end()) continue;
        // Texts that already fit keep their height; nothing is ever made smaller.
        const int more = textHeight(label) - (text->rect.bottom - text->rect.top);
        if (more <= 0) continue;
        SetWindowPos(label, nullptr, 0, 0, text->rect.right - text->rect.left, text->rect.bottom - text->rect.top + more,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Texts at 10 to 30 and 40 to 60 that need 8 and 5 more move a button at 70 down by 13 and
        // the second text by 8. A control that starts beside a text, above its bottom edge, stays
        // where it is.
        for (Placed& below : children)
            if (below.rect.top >= text->rect.bottom) below.moved += more;
        grown += more;
    }
    if (grown == 0) return;
    // Moves without resizing, which keeps the heights set in the loop above.
    for (const Placed& child : children)
        if (child.moved)
            SetWindowPos(child.window, nullptr, child.rect.left, child.rect.top + child.moved, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    // The whole window is enlarged, frame included, because the growth of the client area adds to
    // the frame's height one to one.
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + grown,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// --- Warning ---------------------------------------------------------------------------------------

QorvexWarningDlg::QorvexWarningDlg(hssdk::Window* parent) : hssdk::Dialog(parent, IDD_QORVEX_WARNING) {}

hssdk::EventTable& QorvexWarningDlg::getEventSupport() {
    // One table for all instances of the class.
    static hssdk::EventTable events;
    return events;
}

void QorvexWarningDlg::registerEvents() {
    // Static, so that the address given to addLink stays valid after this method returns.
    static hssdk::LinkVoid<QorvexWarningDlg> created(&QorvexWarningDlg::onInitDialog);
    addLink(hssdk::kEventCreated, &created);
}

void QorvexWarningDlg::onInitDialog() {
    // Must come before centring: a dialog that grows afterwards would hang below the middle of the
    // screen.
    if (HWND dialog = static_cast<HWND>(getHwnd())) fitTexts(dialog, {IDC_WARN_TEXT, IDC_WARN_CAUSE1, IDC_WARN_CAUSE2});
    centerOnScreen();
    // Relies on the resource numbers from IDC_WARN_ATTENTION to IDC_WARN_CAUSE2 being consecutive;
    // a number without a control is skipped.
    for (int32_t id = IDC_WARN_ATTENTION; id <= IDC_WARN_CAUSE2; ++id)
        if (auto* label = static_cast<hssdk::Control*>(getControl(id))) label->setColor("background", panelColour);
}

// --- Merge dialog ----------------------------------------------------------------------------------

QorvexDlg::QorvexDlg(hssdk::Window* parent, QorvexJob* job, const hssdk::ImageFormatRegistry* formats, int count,
                     const char* const* files)
    : hssdk::Dialog(parent, IDD_QORVEX), job_(job), formats_(formats) {
    // A null array leaves the list of dropped files empty whatever count says, and onShow then has
    // nothing to post.
    if (files)
        for (int i = 0; i < count; ++i) droppedFiles_.emplace_back(files[i]);
}

hssdk::EventTable& QorvexDlg::getEventSupport() {
    static hssdk::EventTable events;
    return events;
}

void QorvexDlg::registerEvents() {
    // The links are static for the same reason as in the warning dialog: their addresses outlive
    // this call.
    static hssdk::LinkVoid<QorvexDlg> created(&QorvexDlg::onInitDialog);
    static hssdk::LinkShow<QorvexDlg> show(&QorvexDlg::onShow);
    static hssdk::LinkParam<QorvexDlg> dropped(&QorvexDlg::onAddDroppedFiles);
    static hssdk::LinkNotify<QorvexDlg> notify(&QorvexDlg::onNotify);
    addLink(hssdk::kEventCreated, &created);
    addLink(hssdk::kEventShow, &show);
    addLink(addDroppedFilesEvent, &dropped);
    addLink(hssdk::kEventNotify, &notify);
}

// Order matters here: the list keeps a reference to the grid, so the grid comes first, and the
// "Remove" button is fetched before the listener that receives it.
void QorvexDlg::onInitDialog() {
    centerOnScreen();
    hssdk::WindowFactoryT<hssdk::GridControl> gridFactory;
    grid_ = static_cast<hssdk::GridControl*>(getControl(IDC_GRID, &gridFactory));
    list_ = std::make_unique<ExposureList>(*grid_);
    // The title strings must be numbered consecutively from IDS_COLUMN_FILE, in the order of
    // ExposureColumn.
    for (int column = 0; column < 4; ++column)
        grid_->addColumn(text(IDS_COLUMN_FILE + uint32_t(column)).c_str(), columnWidths[column]);
    fitColumns(*grid_, columnWidths, 4);

    if (job_->exposureCorrection) static_cast<hssdk::Button*>(getControl(IDC_EXPOSURE_CORRECTION))->setChecked(true);
    if (job_->alignment) static_cast<hssdk::Button*>(getControl(IDC_ALIGNMENT))->setChecked(true);
    if (job_->colorBalancing) static_cast<hssdk::Button*>(getControl(IDC_COLOR_BALANCING))->setChecked(true);

    auto* curves = static_cast<hssdk::ComboBox*>(getControl(IDC_CURVE));
    // In the order of CurveMode, because the selected index is stored as the mode without
    // translation. The same holds for the two weightings below and Weighting.
    const uint32_t curveNames[] = {IDS_LINEAR, IDS_COMPUTE, IDS_STANDARD_CURVE, IDS_USER_DEFINED};
    for (int32_t mode = 0; mode < 4; ++mode) {
        std::string name = text(curveNames[mode]);
        // Marks the mode the job came with, so a job left at its initial Compute gets the suffix
        // on the second name.
        if (mode == job_->curveMode) name += " " + text(IDS_DEFAULT);
        curves->addString(name.c_str());
    }
    curves->setSelection(job_->curveMode);
    auto* weightings = static_cast<hssdk::ComboBox*>(getControl(IDC_WEIGHTING));
    weightings->addString(text(IDS_STANDARD).c_str());
    weightings->addString(text(IDS_MID_EMPHASIS).c_str());
    weightings->setSelection(job_->weighting);

    removeButton_ = getControl(IDC_REMOVE);
    grid_->addListener(new DialogGridListener(removeButton_));
    updateCurveControls(job_->curveMode);

    auto label = [&](int32_t id) { return static_cast<hssdk::Control*>(getControl(id)); };
    label(IDC_INFO_TITLE)->setColor("text", panelColour);
    label(IDC_INFO_TITLE)->setColor("background", headingColour);
    for (const int32_t id : {IDC_INFO_WEIGHTING_TITLE, IDC_INFO_CURVE_TITLE, IDC_INFO_HINT, IDC_INFO_WEIGHTING,
                             IDC_INFO_CURVE})
        label(id)->setColor("background", panelColour);
    label(IDC_INFO_HINT)->setText(text(IDS_INFO_HINT).c_str());
    label(IDC_INFO_WEIGHTING)->setText(text(weightingDescription(job_->weighting)).c_str());
    label(IDC_INFO_CURVE)->setText(text(curveDescription(job_->curveMode)).c_str());
}

void QorvexDlg::updateCurveControls(int32_t mode) {
    hssdk::Window* field = getControl(IDC_CURVE_FILE);
    hssdk::Window* load = getControl(IDC_LOAD_CURVE);
    // Both are hidden first and shown again only for a user-defined curve, so any other mode, in
    // range or not, ends with them hidden.
    field->hide();
    load->hide();
    if (mode == UserDefined) {
        field->show();
        load->show();
    }
    update();
}

void QorvexDlg::onShow(intptr_t shown) {
    if (!shown || droppedFiles_.empty()) return;
    // The files are added once the dialog can be seen filling up.
    postEvent(addDroppedFilesEvent, 0);
}

void QorvexDlg::onAddDroppedFiles(intptr_t) {
    // A file that cannot be read brings up its own box in addImage and the loop goes on with the
    // next. Sorting and fitting wait until the last file is in.
    for (const std::string& path : droppedFiles_) addImage(path, hssdk::File::getFileName(path));
    list_->sortBy(TimeColumn);
    fitColumns(*grid_, columnWidths, 4);
}

// Returns false without a message for a path already listed, before the file is touched; a failure
// to read is told here, so callers may ignore the result.
bool QorvexDlg::addImage(const std::string& path, const std::string& displayName) {
    if (list_->contains(path)) return false;
    try {
        // Lower case for the lookup, so "IMG.JPG" is searched as the extension of "img.jpg". The
        // lambda takes an unsigned char because tolower is undefined for negative values, which
        // bytes of UTF-8 names can be as plain char.
        std::string extension = hssdk::File::getExtension(displayName);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        hssdk::FormatRecord* record = formats_ ? formats_->findByExtension(extension.c_str()) : nullptr;
        if (!record) throw hssdk::ImageIoException("invalid factory");
        hssdk::SharedRef<hssdk::ImageFileProxy> file = hssdk::createImageFileProxy(record);
        file->open(path.c_str(), "r");
        // The content check is optional: a format that has no such function goes straight on to
        // reading.
        if (file->fileServices->check && !file->fileServices->check(file->file))
            throw hssdk::ImageIoException("unknown image file type");
        // The format plug-in fills its directories when the header is read.
        file->read(nullptr);
        const hssdk::ImageDirectory exif = file->getDirectory("exif");
        // A missing F-number reads as 1, and one below 1 is raised to it: 0 becomes 1, 5.6 stays.
        // A recorded 0 would otherwise be a division by zero in relativeExposure.
        const double fNumber = std::max(exifValue(exif, tagFNumber, 1.0), 1.0);
        // Not raised like the F-number: a recorded time of 0 goes into the grid as it is, and
        // checkSeries refuses it at OK unless the user changes it.
        const double exposureTime = exifValue(exif, tagExposureTime, 1.0);
        return list_->add(path, displayName, fNumber, exposureTime);
    } catch (const std::exception& failure) {
        // The dialog owns the box: closing it gives the input back to the
        // dialog, never to the main window under it.
        messageBox(failure.what(), text(IDS_OPEN).c_str(), iconError);
        return false;
    }
}

void QorvexDlg::onAdd() {
    const std::string filter = property(hssdk::App::getSystemProperties(), "read.all.8.filter");
    const hssdk::FileDialogServices* dialogs = fileDialogs();
    if (filter.empty() || !dialogs) return;
    hssdk::Properties user = hssdk::App::getUserProperties();
    const char* folder = user.getString("last.qorvex.image.open.file.path");
    // The raw result is adopted at once, so the early return below needs no release of its own.
    const hssdk::SharedRef<hssdk::FileDialogResult> result = hssdk::FileDialog::adoptResult(
        dialogs->open(getHandle(), folder, filter.c_str(), 0,
                      hssdk::fileDialogPathMustExist | hssdk::fileDialogFileMustExist | hssdk::fileDialogMultiSelect,
                      nullptr, nullptr));
    if (!result || result->count == 0) return;
    // Remembered before the images are read, so the next dialog starts in this folder even if none
    // of them could be added.
    user.setString("last.qorvex.image.open.file.path", result->folder);
    for (uint64_t i = 0; i < result->count; ++i) {
        const std::string name = result->names[i];
        addImage(std::string(result->folder) + result->separator + name, name);
        // Fitted and redrawn after each file, so that the user sees the list fill while further
        // headers are read.
        fitColumns(*grid_, columnWidths, 4);
        update();
    }
    // Orders the whole list, earlier rows included, by ascending time; this becomes the order of
    // the job's images unless the user sorts again.
    list_->sortBy(TimeColumn);
}

// Called by the file dialog opened in onLoadCurve. Events other than the confirmation, and one
// without a path, pass with 0.
intptr_t validateCurveFile(void*, int64_t code, hssdk::FileDialogEvent* event) {
    if (code != hssdk::fileDialogConfirmed || !event || !event->text) return 0;
    try {
        // The curves are built only to see whether the constructor throws, once per channel, and
        // dropped at once: a file that fails for one of the three is refused.
        for (const char* name : {"red", "green", "blue"}) hssdk::Curve curve(event->text, name);
    } catch (const hssdk::CurveException&) {
        showMessage(text(IDS_INVALID_CURVE), text(IDS_PRODUCT), iconError);
        return hssdk::fileDialogRefuse;
    }
    return 0;
}

void QorvexDlg::onLoadCurve() {
    const hssdk::FileDialogServices* dialogs = fileDialogs();
    if (!dialogs) return;
    hssdk::Properties user = hssdk::App::getUserProperties();
    const char* folder = user.getString("qorvex.last.curve.file.path");
    const std::string filter = text(IDS_CURVE_FILTER);
    const hssdk::SharedRef<hssdk::FileDialogResult> result = hssdk::FileDialog::adoptResult(
        dialogs->open(getHandle(), folder, filter.c_str(), 1,
                      hssdk::fileDialogPathMustExist | hssdk::fileDialogFileMustExist, validateCurveFile, nullptr));
    if (!result || result->count == 0) return;
    user.setString("qorvex.last.curve.file.path", result->folder);
    // Sets the field alone; the job receives the path when onOK reads the field.
    getControl(IDC_CURVE_FILE)->setText(hssdk::FileDialog::getPath(result, 0).c_str());
}

void QorvexDlg::onCurveChanged() {
    // Written to the job at once, so the new mode stays in it even if the dialog is cancelled
    // later.
    job_->curveMode = static_cast<hssdk::ComboBox*>(getControl(IDC_CURVE))->getSelection();
    updateCurveControls(job_->curveMode);
    getControl(IDC_INFO_CURVE)->setText(text(curveDescription(job_->curveMode)).c_str());
}

void QorvexDlg::onWeightingChanged() {
    job_->weighting = static_cast<hssdk::ComboBox*>(getControl(IDC_WEIGHTING))->getSelection();
    getControl(IDC_INFO_WEIGHTING)->setText(text(weightingDescription(job_->weighting)).c_str());
}

// Uses the dialog's title as the caption, or an empty one when there is no title.
void QorvexDlg::showBox(const std::string& message, uint32_t flags) {
    const char* caption = getText();
    messageBox(message.c_str(), caption ? caption : "", flags);
}

// Returns 1 to stay open and 0 to accept. The tests run from single cells to the series to its
// gaps, and the remaining options are stored after the last of them, so a refusal leaves those
// fields of the job as they were.
int QorvexDlg::onOK() {
    // A cell whose text is no number (it shows marked) keeps the dialog
    // open, with the keys in it: what it says is not what would be merged.
    if (const auto unread = list_->firstUnreadCell()) {
        // Opens the cell for editing first, because the list view has an edit control to hand out
        // only during an edit.
        if (grid_->beginEdit(unread->first, unread->second)) {
            HWND list = static_cast<HWND>(grid_->getHwnd());
            helioscribe::system::refuseNumberBox(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0)));
        }
        return 1;
    }
    std::vector<hssdk::SharedRef<ExposureEntry>> images = list_->entriesInOrder();
    // The field is read in every mode, also while hidden; checkSeries looks at the path only for a
    // user-defined curve.
    const std::string curvePath = getControl(IDC_CURVE_FILE)->getText() ? getControl(IDC_CURVE_FILE)->getText() : "";
    size_t badImage = 0;
    const SeriesProblem problem = checkSeries(images, job_->curveMode, curvePath, &badImage);
    if (problem != SeriesOk) {
        // The values of SeriesProblem are themselves string numbers, so no table is needed in
        // between.
        std::string message = text(problem);
        // The first image the message means, by its file name.
        if (const size_t name = message.find("%s"); problem == BadExposure && name != std::string::npos)
            message.replace(name, 2, hssdk::File::getFileName(images[badImage]->path));
        showBox(message, problem == TooFewImages ? iconInformation : iconError);
        return 1;
    }
    std::vector<float> exposures;
    for (const auto& image : images) {
        // Entries are shared, so the result is stored in the very entry that goes into the job.
        // F-number 2, 1/4 s and bias 1 give 2 x 0.25 / 4 = 0.125.
        image->exposure = relativeExposure(image->fNumber, image->exposureTime, image->bias);
        exposures.push_back(image->exposure);
    }
    // Two images that differ by a bias of 0.25 bring up the warning; a difference of 0.5 does not.
    if (!smallExposureGaps(exposures).empty()) {
        auto* warning = new QorvexWarningDlg(this);
        // A warning that got no window is deleted and the merge goes on without it. The result 2,
        // the number Windows gives IDCANCEL, leads back to this dialog.
        if (!warning->getHandle()) delete warning;
        else if (warning->doModal() == 2) return 1;
    }
    auto checked = [&](int32_t id) { return static_cast<hssdk::Button*>(getControl(id))->isChecked() ? 1 : 0; };
    job_->exposureCorrection = checked(IDC_EXPOSURE_CORRECTION);
    job_->alignment = checked(IDC_ALIGNMENT);
    job_->colorBalancing = checked(IDC_COLOR_BALANCING);
    job_->ghostRemoval = checked(IDC_GHOST_REMOVAL);
    job_->userCurve = curvePath;
    // Moved last, as the local list is not needed any more; the entries keep the order the grid
    // had at OK.
    job_->images = std::move(images);
    return 0;
}

int QorvexDlg::onNotify(intptr_t param) {
    switch (reinterpret_cast<const hssdk::NotifyEventRecord*>(param)->id) {
    // The number 1 is IDOK on Windows. Its handler's answer is passed on as the result, while the
    // other controls end in 0.
    case 1: return onOK();
    case IDC_CURVE: onCurveChanged(); break;
    case IDC_ADD: onAdd(); break;
    case IDC_REMOVE:
        list_->removeSelected();
        // The rows just deleted were the selected ones, so the button goes off here as soon as the
        // grid reports no selection.
        if (grid_->getSelectedCount() == 0) removeButton_->disable();
        break;
    case IDC_LOAD_CURVE: onLoadCurve(); break;
    case IDC_WEIGHTING: onWeightingChanged(); break;
    default: break;
    }
    return 0;
}

} // namespace helioscribe::qorvexplugin
