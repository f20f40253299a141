// The image window's commands: undo and redo, save, close, colour mode and
// bit depth, resize, the rotations and flips, zoom, panning, the alpha
// display and the HDR display options, with the rules that grey and check
// them in the menus. Resize and arbitrary rotation ask in their dialogs
// first and remember the last choice in the user properties.

#include "views/ImageView.h"

#include "app/AppFrameMessage.h"
#include "app/CommandIds.h"
#include "app/HelioscribeApp.h"
#include "document/ImageDoc.h"
#include "views/ImageFrame.h"
#include "views/ResizeDlg.h"
#include "views/RotateDlg.h"

#include "helioscribe/system/Utf.h"
#include "hssdk/App.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/Properties.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"
#include "tyx/Links.h"
#include "tyx/MessageBox.h"

#include <exception>
#include <memory>
#include <string>

namespace {

// RegisterCommandEvents walks this table and links each id to OnImageCommand, plus
// EnableImageCommand when hasEnableRule admits it. A command that is missing here gets no link
// from the view, even if the switches below have a case for it. A new command therefore needs an
// entry here, a case on the run path and, unless exempted, a case in ImageCommandState.
constexpr unsigned commands[] = {
    CMD_EDIT_UNDO,          CMD_EDIT_REDO,          CMD_FILE_SAVE,           CMD_FILE_SAVE_AS,
    CMD_FILE_CLOSE,         CMD_IMAGE_GRAYSCALES,   CMD_IMAGE_RGB,           CMD_IMAGE_8_BIT,
    CMD_IMAGE_16_BIT,       CMD_IMAGE_32_BIT,       CMD_IMAGE_RESIZE,        CMD_IMAGE_RESIZE_KEY,
    CMD_IMAGE_ROTATE_90,    CMD_IMAGE_ROTATE_180,   CMD_IMAGE_ROTATE_270,    CMD_IMAGE_ROTATE_ARBITRARY,
    CMD_IMAGE_FLIP_HORIZONTAL, CMD_IMAGE_FLIP_VERTICAL, CMD_VIEW_ZOOM_IN,    CMD_VIEW_ZOOM_IN_PAGE,
    CMD_VIEW_ZOOM_OUT,      CMD_VIEW_ZOOM_OUT_PAGE, CMD_VIEW_FIT,            CMD_VIEW_FIT_KEYPAD,
    CMD_VIEW_ACTUAL_SIZE,   CMD_VIEW_ACTUAL_SIZE_KEYPAD, CMD_VIEW_PANNING,   CMD_VIEW_ALPHA,
    CMD_VIEW_DISPLAY_OPTIONS,
};

// Commands the view does not grey: the main frame names Undo and Redo, and
// the second resize key has no rule of its own.
bool hasEnableRule(unsigned id) {
    // An id let through without a case in ImageCommandState would reach its default answer and
    // stay grey for good.
    return id != CMD_EDIT_UNDO && id != CMD_EDIT_REDO && id != CMD_IMAGE_RESIZE_KEY;
}

bool isDepthCommand(unsigned id) { return id == CMD_IMAGE_8_BIT || id == CMD_IMAGE_16_BIT || id == CMD_IMAGE_32_BIT; }

// Whatever is not the 8 or 16 bit command comes out as 32, so the caller must already know that id
// is a depth command.
int depthOf(unsigned id) { return id == CMD_IMAGE_8_BIT ? 8 : id == CMD_IMAGE_16_BIT ? 16 : 32; }

// The user's properties, or null while there are none.
std::unique_ptr<hssdk::Properties> userProperties() {
    // A wrapper whose handle is null is dropped and null returned, so callers need to test only
    // the pointer.
    auto properties = std::make_unique<hssdk::Properties>(hssdk::App::getUserProperties());
    return properties->handle ? std::move(properties) : nullptr;
}

} // namespace

// Short form for callers that know only whether a preview is shown. The zoom, alpha and panning
// facts keep the values ViewFacts starts with, and the answers of those commands follow from them.
ImageView::CommandState ImageView::ImageCommandState(unsigned id, ImageDoc& document, bool viewPreviewing) {
    ViewFacts view;
    view.previewing = viewPreviewing;
    return ImageCommandState(id, document, view);
}

