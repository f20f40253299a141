// The image view's commands that change its document: undo and redo, the
// flips and the rotations by 90, 180 and 270 degrees, colour mode and bit
// depth, with the rules that grey and check them in the menus.

#include "views/ImageView.h"

#include "app/CommandIds.h"
#include "document/ImageDoc.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"
#include "tyx/Links.h"

namespace {

constexpr unsigned commands[] = {
    CMD_EDIT_UNDO,        CMD_EDIT_REDO,         CMD_IMAGE_GRAYSCALES,      CMD_IMAGE_RGB,
    CMD_IMAGE_8_BIT,      CMD_IMAGE_16_BIT,      CMD_IMAGE_32_BIT,          CMD_IMAGE_ROTATE_90,
    CMD_IMAGE_ROTATE_180, CMD_IMAGE_ROTATE_270,  CMD_IMAGE_FLIP_HORIZONTAL, CMD_IMAGE_FLIP_VERTICAL,
};

bool isDepthCommand(unsigned id) { return id == CMD_IMAGE_8_BIT || id == CMD_IMAGE_16_BIT || id == CMD_IMAGE_32_BIT; }

int depthOf(unsigned id) { return id == CMD_IMAGE_8_BIT ? 8 : id == CMD_IMAGE_16_BIT ? 16 : 32; }

} // namespace

ImageView::CommandState ImageView::ImageCommandState(unsigned id, ImageDoc& document, bool viewPreviewing) {
    const bool idle = !document.IsBusy();
    const bool hasPixels = document.GetImageBuffer().handle != nullptr;
    const int bits = document.GetBitsPerSample();
    const bool knownDepth = bits == 8 || bits == 16 || bits == 32;
    const int photometric = document.GetPhotometric();
    switch (id) {
        case CMD_IMAGE_GRAYSCALES:
            if (!knownDepth || viewPreviewing || !idle) return {false, false};
            return {photometric >= 2 || hasPixels, photometric < 2 && hasPixels};
        case CMD_IMAGE_RGB:
            if (!knownDepth || !idle || !hasPixels) return {false, false};
            return {!viewPreviewing, photometric == 2};
        case CMD_IMAGE_8_BIT:
        case CMD_IMAGE_16_BIT:
        case CMD_IMAGE_32_BIT:
            if (!idle || !hasPixels || !knownDepth) return {false, false};
            return {!viewPreviewing, bits == depthOf(id)};
        case CMD_IMAGE_ROTATE_90:
        case CMD_IMAGE_ROTATE_180:
        case CMD_IMAGE_ROTATE_270:
        case CMD_IMAGE_FLIP_HORIZONTAL:
        case CMD_IMAGE_FLIP_VERTICAL:
            return {!document.IsPreviewActive() && idle && document.IsEditable(), false};
        default:
            return {false, false};
    }
}

bool ImageView::RunImageCommand(unsigned id, ImageDoc& document) {
    switch (id) {
        case CMD_EDIT_UNDO:
            return document.Undo();
        case CMD_EDIT_REDO:
            return document.Redo();
        case CMD_IMAGE_GRAYSCALES:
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
            return isDepthCommand(id) && document.SetBitsPerSample(depthOf(id), true, true, 1, nullptr, nullptr);
    }
}

void ImageView::RegisterCommandEvents() {
    static tyx::LinkParam<ImageView> command(&ImageView::OnImageCommand);
    static tyx::LinkCommandEnable<ImageView> enable(&ImageView::EnableImageCommand);
    for (const unsigned id : commands) {
        AddLink(tyx::EventKey(WM_COMMAND, id, id, 0), &command);
        // Undo and Redo are the main frame's to grey and name.
        if (id != CMD_EDIT_UNDO && id != CMD_EDIT_REDO) AddLink(tyx::EventKey(0x7FFF, id, id, 0), &enable);
    }
}

void ImageView::OnImageCommand(WPARAM command, LPARAM) {
    auto* document = dynamic_cast<ImageDoc*>(GetDocument());
    if (!document) return;
    const unsigned id = LOWORD(command);
    const bool waits = id == CMD_EDIT_UNDO || id == CMD_EDIT_REDO;
    tyx::Application* application = GetApplication();
    if (waits && application) application->BeginWaitCursor();
    RunImageCommand(id, *document);
    if (waits && application) application->EndWaitCursor();
}

void ImageView::EnableImageCommand(tyx::CommandEnabler* enabler) {
    auto* document = dynamic_cast<ImageDoc*>(GetDocument());
    if (!enabler || !document) return;
    const CommandState state = ImageCommandState(enabler->id, *document, IsPreviewShown() || document->IsPreviewActive());
    enabler->Enable(state.enabled);
    enabler->SetCheck(state.checked ? 1 : 0);
}
