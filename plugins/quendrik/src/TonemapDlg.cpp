/*
 * Runs the tone-mapping dialog: it fills the controls, makes a label, edit box and slider for each
 * parameter row of the model, and turns input into model changes. onCreate prepares the window,
 * and the show event then posts a request that selects the method. A changed value stops the
 * processing, goes to the model and restarts the processing, so that no calculation runs on
 * half-changed parameters. Notifications go to the processing first and are handled here when it
 * declines them. The processing also carries out OK and Cancel.
 */
#include "helioscribe/quendrik/TonemapDlg.h"

#include "helioscribe/quendrik/DocumentAccess.h"

#include "helioscribe/quendrik/TonemapSettings.h"

#include "hssdk/App.h"
#include "hssdk/FileDialog.h"
#include "hssdk/gui/ObjectUtil.h"

#include "helioscribe/system/NumberEntry.h"

#include <windows.h>

#include <initializer_list>
#include <optional>

namespace helioscribe::quendrik {
namespace {

// SDK style bit of a visible window.
constexpr uint32_t visibleStyle = 4194304;
constexpr unsigned endScrollCode = 8;

// Gives null when the control is missing or already has a client of another type, so the result
// must be tested before use.
template <typename T>
T* controlOf(hssdk::Form& form, int32_t id) {
    hssdk::WindowFactoryT<T> factory;
    return dynamic_cast<T*>(form.getControl(id, &factory));
}

// The dialog's font given to a window the dialog made.
void useDialogFont(hssdk::Window& dialog, hssdk::Window& control) {
    HWND dialogWindow = static_cast<HWND>(dialog.getHwnd());
    HWND controlWindow = static_cast<HWND>(control.getHwnd());
    if (dialogWindow && controlWindow)
        SendMessageW(controlWindow, WM_SETFONT, SendMessageW(dialogWindow, WM_GETFONT, 0, 0), FALSE);
}

// The windows' order among their siblings is the order Tab goes: after
// the method combo the parameter rows (made last, so they start at the
// end), then the preview box, the pages' controls before the tab control
// (above it, so that it does not paint over them), the output format, the
// settings buttons, OK and Cancel. Each row goes label, edit, slider.
void stackInTabOrder(HWND dialog, const std::vector<HWND>& rowWindows) {
    std::vector<HWND> order{GetDlgItem(dialog, methodCaptionId), GetDlgItem(dialog, methodComboId)};
    order.insert(order.end(), rowWindows.begin(), rowWindows.end());
    const int64_t rest[] = {previewControlId,   previewCheckId,       histogramControlId,  channelCaptionId,
                             channelComboId,     autoLumCheckId,       autoContrastCheckId, curveComboId,
                             gammaLabelId,       gammaEditId,          gammaSliderId,       rec709CheckId,
                             invertCheckId,      curveFileCaptionId,   curveFileLabelId,    curveLoadButtonId,
                             tabControlId,       outputCaptionId,      outputFormatComboId, settingsCaptionId,
                             previousButtonId,   defaultButtonId,      loadSettingsButtonId, saveSettingsButtonId,
                             okButtonId,         cancelButtonId};
    for (int64_t id : rest) order.push_back(GetDlgItem(dialog, int(id)));
    HWND after = HWND_TOP;
    for (HWND window : order) {
        // A missing control is skipped, and the next one goes behind the last window that was
        // found, so the chain does not break.
        if (!window) continue;
        SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = window;
    }
}

} // namespace

// Ties the wait cursor to a scope, so begin and end stay paired even when the code in between
// throws.
WaitCursor::WaitCursor() {
    if (hssdk::appServices) hssdk::appServices->beginWaitCursor();
}

WaitCursor::~WaitCursor() {
    if (hssdk::appServices) hssdk::appServices->endWaitCursor();
}

// The plain behaviour used when no factory supplies a processing object: OK keeps the settings but
// changes no image.
void TonemapProcessing::onOk(TonemapDlg& dialog) {
    dialog.model.storeSettings(dialog.userProperties);
    dialog.closeDialog();
}

void TonemapProcessing::onCancel(TonemapDlg& dialog) { dialog.closeDialog(); }

TonemapDlg::TonemapDlg(hssdk::PlugInMenuItem* item, hssdk::ImageDoc* document,
                       const std::vector<std::string>& classNames, hssdk::Window* parent)
    : hssdk::Form(parent, tonemapFormId),
      menuItem(item),
      document(document),
      userProperties(hssdk::App::getUserProperties()),
      model(classNames, userProperties) {
    channelCount = int32_t(documents::channelCount(document));
    const hssdk::Size size = documents::imageSize(document);
    imageWidth = size.cx;
    imageHeight = size.cy;
    // An image with three or more channels gets four histograms, any other gets one, each with 256
    // zeroed counts.
    histograms.assign(channelCount >= 3 ? 4 : 1, std::vector<uint64_t>(256, 0));
    // The pointers are taken once the vectors have their final size; resizing histograms later
    // would leave them dangling. The list is padded with nulls to four entries, so it can be
    // indexed by channel for any image.
    for (auto& counts : histograms) histogramPointers.push_back(counts.data());
    histogramPointers.resize(4, nullptr);
    // Comes last because the factory receives this dialog and may read the fields set above, such
    // as channelCount and the document.
    processing = processingFactory ? processingFactory(*this) : nullptr;
    if (!processing) processing = std::make_unique<TonemapProcessing>();
}

TonemapDlg::~TonemapDlg() {
    // The processing goes first, while the dialog's members that it may still use exist. The font
    // is deleted last, after its use by the captions.
    processing.reset();
    valueSliders.clear();
    if (boldFont_) DeleteObject(static_cast<HFONT>(boldFont_));
}

hssdk::EventTable& TonemapDlg::getEventSupport() {
    static hssdk::EventTable events;
    return events;
}

void TonemapDlg::registerEvents() {
    // The links are static, so all dialogs share them; they name a method and not an object.
    static hssdk::LinkVoid<TonemapDlg> created(&TonemapDlg::onCreate);
    static hssdk::LinkScroll<TonemapDlg> scroll(&TonemapDlg::onScroll);
    static hssdk::LinkNotify<TonemapDlg> notify(&TonemapDlg::onNotify);
    static hssdk::LinkShow<TonemapDlg> shown(&TonemapDlg::onShow);
    static hssdk::LinkParam<TonemapDlg> selectRequest(&TonemapDlg::onSelectRequest);
    static hssdk::LinkParam<TonemapDlg> command(&TonemapDlg::onCommand);
    static hssdk::LinkVoid<TonemapDlg> destroyed(&TonemapDlg::onDestroy);
    addLink(hssdk::kEventCreated, &created);
    addLink(hssdk::kEventScroll, &scroll);
    addLink(hssdk::kEventNotify, &notify);
    addLink(hssdk::kEventShow, &shown);
    addLink(selectRequestEvent, &selectRequest);
    addLink(hssdk::kEventCommand, &command);
    addLink(hssdk::kEventDestroy, &destroyed);
}

std::string TonemapDlg::text(uint32_t id) const { return hssdk::App::loadString(id); }

void TonemapDlg::closeDialog() {
    hssdk::Window* frame = getParent();
    // The parent is closed in place of the dialog only when it is a separate tool frame. If the
    // parent is the image view itself, closing it would take the image's window along, so just the
    // dialog closes.
    if (frame && frame->getHandle() != handle && documents::imageView(document) != frame)
        frame->close();
    else
        close();
}

// --- Creation --------------------------------------------------------------------------

void TonemapDlg::onCreate() {
    // The captions in a bold variant of the dialog's font.
    if (HWND window = static_cast<HWND>(getHwnd())) {
        LOGFONTW font{};
        if (GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font)) {
            // A copy of the dialog's own font with just the weight changed, so face and size still
            // match. The dialog owns the new font and deletes it in its destructor.
            font.lfWeight = FW_BOLD;
            boldFont_ = CreateFontIndirectW(&font);
            for (int id : std::initializer_list<int>{methodCaptionId, outputCaptionId, settingsCaptionId})
                SendDlgItemMessageW(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), FALSE);
        }
    }

    // The clients of a kind of their own first: a control keeps the first
    // client made for it.
    histogramControl = controlOf<HistogramControl>(*this, int32_t(histogramControlId));
    auto* gammaEdit = controlOf<hssdk::NumFormatEdit>(*this, int32_t(gammaEditId));
    auto* gammaSlider = controlOf<hssdk::Slider>(*this, int32_t(gammaSliderId));
    auto* tabs = controlOf<hssdk::TabControl>(*this, tabControlId);
    if (tabs) {
        tabs->insertItem(0, text(32921).c_str());
        tabs->insertItem(1, text(32922).c_str());
        tabs->setCurSel(0);
    }
    // Needs the processing object, because showPage asks it for the curve mode.
    showPage(0);

    previewControl = controlOf<PreviewControl>(*this, previewControlId);
    if (!previewControl || !previewControl->setImageSize(imageWidth, imageHeight)) {
        messageBox(text(32912).c_str(), text(32907).c_str(), MB_OK | MB_ICONERROR);
        // Cancel is posted, so it reaches onCommand after this handler has returned. The rest of
        // the setup is skipped and initialized is not set.
        postEvent(hssdk::kEventCommand, cancelButtonId);
        return;
    }
    // A false answer leaves the combo boxes empty and makes no parameter rows.
    if (!processing->makePreviewBuffers(*this)) return;

    // The gamma row of the "Gamma" page.
    if (gammaEdit && gammaSlider) {
        gammaEdit->mode = hssdk::NumFormatEdit::decimalNumber;
        gammaSlider->setPageSize(5);
        model.bindGamma();
        auto gamma = std::make_shared<hssdk::ValueSlider>();
        gamma->attach(gammaSlider, gammaEdit, nullptr, "%.2f", defaultGamma, 1.0, 6.0);
        // Edit box and slider share one ValueSlider under both ids, so an event from either finds
        // the same object and the two stay in step.
        valueSliders.emplace(gammaEditId, gamma);
        valueSliders.emplace(gammaSliderId, gamma);
    }

    // "Computed" only for a document with its own curves; the combo shows
    // the mode the stages use.
    if (auto* curves = controlOf<hssdk::ComboBox>(*this, curveComboId)) {
        // The position of an entry is the curve mode it selects, so the order matters. The
        // computed entry comes last, and leaving it out does not shift the others.
        for (uint32_t id : {32906u, 32902u, 32903u}) curves->addString(text(id).c_str());
        if (processing->hasDocumentCurves()) curves->addString(text(32904).c_str());
        curves->setSelection(processing->curveMode());
    }
    if (auto* channels = controlOf<hssdk::ComboBox>(*this, channelComboId)) {
        // The position is passed on as the histogram channel: entry 0 is the first histogram, and
        // 1 to 3 exist only for images with three or more channels.
        for (uint32_t id : {32927u, 32923u, 32924u, 32925u}) channels->addString(text(id).c_str());
        channels->setSelection(0);
        if (channelCount < 3) channels->disable();
    }
    setChecked(autoLumCheckId, true);
    setChecked(autoContrastCheckId, false);
    if (channelCount < 3)
        if (hssdk::Window* box = getControl(autoContrastCheckId)) box->disable();
    if (histogramControl) {
        // Flag 1 agrees with the luminance box checked above; the contrast box, flag 2, starts
        // off.
        histogramControl->setAutoFlags(1, false);
        histogramControl->setHistogram(histogramPointers.data(), 0);
    }
    setChecked(rec709CheckId, model.transfer == 2);
    setChecked(previewCheckId, previewOn == 1);
    setChecked(invertCheckId, true);
    // Gives the processing its first transfer curves. No operator is selected at this point, so
    // nothing is restarted.
    processing->transferChanged(*this, model.transfer, defaultGamma);
    // The preview shows the tone-mapped pixels themselves, whatever display
    // values the document was given (the display options draw with them).
    processing->setRawPreview(*this, previewOn == 1);

    if (auto* formats = controlOf<hssdk::ComboBox>(*this, outputFormatComboId)) {
        for (uint32_t id : {32918u, 32919u, 32920u}) formats->addString(text(id).c_str());
        formats->setSelection(outputFormat);
    }
    showCurveControls(processing->curveMode());
    if (auto* methods = controlOf<hssdk::ComboBox>(*this, methodComboId)) {
        for (const TonemapOperator& op : model.operators) methods->addString(op.displayName.c_str());
        // Only the combo box is set here. The operator itself is selected later, through the
        // request that the show event posts. A negative result means there is nothing to
        // preselect.
        const int selection = model.preselect(menuItem, userProperties);
        if (selection >= 0) methods->setSelection(selection);
    }
    makeRows();
    initialized = 1;
}