// Answers from the document and the passed facts alone and never looks at the window. The first
// value of each result is whether the command is enabled, the second whether it is checked.
ImageView::CommandState ImageView::ImageCommandState(unsigned id, ImageDoc& document, const ViewFacts& view) {
    const bool idle = !document.IsBusy();
    const bool hasPixels = document.GetImageBuffer().handle != nullptr;
    // This asks the document, while view.previewing is what the caller saw. EnableImageCommand
    // merges the document's preview into the latter, so from the menus the mode and depth rules
    // heed both.
    const bool noPreview = !document.IsPreviewActive();
    const int bits = document.GetBitsPerSample();
    // With another depth, 12 for example, the colour mode and depth commands are all grey and
    // unchecked.
    const bool knownDepth = bits == 8 || bits == 16 || bits == 32;
    const int photometric = document.GetPhotometric();
    const bool warpable = noPreview && idle && document.IsEditable();
    switch (id) {
        case CMD_FILE_SAVE:
            // Save needs unsaved changes. Save As does without them but asks IsSaveable instead.
            return {hasPixels && document.IsModified() && noPreview && idle, false};
        case CMD_FILE_SAVE_AS:
            return {document.IsSaveable() && hasPixels && noPreview && idle, false};
        case CMD_FILE_CLOSE:
            return {idle, false};
        case CMD_IMAGE_GRAYSCALES:
            if (!knownDepth || view.previewing || !idle) return {false, false};
            // Values below 2 count as grey. With 1 and pixels the item is enabled and checked,
            // with 1 and no pixels it is neither, and with 2 it is enabled and unchecked.
            return {photometric >= 2 || hasPixels, photometric < 2 && hasPixels};
        case CMD_IMAGE_RGB:
            if (!knownDepth || !idle || !hasPixels) return {false, false};
            // Only exactly 2 is checked, so a higher value leaves both mode items unchecked. The
            // check mark stays during a preview while the item is grey, whereas the greyscale item
            // loses both.
            return {!view.previewing, photometric == 2};
        case CMD_IMAGE_8_BIT:
        case CMD_IMAGE_16_BIT:
        case CMD_IMAGE_32_BIT:
            if (!idle || !hasPixels || !knownDepth) return {false, false};
            // The current depth stays enabled as well as checked: at 16 bits the 16-bit item can
            // still be chosen.
            return {!view.previewing, bits == depthOf(id)};
        case CMD_IMAGE_RESIZE:
        case CMD_IMAGE_ROTATE_90:
        case CMD_IMAGE_ROTATE_180:
        case CMD_IMAGE_ROTATE_270:
        case CMD_IMAGE_ROTATE_ARBITRARY:
        case CMD_IMAGE_FLIP_HORIZONTAL:
        case CMD_IMAGE_FLIP_VERTICAL:
            return {warpable, false};
        case CMD_VIEW_ZOOM_IN:
        case CMD_VIEW_ZOOM_IN_PAGE:
        case CMD_VIEW_ZOOM_OUT:
        case CMD_VIEW_ZOOM_OUT_PAGE:
            // During a preview, zooming is allowed only at full size, since a reduced preview has
            // a zoom of its own. If the document previews but the view shows nothing of it,
            // fullSizePreview is false and zooming is grey too.
            return {hasPixels && (!view.previewing || view.fullSizePreview), false};
        case CMD_VIEW_FIT:
        case CMD_VIEW_FIT_KEYPAD:
            return {hasPixels, false};
        case CMD_VIEW_ACTUAL_SIZE:
        case CMD_VIEW_ACTUAL_SIZE_KEYPAD:
            // The comparison is exact, so a zoom even slightly off 1 keeps the command enabled.
            return {hasPixels && view.zoom != 1.0, false};
        case CMD_VIEW_PANNING:
            return {hasPixels, view.panningEnabled};
        case CMD_VIEW_ALPHA:
            return {hasPixels && document.GetAlphaType() != 0, view.alphaEnabled};
        case CMD_VIEW_DISPLAY_OPTIONS:
            return {document.IsFloatImage() && noPreview && idle, false};
        default:
            return {false, false};
    }
}

