// The image document's changes through a view that runs every request at
// once: refusals, results applied before the request returns, the hint the
// views get, the error box of a failure, and undo and redo with their
// scratch files, all gone with the document.

#include "DocumentFixture.h"

#include "app/AppFrame.h"
#include "app/CommandIds.h"
#include "app/ResourceIds.h"
#include "views/ImageView.h"
#include "document/DocState.h"
#include "document/ImageDoc.h"

#include "ApplicationFixture.h"
#include "DialogInput.h"
#include "ModalDriver.h"

#include "hssdk/DisplayBufferUtil.h"
#include "tyx/Links.h"
#include "tyx/MessageBox.h"
#include "tyx/View.h"

#include <algorithm>
#include <stdexcept>
#include <memory>

using namespace doctest;
using helioscribe::testing::ModalDriver;

namespace {

// Runs what the document requests on the calling thread (the GUI thread)
// and records the hints.
class RunningView : public tyx::View {
    TYX_DISPATCH_CLASS(RunningView)
public:
    explicit RunningView(tyx::Document* document) : View(document) {}
    const char* GetTypeName() const override { return "Running"; }
    // The window is a plain member that this class never creates, so the document gets a valid
    // pointer but no real window behind it.
    tyx::Window* GetWindow() override { return &window; }

    // The return value is the answer the document sees. Only a display query made before a buffer
    // exists gets 0; every other code, including those without a case here, gets 1.
    UINT OnHint(UINT code, LPARAM parameter) {
        // The code is recorded before it is handled. A hint that arrives while runner.Run below is
        // still on the stack therefore stands after its RunAction in the list.
        hints.push_back(code);
        switch (code) {
            case ImageDocHint::RunAction: {
                const auto* record = reinterpret_cast<const ActionRunRecord*>(parameter);
                // Run gets the action, callback, data, completion and owner straight from the
                // record. The tests check the document right after a request returns, so the work
                // and its completion must be over when this call ends.
                runner.Run(record->action, 0, record->callback, record->data, record->completion, record->owner);
                return 1;
            }
            case ImageDocHint::ImageChanged:
                // The record is copied, because the parameter is only a pointer to something the
                // sender holds. A hint without a record is stored as {nullptr, -1}, which is how a
                // test recognises a change that brought no new display buffer.
                changes.push_back(parameter ? *reinterpret_cast<ImageChangedRecord*>(parameter)
                                            : ImageChangedRecord{nullptr, -1});
                // A new display buffer replaces the view's own, so the next QueryDisplayBuffer
                // hands out the buffer of the latest change. A change without one leaves the
                // current buffer in place.
                if (parameter && changes.back().displayBuffer) display = *changes.back().displayBuffer;
                return 1;
            case ImageDocHint::ShowError: {
                const auto* record = reinterpret_cast<const ImageErrorRecord*>(parameter);
                // Caption and text are joined with " | ", so one string comparison covers both,
                // and the size of the list gives the number of boxes.
                boxes.push_back(std::string(record->caption) + " | " + record->text);
                return 1;
            }
            case ImageDocHint::QueryDisplayBuffer:
                // The parameter is the address of a pointer that receives the address of the
                // member itself, not a copy. With no handle yet the pointer is left untouched and
                // the answer is 0.
                if (!display.handle) return 0;
                *reinterpret_cast<hssdk::ImageBuffer**>(parameter) = &display;
                return 1;
            default:
                return 1;
        }
    }

    tyx::Window window;
    ActionRunner runner;
    std::vector<UINT> hints;
    std::vector<ImageChangedRecord> changes;
    std::vector<std::string> boxes;
    // Starts without a handle; show() gives it a buffer of the layout's size, and ImageChanged may
    // replace it.
    hssdk::ImageBuffer display{nullptr};
};

TYX_DISPATCH_TOKEN(RunningView)
void* RunningView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : View::CastTo(token); }
void RunningView::RegisterEvents() {
    // The link holds a pointer to the method and no view, so a single static one serves every
    // RunningView. It also outlives the views that were given its address.
    static tyx::LinkTyxNotifyView<RunningView> hint(&RunningView::OnHint);
    // One key spans the codes 100 to 115. Codes below that, such as the 3 and 4 that HintView
    // registers one by one, are not part of it.
    AddLink(tyx::EventKey(tyx::Document::kViewMessage, 100, 115, 0), &hint);
    View::RegisterEvents();
}