// Three controls of the form serve as templates: their place and style are read, they are closed,
// and real windows are made from those values for each parameter. If one of them is missing, no
// rows are made.
void TonemapDlg::makeRows() {
    struct Template {
        int32_t id;
        uint32_t style = 0;
        hssdk::Rect rect{};
    } edit{editTemplateId}, slider{sliderTemplateId}, label{labelTemplateId};
    for (Template* t : {&edit, &slider, &label}) {
        hssdk::Window* window = getControl(t->id);
        if (!window) return;
        // Without the visible bit the new windows start hidden; showRows reveals those of the
        // selected operator.
        t->style = window->getStyle() & ~visibleStyle;
        t->rect = window->getWindowRect();
        hssdk::Point corners[2] = {{t->rect.left, t->rect.top}, {t->rect.right, t->rect.bottom}};
        // Window rectangles are in screen coordinates, but child windows are placed relative to
        // the dialog, so both corners are converted.
        hssdk::Window::mapPoints(nullptr, this, corners, 2);
        t->rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    // One row reaches from the top of the edit box to the bottom of the slider plus a gap of 8.
    // With an edit top at 100 and a slider bottom at 140, the step is 48.
    const int32_t step = slider.rect.bottom + 8 - edit.rect.top;
    // A separate pass, after all three were measured, so a missing template leaves the others
    // open.
    for (Template* t : {&edit, &slider, &label})
        if (hssdk::Window* window = getControl(t->id)) window->close();

    rows = model.makeRows(userProperties);
    const TonemapOperator* previous = nullptr;
    int32_t offset = 0;
    for (const ParameterRow& row : rows) {
        // Rows of different operators share the same place, since one operator's rows show at a
        // time. With a step of 48, three parameters sit at offsets 0, 48 and 96, and the next
        // operator starts at 0 again. This relies on the rows arriving grouped by operator.
        if (row.tonemapOperator != previous) offset = 0;  // each operator starts at the templates
        previous = row.tonemapOperator;
        auto at = [offset](const hssdk::Rect& r) { return hssdk::Rect{r.left, r.top + offset, r.right, r.bottom + offset}; };
        const hssdk::Rect e = at(edit.rect), s = at(slider.rect), l = at(label.rect);
        auto* editWindow = new hssdk::NumFormatEdit(this, int32_t(row.editId), "<>", e.left, e.top, e.right - e.left,
                                                    e.bottom - e.top, edit.style);
        auto* sliderWindow = new hssdk::Slider(this, int32_t(row.sliderId), s.left, s.top, s.right - s.left,
                                               s.bottom - s.top, slider.style);
        auto* labelWindow = new hssdk::Label(this, int32_t(parameterLabelId), row.setting->descriptor->label,
                                             l.left, l.top, l.right - l.left, l.bottom - l.top, label.style);
        for (hssdk::Window* window : {static_cast<hssdk::Window*>(editWindow), static_cast<hssdk::Window*>(sliderWindow),
                                      static_cast<hssdk::Window*>(labelWindow)})
            window->createWindow();
        useDialogFont(*this, *editWindow);
        useDialogFont(*this, *labelWindow);
        editWindow->mode = hssdk::NumFormatEdit::decimalNumber;
        sliderWindow->setPageSize(5);
        rowWindows_.push_back({row.editId, row.sliderId, editWindow, sliderWindow, labelWindow, row.tonemapOperator});
        // A row without a binding keeps its windows but gets no ValueSlider, so scrolling or
        // typing in it has no effect; a warning is printed instead.
        if (row.bound) {
            const ValueBinding* binding = model.findBinding(row.sliderId);
            auto value = std::make_shared<hssdk::ValueSlider>();
            value->attach(sliderWindow, editWindow, nullptr, "%.2f", row.value, binding->minimum, binding->maximum,
                          row.tonemapOperator);
            valueSliders.emplace(row.editId, value);
            valueSliders.emplace(row.sliderId, value);
        } else {
            hssdk::App::print(invalidParameterWarning(row.setting->descriptor->name));
        }
        offset += step;
    }
    orderTabStops();
}

void TonemapDlg::orderTabStops() {
    HWND dialog = static_cast<HWND>(getHwnd());
    if (!dialog) return;
    std::vector<HWND> rowOrder;
    // Uses the windows kept in rowWindows_, because the label id is the same for every row and
    // cannot tell them apart.
    for (const RowWindows& row : rowWindows_)
        for (hssdk::Window* window : {row.label, static_cast<hssdk::Window*>(row.edit), static_cast<hssdk::Window*>(row.slider)})
            rowOrder.push_back(static_cast<HWND>(window->getHwnd()));
    stackInTabOrder(dialog, rowOrder);
}

// The two pages' controls stay children of the dialog, so that what they
// tell their parent reaches the dialog; the tab shows one group at a time.
void TonemapDlg::showPage(int32_t page) {
    static const int32_t histogramPage[] = {int32_t(histogramControlId), channelCaptionId, channelComboId,
                                            autoLumCheckId, autoContrastCheckId};
    page_ = page;
    for (int32_t id : histogramPage)
        if (hssdk::Window* control = getControl(id)) page == 0 ? control->show() : control->hide();
    // The curve combo box belongs to page 1 alone. The other controls of that page also depend on
    // the curve mode, so showCurveControls decides about them.
    if (hssdk::Window* combo = getControl(curveComboId)) page == 1 ? combo->show() : combo->hide();
    showCurveControls(processing->curveMode());
    // Above the tab control, and in the order Tab goes.
    orderTabStops();
}

// The gamma controls show in gamma mode, the file controls in user mode and the invert box in user
// and computed mode. On page 0 they are all hidden, whatever the mode. page_ must therefore be set
// before this is called.
void TonemapDlg::showCurveControls(int32_t mode) {
    const bool shown = page_ == 1;
    const int32_t gammaControls[] = {int32_t(rec709CheckId), int32_t(gammaSliderId), int32_t(gammaEditId),
                                     gammaLabelId};
    const int32_t fileControls[] = {curveLoadButtonId, curveFileLabelId, curveFileCaptionId};
    auto show = [this](int32_t id, bool on) {
        if (hssdk::Window* window = getControl(id)) on ? window->show() : window->hide();
    };
    for (int32_t id : gammaControls) show(id, shown && mode == curveModeGamma);
    for (int32_t id : fileControls) show(id, shown && mode == curveModeUser);
    show(invertCheckId, shown && (mode == curveModeUser || mode == curveModeComputed));
    update();
}

void TonemapDlg::showRows(const TonemapOperator& op, bool show) {
    for (const RowWindows& row : rowWindows_) {
        // Rows are matched by the operator's address, so model.operators must not be reallocated
        // once the rows exist.
        if (row.tonemapOperator != &op) continue;
        for (hssdk::Window* window : {static_cast<hssdk::Window*>(row.edit), static_cast<hssdk::Window*>(row.slider),
                                      row.label}) {
            if (show) {
                window->show();
                window->setForeground();
            } else {
                window->hide();
            }
        }
    }
}

// --- Handlers -------------------------------------------------------------------------

void TonemapDlg::onShow(intptr_t shown) {
    // The parameter is a pointer to the flag and not the flag itself.
    const auto* flag = reinterpret_cast<const int32_t*>(shown);
    // Posted, so that choosing the operator, which can take a while, does not run inside the show
    // event.
    if (flag && *flag) postEvent(selectRequestEvent, 0);
}

void TonemapDlg::onSelectRequest(intptr_t) { selectOperator(); }

void TonemapDlg::onCommand(intptr_t id) {
    if (id == cancelButtonId) processing->onCancel(*this);
    // Posted after a settings file was loaded.
    if (id == previousButtonId) resetValues(true);
}

namespace {

constexpr const char* lastSaveKey = "tonemap.last.save.settings.file.path";
constexpr const char* lastOpenKey = "tonemap.last.open.settings.file.path";

// The replace question over the save dialog; the event's data is the group.
intptr_t saveSettingsHook(hssdk::Window* fileDialog, int64_t code, hssdk::FileDialogEvent* event) {
    if (!event || !event->data) return 0;
    return saveSettingsHookAnswer(
        int32_t(code), event->text ? event->text : "", int(event->filterIndex),
        *static_cast<const std::string*>(event->data),
        [](void* window, const char* question) {
            auto* dialog = static_cast<hssdk::Window*>(window);
            // Without a window to ask in, the answer is Cancel, so no file is replaced unasked.
            return dialog ? dialog->messageBox(question, hssdk::App::loadString(32915).c_str(), MB_OKCANCEL | MB_ICONWARNING)
                          : int32_t(IDCANCEL);
        },
        fileDialog);
}

std::string storedPath(hssdk::Properties& properties, const char* key) {
    const char* path = properties.getString(key);
    return path ? path : "";
}

} // namespace

// The settings file dialog of the current operator's group over the
// disabled frame: save with the replace question, or open; empty when
// cancelled.
hssdk::SharedRef<hssdk::FileDialogResult> TonemapDlg::settingsFileDialog(bool save) {
    // Needs a current operator; saveSettings and loadSettings check for one before they call this.
    // The hook gets a pointer to the operator's group, which stays valid because the dialog runs
    // to its end within this call.
    TonemapOperator& op = *model.currentOperator;
    const std::string filter = settingsFilter(text(32913), op.group);
    const uint32_t flags = hssdk::fileDialogPathMustExist | hssdk::fileDialogFileMustExist;
    hssdk::Window* frame = getParent();
    if (frame) frame->disable();
    hssdk::SharedRef<hssdk::FileDialogResult> chosen;
    // An exception is treated like a cancel: chosen stays empty, and the frame is enabled again
    // below, so it cannot stay locked.
    try {
        chosen = save ? hssdk::FileDialog::save(this, storedPath(userProperties, lastSaveKey).c_str(), nullptr,
                                                filter.c_str(), 1, flags, saveSettingsHook, &op.group)
                      : hssdk::FileDialog::open(this, storedPath(userProperties, lastOpenKey).c_str(), filter.c_str(),
                                                1, flags);
    } catch (const std::exception&) {
    }
    if (frame) frame->enable();
    return chosen;
}

void TonemapDlg::saveSettings() {
    TonemapOperator* op = model.currentOperator;
    if (!op) return;
    const hssdk::SharedRef<hssdk::FileDialogResult> chosen = settingsFileDialog(true);
    if (!chosen) return;
    const std::string path = hssdk::FileDialog::getPath(chosen, 0);
    const int filterIndex = int(chosen.get()->filterIndex);
    // The message shows the name settingsFileName forms from path, filter and group, as this may
    // differ from the text the user typed.
    if (!saveSettingsFile(*op, path, filterIndex, userProperties))
        messageBox(settingsWriteError(settingsFileName(path, filterIndex, op->group)).c_str(), text(112).c_str(),
                   MB_OK | MB_ICONERROR);
}

void TonemapDlg::loadSettings() {
    TonemapOperator* op = model.currentOperator;
    if (!op) return;
    const hssdk::SharedRef<hssdk::FileDialogResult> chosen = settingsFileDialog(false);
    // Loading does not touch the controls. The posted command makes onCommand call
    // resetValues(true), which brings the model and the controls up to date. After a cancel or a
    // failed load nothing is posted and the values stay as they are.
    if (chosen && loadSettingsFile(*op, hssdk::FileDialog::getPath(chosen, 0), userProperties))
        postEvent(hssdk::kEventCommand, previousButtonId);
}

void TonemapDlg::onDestroy() { processing->onDestroy(*this); }

void TonemapDlg::selectOperator() {
    auto* methods = controlOf<hssdk::ComboBox>(*this, methodComboId);
    const int selection = methods ? methods->getSelection() : -1;
    // No combo box, no selection or an index past the list leaves the present operator and its
    // preview running.
    if (selection < 0 || size_t(selection) >= model.operators.size()) return;
    stopProcessing();
    // Shows the rows of the new operator and hides the rest in one pass. The tab order is set
    // again afterwards, because showing rows may change the order of the windows.
    for (TonemapOperator& op : model.operators) showRows(op, &op == &model.operators[size_t(selection)]);
    orderTabStops();
    {
        WaitCursor wait;
        // Before the processing made the preview buffers the image stands in
        // for the preview-sized copy.
        void* image = documents::imageBuffer(document);
        void* preview = documents::previewBuffer(document, 1);
        // The model gets this dialog as its access to the controls, so values it sets come back
        // through setBindingValue and setChecked.
        model.selectOperator(size_t(selection), image, preview ? preview : image, *this, userProperties);
    }
    // Called after the block, so the wait cursor has ended and the model already has its new
    // current operator.
    processing->operatorSelected(*this, *model.currentOperator);
}

void TonemapDlg::onScroll(unsigned code, hssdk::ScrollBar& bar) {
    const int64_t id = bar.getId();
    const ValueBinding* binding = model.findBinding(id);
    hssdk::ValueSlider* value = sliderOf(id);
    // The end-of-scroll message is ignored, since the movement before it has already been handled.
    if (!binding || !value || code == endScrollCode) return;
    value->onScroll();
    // Skips the stop and restart when the slider reports the same value, which would only throw
    // away a running preview.
    if (!value->changed) return;
    stopProcessing();
    // The value is read back from the slider, so the model gets exactly what the slider shows.
    model.applySliderValue(*binding, value->slider->getValue(), *this);
    restartProcessing();
}

void TonemapDlg::onEditChanged(int64_t id) {
    const ValueBinding* binding = model.findBinding(id);
    hssdk::ValueSlider* value = sliderOf(id);
    if (!binding || !value || !value->edit) return;
    // A text that is not one number ("1.500-02", "-", "0x1"), or a number
    // out of the parameter's range, is marked, and the slider and the
    // preview show the number the box read before it was typed: never the
    // number a marked text begins with.
    auto* edit = static_cast<hssdk::NumFormatEdit*>(value->edit);
    const helioscribe::system::FollowedNumber shown = helioscribe::system::followedNumber(
        edit->readNumber(), edit->numberBeforeTyping(),
        [binding](double number) { return number >= binding->minimum && number <= binding->maximum; });
    edit->showValid(shown.taken);
    // With neither a valid text nor an earlier number there is nothing to apply; the box stays
    // marked and the preview runs on undisturbed.
    if (!shown.number) return;
    stopProcessing();
    // The edited number moves the slider, and the model then takes the slider's reading. For the
    // gamma box, with its range of 1 to 6, typing 9 is refused and the number read before typing
    // is used.
    value->setValue(*shown.number, false);
    model.applySliderValue(*binding, value->slider->getValue(), *this);
    restartProcessing();
}

// Finds a box whose text cannot be read as a number, or gives null. Boxes of other operators are
// hidden and not in use, so they do not hold up OK.
hssdk::NumFormatEdit* TonemapDlg::unreadBox() {
    for (const RowWindows& row : rowWindows_)
        if (row.tonemapOperator == model.currentOperator && row.edit && !row.edit->readNumber()) return row.edit;
    // The gamma box counts while the gamma curve is in use.
    hssdk::ValueSlider* gamma = processing->curveMode() == curveModeGamma ? sliderOf(gammaEditId) : nullptr;
    auto* gammaEdit = gamma ? static_cast<hssdk::NumFormatEdit*>(gamma->edit) : nullptr;
    return gammaEdit && !gammaEdit->readNumber() ? gammaEdit : nullptr;
}

// True goes back to the previous values and false to the defaults, as the two buttons ask for.
void TonemapDlg::resetValues(bool previous) {
    stopProcessing();
    model.resetValues(previous, *this);
    restartProcessing();
}

int TonemapDlg::onNotify(intptr_t param) {
    const auto* record = reinterpret_cast<const hssdk::NotifyEventRecord*>(param);
    const int64_t id = int64_t(record->id);
    int result = 0;
    // The processing may handle an id that also appears below; its answer then ends the matter.
    if (processing->onNotify(*this, id, param, result)) return result;
    switch (id) {
    case okButtonId:
        // A box whose text is no number keeps the dialog open, with the keys
        // in it (on its page): the value it says is not the one in use.
        if (hssdk::NumFormatEdit* wrong = unreadBox()) {
            // A hidden box here is the gamma box on the curve page, since the current operator's
            // rows are shown. Setting the tab in code sends no change notification, so showPage
            // has to be called as well.
            if (HWND box = static_cast<HWND>(wrong->getHwnd()); box && !IsWindowVisible(box))
                if (auto* tabs = controlOf<hssdk::TabControl>(*this, tabControlId)) {
                    tabs->setCurSel(1);
                    showPage(1);
                }
            wrong->refuse();
            // Returns before the processing hears of OK, so nothing is applied or stored.
            return 0;
        }
        processing->onOk(*this);
        return 0;
    case cancelButtonId:
        processing->onCancel(*this);
        return 0;
    case gammaEditId:
        onEditChanged(id);
        return 0;
    case rec709CheckId:
        // Box and gamma are kept in the operator's own descriptors, so without an operator there
        // is nowhere to write the change.
        if (TonemapOperator* op = model.currentOperator) {
            stopProcessing();
            auto* box = controlOf<hssdk::Button>(*this, int32_t(rec709CheckId));
            const bool checked = box && box->isChecked() == 1;
            writeValue(*op->rec709Descriptor, checked ? 1 : 0);
            model.transfer = checked ? 2 : 1;
            // The gamma is read from the descriptor again, so the rebuilt curves keep the value in
            // use. Transfer 2 selects the Rec. 709 curve and 1 the plain gamma curve.
            // transferChanged leaves the pipeline stopped, hence the restart that follows.
            processing->transferChanged(*this, model.transfer, readValue(*op->gammaDescriptor));
            restartProcessing();
        }
        return 0;
    case outputFormatComboId:
        if (auto* formats = controlOf<hssdk::ComboBox>(*this, outputFormatComboId))
            outputFormat = formats->getSelection();
        return 0;
    case channelComboId:
        if (auto* channels = controlOf<hssdk::ComboBox>(*this, channelComboId); channels && histogramControl)
            histogramControl->setChannel(channels->getSelection());
        return 0;
    case methodComboId:
        selectOperator();
        return 0;
    case tabControlId:
        // The index of the tab is the page number: 0 for the histogram and 1 for the curves.
        if (auto* tabs = controlOf<hssdk::TabControl>(*this, tabControlId)) showPage(tabs->getCurSel());
        return 0;
    case previousButtonId:
        resetValues(true);
        return 1;
    case defaultButtonId:
        resetValues(false);
        return 1;
    case saveSettingsButtonId:
        saveSettings();
        return 1;
    case loadSettingsButtonId:
        loadSettings();
        return 1;
    default:
        // Edit boxes of parameter rows take ids from a block of 1000 that starts at firstEditId;
        // other ids are ignored.
        if (id >= firstEditId && id < firstEditId + 1000) onEditChanged(id);
        return 0;
    }
}

// --- ParameterControls ------------------------------------------------------------------

hssdk::ValueSlider* TonemapDlg::sliderOf(int64_t id) {
    auto found = valueSliders.find(id);
    return found == valueSliders.end() ? nullptr : found->second.get();
}

// Returns what the slider really holds after the change, which can differ from the requested
// value, so the caller can go on with the number shown. Without a slider the value comes back
// unchanged.
double TonemapDlg::setBindingValue(const ValueBinding& binding, double value) {
    hssdk::ValueSlider* slider = sliderOf(binding.sliderId);
    if (!slider) return value;
    slider->setValue(value, true);
    return slider->slider->getValue();
}

void TonemapDlg::setChecked(int64_t controlId, bool checked) {
    if (auto* box = controlOf<hssdk::Button>(*this, int32_t(controlId))) box->setChecked(checked);
}

// Lets the model ask for new transfer curves without knowing the processing object.
void TonemapDlg::rebuildTransferCurves(int32_t transfer, double gamma) {
    processing->transferChanged(*this, transfer, gamma);
}

} // namespace helioscribe::quendrik