// Runs the commands that need nothing but the document and passes on its answer. An id without a
// case gives false. The dialogs, the view's own commands and the messages to the frame are handled
// in OnImageCommand before it gets here.
bool ImageView::RunImageCommand(unsigned id, ImageDoc& document) {
    switch (id) {
        case CMD_EDIT_UNDO:
            return document.Undo();
        case CMD_EDIT_REDO:
            return document.Redo();
        case CMD_IMAGE_GRAYSCALES:
            // The first argument agrees with the photometric values that ImageCommandState tests:
            // 1 lies in its grey range and 2 is RGB.
            return document.SetColorMode(1, true, true, 1, nullptr, nullptr);
        case CMD_IMAGE_RGB:
            return document.SetColorMode(2, true, true, 1, nullptr, nullptr);
        case CMD_IMAGE_ROTATE_90:
            return document.Rotate(90.0, nullptr, 1, 0, false, 1, nullptr, nullptr);
        case CMD_IMAGE_ROTATE_180:
            return document.Rotate(180.0, nullptr, 1, 0, false, 1, nullptr, nullptr);
        case CMD_IMAGE_ROTATE_270:
            return document.Rotate(270.0, nullptr, 1, 0, false, 1, nullptr, nullptr);
        case CMD_IMAGE_FLIP_HORIZONTAL:
            return document.FlipHorizontal(1, nullptr, nullptr);
        case CMD_IMAGE_FLIP_VERTICAL:
            return document.FlipVertical(1, nullptr, nullptr);
        default:
            // The test must come first: depthOf would turn an unknown id into 32 and convert the
            // image.
            return isDepthCommand(id) && document.SetBitsPerSample(depthOf(id), true, true, 1, nullptr, nullptr);
    }
}

// The new size starts equal to the current one, so OK without an edit leaves them equal and
// ResizeCommand skips the resampling.
ResizeParameters ImageView::ResizeParametersOf(ImageDoc& document) {
    ResizeParameters parameters;
    const std::unique_ptr<hssdk::Properties> properties = userProperties();
    const char* filter = properties ? properties->getString("last.resample.filter") : nullptr;
    // The name is taken over while the properties object still exists. Without properties, or
    // without the key, the choice is lanczos.
    parameters.filter = filter ? filter : "lanczos";
    parameters.documentName = document.GetTitle();
    parameters.width = document.GetWidth();
    parameters.height = document.GetHeight();
    parameters.newWidth = parameters.width;
    parameters.newHeight = parameters.height;
    parameters.channelCount = uint64_t(document.GetChannelCount());
    parameters.bitsPerSample = uint32_t(document.GetBitsPerSample());
    // Both sides become double before the division: 4000 by 3000 gives 1.333, where integers would
    // give 1. A height of 0 gives 1.0 instead of a division by zero.
    parameters.aspectRatio = parameters.height ? double(parameters.width) / double(parameters.height) : 1.0;
    if (document.GetDirectory().handle) {
        // An entry without values is passed over, so getDouble(0) has an element to read.
        // Otherwise the resolution keeps its starting value.
        const hssdk::ImageDirectoryEntry resolution = document.GetDirectory().find(282);
        if (resolution.handle && resolution.getCount() > 0) parameters.resolution = resolution.getDouble(0);
    }
    return parameters;
}

// Each remembered value replaces its default only if the key exists, so a partly filled set of
// properties still gives a full set of parameters.
RotateParameters ImageView::RotateParametersOf(ImageDoc& document) {
    RotateParameters parameters;
    if (const std::unique_ptr<hssdk::Properties> properties = userProperties()) {
        if (const char* filter = properties->getString("last.rotate.filter")) parameters.filter = filter;
        if (properties->contains("last.rotate.angle")) parameters.angle = properties->getDouble("last.rotate.angle");
        if (properties->contains("last.rotate.overflow.method"))
            parameters.overflowMethod = properties->getInt("last.rotate.overflow.method");
        if (properties->contains("last.rotate.bk.color"))
            parameters.backgroundColour = uint32_t(properties->getInt("last.rotate.bk.color"));
        // Keeps the low 24 bits. A stored -1 arrives as 0xFFFFFFFF and becomes 0xFFFFFF.
        parameters.backgroundColour &= 0xFFFFFF;
        if (properties->contains("last.rotate.keep.original.size"))
            parameters.keepSize = properties->getInt("last.rotate.keep.original.size") != 0 ? 1 : 0;
    }
    // The user configuration is outside input: a method the list does not
    // hold crops.
    if (parameters.overflowMethod < 0 || parameters.overflowMethod > 2) parameters.overflowMethod = 0;
    // Has to follow the reading of the properties, since it overrides a remembered colour.
    if (document.GetAlphaType() == 1) parameters.backgroundColour = 0;
    return parameters;
}