// Gives each test a fresh ImageDoc with one RunningView attached. The document is held by a bare
// pointer because its lifetime hangs on the view: close() ends both, either in the middle of a
// test or from TearDown.
class ImageDocActionsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        document = new ImageDoc;
        view = std::make_unique<RunningView>(document);
        document->AddView(view.get());
    }
    void TearDown() override {
        // A test may already have closed the document itself; the empty view pointer shows that,
        // and close() must not run a second time on a document that is gone.
        if (view) close();
        DocumentTest::TearDown();
    }
    // The document goes with its last view.
    void close() {
        // The view has to be alive while the document detaches it, so the reset comes second.
        // After this call the document pointer is dangling and must not be used, not even to read
        // a count.
        document->RemoveView(view.get());
        view.reset();
    }
    // Puts an image into the document without loading a file. The layout's numbers are width,
    // height, samples per pixel, bits per sample, sample format and photometric value, so {8, 6,
    // 4, 32, 3, 2} is an 8 x 6 RGBA float image.
    void show(const ImageLayout& layout) {
        document->RestoreState(makeState(layout));
        view->display = hssdk::DisplayBufferUtil::create(layout.width, layout.height);
    }
    std::vector<std::string> liveFiles() {
        std::vector<std::string> files = document->GetBackupFiles();
        // Keeps only what follows the last backslash. A name without one stays whole, because
        // find_last_of gives npos and npos + 1 wraps to 0.
        for (std::string& f : files) f = f.substr(f.find_last_of('\\') + 1);
        // Sorted, so that a comparison with scratchFiles() does not depend on the order in which
        // the document lists its files.
        std::sort(files.begin(), files.end());
        return files;
    }

    ImageDoc* document = nullptr;
    std::unique_ptr<RunningView> view;
};