// The dialog receives the address of parameters and the choice is read back from there, so the
// structure must outlive the dialog. Errors from the backup, the dialog and the resampling all end
// in one message box.
void ImageView::ResizeCommand(ImageDoc& document, tyx::Window* owner) {
    ResizeParameters parameters = ResizeParametersOf(document);
    try {
        // Runs before the user has chosen, so a cancelled resize has started it too. If it throws,
        // no dialog opens.
        document.StartBackup();
        ResizeDlg dialog(owner, &parameters, tyx::currentApplication());
        // Cancel leaves before the image is changed or the filter remembered.
        if (dialog.DoModal() != IDOK) return;
        // Paints what the closed dialog uncovered before the resampling occupies this thread.
        if (HWND main = HelioscribeApp::MainWindowHandle()) ::UpdateWindow(main);
        // An unchanged size, 800 by 600 confirmed as 800 by 600, skips the resampling, but the
        // filter is still remembered below.
        if (parameters.newWidth != parameters.width || parameters.newHeight != parameters.height)
            document.Resample(parameters.newWidth, parameters.newHeight, parameters.filterParameter,
                              parameters.filter.c_str(), 1, nullptr, nullptr);
        if (const std::unique_ptr<hssdk::Properties> properties = userProperties())
            properties->setString("last.resample.filter", parameters.filter.c_str());
    } catch (const std::exception& error) {
        ShowCommandError(owner, error.what());
    }
}

// Works like ResizeCommand, except that nothing is compared afterwards: OK rotates even by an
// angle of 0.
void ImageView::RotateCommand(ImageDoc& document, tyx::Window* owner) {
    RotateParameters parameters = RotateParametersOf(document);
    try {
        // The state before the change is written while the user chooses,
        // as for a resize, instead of between OK and the rotation.
        document.StartBackup();
        // Lives on the stack until the command returns, so it is still there while the dialog
        // runs.
        hssdk::Window parent(owner);
        // The host deletes the dialog with its window.
        auto* dialog = new RotateDlg(&parent, &parameters);
        if (dialog->doModal() != IDOK) return;
        document.Rotate(parameters.angle, parameters.filter.c_str(), parameters.overflowMethod,
                        parameters.backgroundColour, parameters.keepSize != 0, 1, nullptr, nullptr);
        // Reached only if Rotate did not throw, so a choice that failed is not remembered.
        if (const std::unique_ptr<hssdk::Properties> properties = userProperties()) {
            properties->setString("last.rotate.filter", parameters.filter.c_str());
            properties->setDouble("last.rotate.angle", parameters.angle);
            properties->setInt("last.rotate.overflow.method", parameters.overflowMethod);
            // Stored as a signed number. RotateParametersOf casts it back to unsigned, which keeps
            // the bits.
            properties->setInt("last.rotate.bk.color", int32_t(parameters.backgroundColour));
            properties->setInt("last.rotate.keep.original.size", parameters.keepSize);
        }
    } catch (const std::exception& error) {
        ShowCommandError(owner, error.what());
    }
}

// With a live window the box belongs to it and bears its title. Without one the box has no owner
// and no caption, and the text is converted from UTF-8 here.
void ImageView::ShowCommandError(tyx::Window* owner, const char* text) {
    if (owner && owner->GetHandle()) {
        const std::string caption = owner->GetText();
        owner->MessageBox(text, caption.c_str(), MB_ICONERROR);
        return;
    }
    tyx::showMessageBox(nullptr, helioscribe::system::utf8ToWide(text).c_str(), L"", MB_ICONERROR);
}

// The links are static because AddLink receives their addresses, which must stay valid after this
// returns. They hold member functions and no view, so all image views can share them.
void ImageView::RegisterCommandEvents() {
    static tyx::LinkParam<ImageView> command(&ImageView::OnImageCommand);
    static tyx::LinkCommandEnable<ImageView> enable(&ImageView::EnableImageCommand);
    for (const unsigned id : commands) {
        AddLink(tyx::EventKey(WM_COMMAND, id, id, 0), &command);
        if (hasEnableRule(id)) AddLink(tyx::EventKey(0x7FFF, id, id, 0), &enable);
    }
}