TEST_F(ImageDocActionsTest, RefusalsRequestNothing) {
    const struct {
        const char* what;
        ImageLayout layout;
        bool busy;
        std::function<bool(ImageDoc&)> operation;
    } cases[] = {
        {"flip of an image the operations do not take", {4, 4, 2, 8, 1, 2}, false,
         [](ImageDoc& d) { return d.FlipHorizontal(0, nullptr, nullptr); }},
        {"flip while busy", {4, 4, 3, 8, 1, 2}, true, [](ImageDoc& d) { return d.FlipVertical(0, nullptr, nullptr); }},
        {"rotation while busy", {4, 4, 3, 8, 1, 2}, true,
         [](ImageDoc& d) { return d.Rotate(90, nullptr, 1, 0, false, 0, nullptr, nullptr); }},
        {"resize while busy", {4, 4, 3, 8, 1, 2}, true,
         [](ImageDoc& d) { return d.Resample(2, 2, 1.0, nullptr, 0, nullptr, nullptr); }},
        {"mode while busy", {4, 4, 3, 8, 1, 2}, true,
         [](ImageDoc& d) { return d.SetColorMode(1, true, true, 0, nullptr, nullptr); }},
        {"depth while busy", {4, 4, 3, 8, 1, 2}, true,
         [](ImageDoc& d) { return d.SetBitsPerSample(16, true, true, 0, nullptr, nullptr); }},
        {"the same mode", {4, 4, 3, 8, 1, 2}, false,
         [](ImageDoc& d) { return d.SetColorMode(2, true, true, 0, nullptr, nullptr); }},
        {"mode 3", {4, 4, 3, 8, 1, 2}, false,
         [](ImageDoc& d) { return d.SetColorMode(3, true, true, 0, nullptr, nullptr); }},
        {"the same depth", {4, 4, 3, 8, 1, 2}, false,
         [](ImageDoc& d) { return d.SetBitsPerSample(8, true, true, 0, nullptr, nullptr); }},
        {"12 bits", {4, 4, 3, 8, 1, 2}, false,
         [](ImageDoc& d) { return d.SetBitsPerSample(12, true, true, 0, nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.layout);
        // Restoring the state in show() may itself send hints; clearing the list here leaves only
        // those of the operation under test.
        view->hints.clear();
        // A pending action is what makes the document busy. It is removed straight after the call,
        // so the next case starts with an idle document.
        if (c.busy) document->AddPendingAction();
        EXPECT_FALSE(c.operation(*document));
        if (c.busy) document->RemovePendingAction();
        // No hint at all means that nothing was asked to run and no error box was requested
        // either: the false return value is the whole refusal.
        EXPECT_TRUE(view->hints.empty());
    }
}

TEST_F(ImageDocActionsTest, ASynchronousChangeIsAppliedBeforeItsRequestReturns) {
    show({40, 30, 3, 8, 1, 2});
    // Remembered so that the rotation further down can be shown to have put another display buffer
    // in its place.
    const void* display = view->display.handle;
    ASSERT_TRUE(document->SetBitsPerSample(16, true, true, 0, nullptr, nullptr));
    EXPECT_EQ(document->GetBitsPerSample(), 16);
    EXPECT_FALSE(document->IsBusy());
    EXPECT_TRUE(document->IsModified());
    // The change arrived through the hint during the request. Going from 8 to 16 bits leaves the
    // image at 40 x 30, so the present display buffer still fits.
    ASSERT_EQ(view->changes.size(), 1u);
    EXPECT_EQ(view->changes[0].afterAction, -1);  // same display, same size: no record

    ASSERT_TRUE(document->Rotate(90, nullptr, 1, 0, false, 0, nullptr, nullptr));
    ASSERT_EQ(view->changes.size(), 2u);
    // Turning 40 x 30 by 90 degrees gives 30 x 40, which the old display buffer cannot hold. This
    // time the hint carries a record with a new buffer, and the view takes it over.
    EXPECT_EQ(view->changes[1].afterAction, 1);
    ASSERT_NE(view->changes[1].displayBuffer, nullptr);
    EXPECT_NE(view->display.handle, display);
    EXPECT_EQ(document->GetWidth(), 30);
    EXPECT_EQ(document->GetHeight(), 40);
    // One state for the depth change and one for the rotation; the newest carries the name of the
    // rotation.
    EXPECT_EQ(document->GetUndoCount(), 2u);
    EXPECT_STREQ(document->GetLastUndoState()->getName(), "Rotate image");
    EXPECT_TRUE(view->boxes.empty());
}

TEST_F(ImageDocActionsTest, AFailureShowsOneBoxAndChangesNothing) {
    show({8, 6, 3, 8, 1, 2});
    document->SetModified(false);
    // The handle is compared later instead of the pixels: a failed change must leave the very same
    // buffer in the document, not an equal copy.
    const void* image = document->GetImageBuffer().handle;
    // No pixels for a resize to nothing.
    ASSERT_TRUE(document->Resample(0, 0, 1.0, nullptr, 0, nullptr, nullptr));
    // The request itself returned true, because it was accepted and run. The failure comes back
    // only through the ShowError hint, with the action's name in the caption and the document's
    // title in the text.
    EXPECT_EQ(view->boxes,
              std::vector<std::string>{"resample image sample | Insufficient view memory: " + document->GetTitle() + "!"});
    EXPECT_EQ(document->GetImageBuffer().handle, image);
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(document->IsBusy());
    EXPECT_EQ(document->GetUndoCount(), 0u);
    EXPECT_TRUE(view->changes.empty());
    // The state saved for it waits for the next change.
    EXPECT_EQ(liveFiles().size(), 1u);
    // The failed resize already left one saved state, and the count is still one after a flip that
    // succeeds. A failure followed by a change thus costs one file, not two.
    ASSERT_TRUE(document->FlipHorizontal(0, nullptr, nullptr));
    EXPECT_EQ(liveFiles().size(), 1u);
    EXPECT_EQ(scratchFiles(), liveFiles());
}

TEST_F(ImageDocActionsTest, UndoAndRedoThroughTheDocumentAndClosingDeletesEveryFile) {
    // Sixteen bits to start with, so that the later step to 8 bits is a real change and not the
    // refused request for the same depth.
    show({24, 16, 3, 16, 1, 2});
    const std::vector<unsigned char> original = pixelBytes(document->GetImageBuffer());
    ASSERT_TRUE(document->FlipHorizontal(0, nullptr, nullptr));
    // Taken between the flip and the rotation. It is the picture expected after two of the three
    // changes are undone.
    const std::vector<unsigned char> flipped = pixelBytes(document->GetImageBuffer());
    ASSERT_TRUE(document->Rotate(90, nullptr, 1, 0, false, 0, nullptr, nullptr));
    ASSERT_TRUE(document->SetBitsPerSample(8, true, true, 0, nullptr, nullptr));
    EXPECT_STREQ(document->GetLastUndoState()->getName(), "Mode 16 -> 8 bit");

    // The first undo takes back the depth, the second the rotation. What remains is the flipped
    // image at its first width of 24.
    ASSERT_TRUE(document->Undo());
    ASSERT_TRUE(document->Undo());
    EXPECT_EQ(pixelBytes(document->GetImageBuffer()), flipped);
    EXPECT_EQ(document->GetWidth(), 24);
    // Redo brings back the rotation only: the width becomes 16, while the depth stays 16 because
    // that change is still waiting on the redo side.
    ASSERT_TRUE(document->Redo());
    EXPECT_EQ(document->GetWidth(), 16);
    EXPECT_EQ(document->GetBitsPerSample(), 16);
    EXPECT_STREQ(document->GetLastUndoState()->getName(), "Rotate image");
    EXPECT_STREQ(document->GetLastRedoState()->getName(), "Mode 16 -> 8 bit");
    EXPECT_EQ(scratchFiles(), liveFiles());
    EXPECT_FALSE(document->IsBusy());
    EXPECT_TRUE(view->boxes.empty());
    // Undoes the rotation just redone and then the flip, which leads back to the pixels from
    // before the first change.
    ASSERT_TRUE(document->Undo());
    ASSERT_TRUE(document->Undo());
    EXPECT_EQ(pixelBytes(document->GetImageBuffer()), original);

    // Closed here and not in TearDown, so that the scratch files can be checked after the document
    // has gone. The document pointer is invalid from here on.
    close();
    EXPECT_TRUE(scratchFiles().empty());
}

} // namespace

namespace {

TEST_F(ImageDocActionsTest, TheUndoMenuItemNamesTheNewestState) {
    const struct {
        bool undo;
        const char* text;
        bool enabled;
    } fresh[] = {{true, "&Undo\tCtrl+Z", false}, {false, "&Redo\tCtrl+Y", false}};
    for (const auto& c : fresh) {
        const AppFrame::UndoMenuState item = AppFrame::UndoMenuItem(c.undo, document);
        EXPECT_EQ(item.text, c.text);
        EXPECT_EQ(item.enabled, c.enabled);
    }
    // Without a document the item falls back to the plain text instead of failing.
    EXPECT_EQ(AppFrame::UndoMenuItem(true, nullptr).text, "&Undo\tCtrl+Z");

    show({8, 6, 3, 8, 1, 2});
    ASSERT_TRUE(document->FlipVertical(0, nullptr, nullptr));
    ASSERT_TRUE(document->FlipHorizontal(0, nullptr, nullptr));
    // Two flips and one undo leave one state on each side: the vertical flip can still be undone,
    // and the horizontal one can be redone.
    ASSERT_TRUE(document->Undo());
    AppFrame::UndoMenuState undo = AppFrame::UndoMenuItem(true, document);
    EXPECT_EQ(undo.text, "&Undo: Flip image vertical\tCtrl+Z");
    EXPECT_TRUE(undo.enabled);
    const AppFrame::UndoMenuState redo = AppFrame::UndoMenuItem(false, document);
    EXPECT_EQ(redo.text, "&Redo: Flip image horizontal\tCtrl+Y");
    EXPECT_TRUE(redo.enabled);
    // While an action of the document runs: grey, plain text.
    document->AddPendingAction();
    // The state is read while the pending action counts and checked only after its removal, so a
    // failing expectation cannot leave the document busy.
    undo = AppFrame::UndoMenuItem(true, document);
    document->RemovePendingAction();
    EXPECT_EQ(undo.text, "&Undo\tCtrl+Z");
    EXPECT_FALSE(undo.enabled);
}

} // namespace

namespace {

TEST_F(ImageDocActionsTest, ImageCommandsGreyAndCheckByTheDocument) {
    using S = ImageView::CommandState;
    show({8, 6, 1, 8, 1, 1});
    const struct {
        const char* what;
        unsigned id;
        bool busy, previewing;
        S state;
    } cases[] = {
        {"grey image: Grayscales checked", CMD_IMAGE_GRAYSCALES, false, false, {true, true}},
        {"RGB enabled, unchecked", CMD_IMAGE_RGB, false, false, {true, false}},
        {"8 bits checked", CMD_IMAGE_8_BIT, false, false, {true, true}},
        {"16 bits unchecked", CMD_IMAGE_16_BIT, false, false, {true, false}},
        {"rotation", CMD_IMAGE_ROTATE_90, false, false, {true, false}},
        {"flip", CMD_IMAGE_FLIP_VERTICAL, false, false, {true, false}},
        {"busy: depth grey", CMD_IMAGE_32_BIT, true, false, {false, false}},
        {"busy: mode grey", CMD_IMAGE_RGB, true, false, {false, false}},
        {"busy: flip grey", CMD_IMAGE_FLIP_HORIZONTAL, true, false, {false, false}},
        {"previewing: depth grey but checked", CMD_IMAGE_8_BIT, false, true, {false, true}},
    };
    // Enabled and checked are compared separately, because a grey command keeps its tick:
    // previewing an 8-bit image gives {false, true} for the 8-bit command.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.busy) document->AddPendingAction();
        const S state = ImageView::ImageCommandState(c.id, *document, c.previewing);
        if (c.busy) document->RemovePendingAction();
        EXPECT_EQ(state.enabled, c.state.enabled);
        EXPECT_EQ(state.checked, c.state.checked);
    }
    // A 12-bit image: neither mode nor depth.
    document->GetDirectory().remove(258);
    // Tag 258 is the TIFF tag for bits per sample. The old entry is removed first, so that 12
    // replaces the depth of 8 and does not stand beside it.
    document->GetDirectory().addEntry(258, hssdk::entryShort, 1, 12);
    EXPECT_FALSE(ImageView::ImageCommandState(CMD_IMAGE_GRAYSCALES, *document, false).enabled);
    EXPECT_FALSE(ImageView::ImageCommandState(CMD_IMAGE_16_BIT, *document, false).enabled);
}

TEST_F(ImageDocActionsTest, TheWindowCommandsByDocumentKindAndView) {
    using S = ImageView::CommandState;
    using V = ImageView::ViewFacts;
    const ImageLayout grey8{8, 6, 1, 8, 1, 1}, rgb8{8, 6, 3, 8, 1, 2}, floatRgba{8, 6, 4, 32, 3, 2};
    V alphaOff;
    alphaOff.alphaEnabled = false;
    // zoomOne keeps the default zoom, which the case below expects to count as exactly 1. The
    // 0.999 of zoomNear shows that no tolerance applies: that close to 1, the actual-size command
    // is still enabled.
    V zoomOne, zoomNear;
    zoomNear.zoom = 0.999;
    V reduced, fullSize;
    // Both views are previewing and differ only in fullSizePreview. Zooming is grey in the reduced
    // preview and enabled in the full-size one, while fitting works in the reduced one too.
    reduced.previewing = fullSize.previewing = true;
    fullSize.fullSizePreview = true;
    V panningOff;
    panningOff.panningEnabled = false;
    const struct {
        const char* what;
        ImageLayout layout;
        int bits;  // a depth written over the layout's, 0 for none
        bool busy, modified;
        V view;
        unsigned id;
        S state;
    } cases[] = {
        {"1 bit: no mode", grey8, 1, false, false, {}, CMD_IMAGE_GRAYSCALES, {false, false}},
        {"1 bit: no RGB", grey8, 1, false, false, {}, CMD_IMAGE_RGB, {false, false}},
        {"1 bit: no depth", grey8, 1, false, false, {}, CMD_IMAGE_8_BIT, {false, false}},
        {"float: display options", floatRgba, 0, false, false, {}, CMD_VIEW_DISPLAY_OPTIONS, {true, false}},
        {"8 bit: no display options", rgb8, 0, false, false, {}, CMD_VIEW_DISPLAY_OPTIONS, {false, false}},
        {"float busy: no display options", floatRgba, 0, true, false, {}, CMD_VIEW_DISPLAY_OPTIONS, {false, false}},
        {"float: 32 bits checked", floatRgba, 0, false, false, {}, CMD_IMAGE_32_BIT, {true, true}},
        {"alpha shown", floatRgba, 0, false, false, {}, CMD_VIEW_ALPHA, {true, true}},
        {"alpha hidden", floatRgba, 0, false, false, alphaOff, CMD_VIEW_ALPHA, {true, false}},
        {"no alpha channel", rgb8, 0, false, false, {}, CMD_VIEW_ALPHA, {false, true}},
        {"panning", rgb8, 0, false, false, {}, CMD_VIEW_PANNING, {true, true}},
        {"panning off", rgb8, 0, false, false, panningOff, CMD_VIEW_PANNING, {true, false}},
        {"save when modified", rgb8, 0, false, true, {}, CMD_FILE_SAVE, {true, false}},
        {"nothing to save", rgb8, 0, false, false, {}, CMD_FILE_SAVE, {false, false}},
        {"busy: no save", rgb8, 0, true, true, {}, CMD_FILE_SAVE, {false, false}},
        {"busy: no save as", rgb8, 0, true, true, {}, CMD_FILE_SAVE_AS, {false, false}},
        {"close", rgb8, 0, false, false, {}, CMD_FILE_CLOSE, {true, false}},
        {"busy: no close", rgb8, 0, true, false, {}, CMD_FILE_CLOSE, {false, false}},
        {"resize", rgb8, 0, false, false, {}, CMD_IMAGE_RESIZE, {true, false}},
        {"busy: no resize", rgb8, 0, true, false, {}, CMD_IMAGE_RESIZE, {false, false}},
        {"busy: no arbitrary rotation", rgb8, 0, true, false, {}, CMD_IMAGE_ROTATE_ARBITRARY, {false, false}},
        {"not editable: no resize", {8, 6, 2, 8, 1, 2}, 0, false, false, {}, CMD_IMAGE_RESIZE, {false, false}},
        {"busy: zoom stays", rgb8, 0, true, false, {}, CMD_VIEW_ZOOM_IN, {true, false}},
        {"busy: panning stays", rgb8, 0, true, false, {}, CMD_VIEW_PANNING, {true, true}},
        {"reduced preview: no zoom", rgb8, 0, false, false, reduced, CMD_VIEW_ZOOM_OUT_PAGE, {false, false}},
        {"full-size preview: zoom", rgb8, 0, false, false, fullSize, CMD_VIEW_ZOOM_OUT, {true, false}},
        {"reduced preview: fit", rgb8, 0, false, false, reduced, CMD_VIEW_FIT_KEYPAD, {true, false}},
        {"zoom exactly 1: no actual size", rgb8, 0, false, false, zoomOne, CMD_VIEW_ACTUAL_SIZE, {false, false}},
        {"zoom 0.999: actual size", rgb8, 0, false, false, zoomNear, CMD_VIEW_ACTUAL_SIZE_KEYPAD, {true, false}},
        {"a previewing view: no depth", rgb8, 0, false, false, reduced, CMD_IMAGE_16_BIT, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.layout);
        // The depth is overwritten after show(), since restoring the state brings the layout's own
        // directory. It lets a case use 1 bit without building pixels of that depth.
        if (c.bits) {
            document->GetDirectory().remove(258);
            document->GetDirectory().addEntry(258, hssdk::entryShort, 1, c.bits);
        }
        // Set last, after the steps that change the document, so that the save cases see exactly
        // the flag from their row.
        document->SetModified(c.modified);
        if (c.busy) document->AddPendingAction();
        // The tick of the alpha command follows the view's setting even where the image has no
        // alpha channel, which is why that row expects {false, true}.
        const S state = ImageView::ImageCommandState(c.id, *document, c.view);
        if (c.busy) document->RemovePendingAction();
        EXPECT_EQ(state.enabled, c.state.enabled);
        EXPECT_EQ(state.checked, c.state.checked);
    }
    // Without pixels the view commands are grey.
    ImageDoc empty;
    // This document lives on the stack and has no view. It must not be given one, because a
    // document deletes itself when its last view is removed.
    EXPECT_FALSE(ImageView::ImageCommandState(CMD_VIEW_FIT, empty, ImageView::ViewFacts{}).enabled);
    EXPECT_FALSE(ImageView::ImageCommandState(CMD_VIEW_ZOOM_IN, empty, ImageView::ViewFacts{}).enabled);
}

TEST_F(ImageDocActionsTest, RightAngleRotationsMovePixelsWithoutFilterOrFill) {
    // Overflow 1 with colour 0 and no filter: a turn by 90 moves every
    // pixel unchanged; four turns give the picture back.
    show({8, 6, 3, 8, 1, 2});
    const std::vector<unsigned char> before = pixelBytes(document->GetImage());
    for (unsigned id : {CMD_IMAGE_ROTATE_90, CMD_IMAGE_ROTATE_180, CMD_IMAGE_ROTATE_270, CMD_IMAGE_ROTATE_180,
                        CMD_IMAGE_ROTATE_90}) {
        ASSERT_TRUE(ImageView::RunImageCommand(id, *document));
    }
    // 90 + 180 + 270 + 180 + 90 = 810 = 2 x 360 + 90.
    EXPECT_EQ(document->GetWidth(), 6);
    // Another 270 degrees makes 1080, which is 3 x 360. The image is upright again, so its bytes
    // can be compared with the first ones directly.
    ASSERT_TRUE(ImageView::RunImageCommand(CMD_IMAGE_ROTATE_270, *document));
    EXPECT_EQ(document->GetWidth(), 8);
    EXPECT_EQ(pixelBytes(document->GetImage()), before);
}

// At namespace scope, because the message box replacement below is a lambda without captures and
// has no other place to leave its texts.
std::vector<std::string> shownErrors;

TEST_F(ImageDocActionsTest, AnOperationsErrorIsShownAndTheChoiceIsNotStored) {
    show({8, 6, 3, 8, 1, 2});
    shownErrors.clear();
    const tyx::MessageBoxFunction previousBox =
        tyx::setMessageBoxFunction([](HWND, const wchar_t* text, const wchar_t*, UINT type) {
            shownErrors.push_back(helioscribe::system::wideToUtf8(text) + (type & MB_ICONERROR ? " (error)" : ""));
            return IDOK;
        });
    // The task of the resize cannot be made.
    hssdk::AppProgressServices failing = *hssdk::appProgressServices;
    // Only create is replaced in this copy of the service table; the other entries stay those of
    // the real one. The exception stands for an operation that fails before it can start.
    failing.create = [](int32_t) -> void* { throw std::runtime_error("no room for another task"); };
    const hssdk::AppProgressServices* previousProgress = hssdk::appProgressServices;
    // The global now points at a local variable, so the old pointer has to be put back before this
    // test returns.
    hssdk::appProgressServices = &failing;
    {
        // Runs while ResizeCommand holds its dialog open: it types a width of 4 and presses OK,
        // which sets off the failing resize.
        ModalDriver driver([](HWND dialog) {
            helioscribe::testing::typeInto(dialog, IDC_RESIZE_WIDTH, "4");
            helioscribe::testing::click(dialog, IDOK);
            ModalDriver::LeaveOpen();
        });
        ImageView::ResizeCommand(*document, nullptr);
        EXPECT_EQ(ModalDriver::Ended(), 1);
    }
    hssdk::appProgressServices = previousProgress;
    tyx::setMessageBoxFunction(previousBox);
    EXPECT_EQ(shownErrors, std::vector<std::string>{"no room for another task (error)"});
    EXPECT_EQ(document->GetWidth(), 8);
    // The filter chosen in the dialog is not written to the user properties when the operation
    // could not be started.
    EXPECT_FALSE(hssdk::App::getUserProperties().contains("last.resample.filter"));
}

TEST_F(ImageDocActionsTest, ImageCommandsCallTheDocument) {
    show({8, 6, 3, 8, 1, 2});
    ASSERT_TRUE(ImageView::RunImageCommand(CMD_IMAGE_ROTATE_270, *document));
    EXPECT_EQ(document->GetWidth(), 6);
    ASSERT_TRUE(ImageView::RunImageCommand(CMD_IMAGE_16_BIT, *document));
    EXPECT_EQ(document->GetBitsPerSample(), 16);
    // The photometric value goes from 2 for RGB to 1 for grey. Undo and redo then switch it back
    // and forth, which shows that they run through the same command function.
    ASSERT_TRUE(ImageView::RunImageCommand(CMD_IMAGE_GRAYSCALES, *document));
    EXPECT_EQ(document->GetPhotometric(), 1);
    ASSERT_TRUE(ImageView::RunImageCommand(CMD_EDIT_UNDO, *document));
    EXPECT_EQ(document->GetPhotometric(), 2);
    ASSERT_TRUE(ImageView::RunImageCommand(CMD_EDIT_REDO, *document));
    EXPECT_EQ(document->GetPhotometric(), 1);
    // Zooming belongs to the view and not to the document, so the function returns false for it.
    EXPECT_FALSE(ImageView::RunImageCommand(CMD_VIEW_ZOOM_IN, *document));
}

} // namespace