// Sorts the commands into three groups: those sent on to the windows above, those the view carries
// out itself, and the rest, which go to the document through RunImageCommand.
void ImageView::OnImageCommand(WPARAM command, LPARAM) {
    auto* document = dynamic_cast<ImageDoc*>(GetDocument());
    if (!document) return;
    // The high word of WM_COMMAND differs between a menu choice and an accelerator key, so only
    // the low word identifies the command.
    const unsigned id = LOWORD(command);
    switch (id) {
        case CMD_FILE_SAVE:
        case CMD_FILE_SAVE_AS:
            // The message is sent, so the call returns only after the main window has handled it.
            // The inner cast matters: LPARAM carries a bare address, and that of the tyx::Document
            // base may differ from that of the ImageDoc.
            if (HWND main = HelioscribeApp::MainWindowHandle())
                ::SendMessageW(main, id == CMD_FILE_SAVE ? AppFrameMessage::SaveDocument : AppFrameMessage::SaveDocumentAs,
                             0, reinterpret_cast<LPARAM>(static_cast<tyx::Document*>(document)));
            return;
        case CMD_FILE_CLOSE:
            // Posted rather than sent, because closing can destroy this view while its handler is
            // still running.
            if (HWND parent = ParentHandle()) ::PostMessageW(parent, WM_CLOSE, 0, 0);
            return;
        case CMD_IMAGE_RESIZE:
        case CMD_IMAGE_RESIZE_KEY:
            ResizeCommand(*document, this);
            return;
        case CMD_IMAGE_ROTATE_ARBITRARY:
            RotateCommand(*document, this);
            return;
        case CMD_VIEW_ZOOM_IN:
        case CMD_VIEW_ZOOM_IN_PAGE:
            ZoomIn();
            return;
        case CMD_VIEW_ZOOM_OUT:
        case CMD_VIEW_ZOOM_OUT_PAGE:
            ZoomOut();
            return;
        case CMD_VIEW_FIT:
        case CMD_VIEW_FIT_KEYPAD:
            FitToView();
            return;
        case CMD_VIEW_ACTUAL_SIZE:
        case CMD_VIEW_ACTUAL_SIZE_KEYPAD:
            ActualSize();
            return;
        case CMD_VIEW_PANNING:
            SetPanningEnabled(!IsPanningEnabled());
            return;
        case CMD_VIEW_ALPHA:
            SetAlphaEnabled(!IsAlphaEnabled());
            // Paint reads the alpha setting, so the switch shows only once the whole client area
            // is drawn again.
            if (GetHandle()) ::InvalidateRect(GetHandle(), nullptr, TRUE);
            return;
        case CMD_VIEW_DISPLAY_OPTIONS:
            // A parent that is not an ImageFrame has no such options, and the command does
            // nothing.
            if (auto* frame = tyx::DispatchCast::To<ImageFrame>(GetParent())) frame->ShowDisplayOptions();
            return;
        default:
            break;
    }
    const bool waits = id == CMD_EDIT_UNDO || id == CMD_EDIT_REDO;
    if (waits) {
        tyx::Application* application = GetApplication();
        if (application) application->BeginWaitCursor();
        RunImageCommand(id, *document);
        if (application) application->EndWaitCursor();
        return;
    }
    try {
        RunImageCommand(id, *document);
    } catch (const std::exception& error) {
        // Rotations and flips report what stopped them; the other commands
        // leave their errors to the framework.
        const bool warps = id == CMD_IMAGE_ROTATE_90 || id == CMD_IMAGE_ROTATE_180 || id == CMD_IMAGE_ROTATE_270 ||
                           id == CMD_IMAGE_FLIP_HORIZONTAL || id == CMD_IMAGE_FLIP_VERTICAL;
        if (!warps) throw;
        ShowCommandError(this, error.what());
    }
}

ImageView::ViewFacts ImageView::CurrentViewFacts() const {
    ViewFacts facts;
    facts.previewing = IsPreviewShown();
    // Both preview facts are false while no preview is shown. A reduced preview sets only the
    // first.
    facts.fullSizePreview = IsPreviewShown() && !IsReducedPreview();
    facts.zoom = zoom_;
    facts.alphaEnabled = IsAlphaEnabled();
    facts.panningEnabled = IsPanningEnabled();
    return facts;
}

// Without an enabler or an image document the item is left as it is.
void ImageView::EnableImageCommand(tyx::CommandEnabler* enabler) {
    auto* document = dynamic_cast<ImageDoc*>(GetDocument());
    if (!enabler || !document) return;
    ViewFacts facts = CurrentViewFacts();
    // The mode and depth rules count the document's own preview too.
    facts.previewing = facts.previewing || document->IsPreviewActive();
    const CommandState state = ImageCommandState(enabler->id, *document, facts);
    enabler->Enable(state.enabled);
    enabler->SetCheck(state.checked ? 1 : 0);
}
