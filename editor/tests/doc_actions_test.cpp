// Document actions: saving the state before a change, undo and redo, bit
// depth and colour mode, and the warping actions, each on a state made as a
// load makes it.

#include "DocumentFixture.h"

#include "document/DocState.h"
#include "document/ImageChangeActions.h"

#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/ImageUtil.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstring>

using namespace doctest;

namespace {

// Runs the document actions directly with execute() on small states from makeState, then reads the
// image, directory and display values back from the same state. TestStates plays the document: it
// answers the backup and undo actions with results a case has prepared, and hands them on unrun.
// With MarkAction it also proves that saving and changing overlap, because each waits for a flag
// that the other raises. The memory cases point the global hssdk::imageBufferServices at a copy
// whose create returns null, and have to put the bound table back before they end.
class DocActionsTest : public DocumentTest {
protected:
    hssdk::AppProgress newProgress(bool cancelable = true) { return hssdk::AppProgress(cancelable); }
};

// The document's side, answering as the case asks.
class TestStates : public UndoStates {
public:
    // Raises saving before it waits for running, just as MarkAction raises running before it waits
    // for saving. With both flags up first, neither side can hold the other back, and both loops
    // end early only if the save and the change really overlap.
    BackupAction* PushUndoState(const char* name, hssdk::Progress* progress) override {
        pushedName = name;
        saving = true;
        // Waits, a minute at most, for the change to be running.
        for (int waited = 0; running && waited < 60000 && !savedWhileRunning; waited += 5) {
            // running is null unless the change is built beside the state, so in the other cases
            // the loop is skipped and savedWhileRunning stays false.
            savedWhileRunning = running->load();
            if (!savedWhileRunning) Sleep(5);
        }
        // The cancel comes before the answer and does not depend on it, so a case can combine a
        // cancel with a save that worked or with one that failed.
        if (cancelWhileSaving) progress->cancel();
        return pushed;
    }
    // Counts the request and hands out the prepared backup without running anything; a null
    // present plays a save that failed.
    BackupAction* CreateAndRunBackup(const char*, hssdk::Progress*) override {
        ++created;
        // Waits, a minute at most, for the restore to report its rows.
        for (int waited = 0; restoring && waited < 60000 && !overlapped; waited += 10) {
            // A restore that began only after this call returned could not move the progress while
            // the loop polls, so overlapped would stay false for the whole minute.
            overlapped = restoring->getProgress() >= 0.5f;
            if (!overlapped) Sleep(10);
        }
        return present;
    }
    hssdk::Progress* restoring = nullptr;
    bool overlapped = false;
    std::string pushedName;
    BackupAction* pushed = nullptr;
    BackupAction* present = nullptr;
    bool cancelWhileSaving = false;
    int created = 0;
    // Atomic because the change that polls it runs while the save that sets it is still going on,
    // so the two are on different threads.
    std::atomic<bool> saving{false};
    // Borrowed from the MarkAction of the same case; it must not be read once that action is gone.
    const std::atomic<bool>* running = nullptr;
    bool savedWhileRunning = false;
};

// An action that only records that it ran; with a document, one built
// beside the state, which waits, a minute at most, for the document's
// saving to start.
class MarkAction : public AbstractImageDocAction {
public:
    // The one argument decides both sides: null gives a plain change that never waits, a document
    // gives one that is built beside the state and waits for that document's saving flag.
    explicit MarkAction(const TestStates* document = nullptr) : document(document) {}
    bool buildsBeside() const override { return document != nullptr; }
    void execute() override {
        // Never lowered again. What makes it mean "still running" is the wait below, which holds
        // the change open until the save has begun.
        running = true;
        for (int waited = 0; document && waited < 60000 && !document->saving; waited += 5) Sleep(5);
        // Set even if the wait ran out, so ran tells only that the action was executed; the
        // overlap is proved by savedWhileRunning.
        ran = true;
    }
    const TestStates* document;
    std::atomic<bool> running{false};
    bool ran = false;
};

// Puts BackupDocAction before a TestStates that answers as the case's columns say. In the plain
// cases the change runs only if the state was saved and nothing was cancelled. In the cases built
// beside, it always runs, since it starts before the outcome of the save is known.
TEST_F(DocActionsTest, SavingTheStateBeforeTheChange) {
    const hssdk::ImageDocState state = makeState({2, 2, 1, 8, 1, 1});
    // Never run, because only its address matters: it is the non-null answer of PushUndoState and
    // the value that action.backup must then hold. It stands before the loop since several cases
    // hand it out.
    BackupAction saved(state, "", false, nullptr);
    // A change built beside the state runs while the state is saved; a
    // failed save still fails the whole action, so that its result is not
    // taken.
    const struct {
        const char* what;
        bool beside, saves, cancel;
        bool runs;
        // A cancel outranks a failed save: the two failing cases with cancel set keep code 0 and
        // an empty message, while the same failure without it gives code 1.
        int64_t code;
        const char* message;
    } cases[] = {
        {"saved: the change runs", false, true, false, true, 0, ""},
        {"cancelled while saving: nothing runs, no error", false, true, true, false, 0, ""},
        {"not saved: Backup fails", false, false, false, false, 1, "Backup fails"},
        {"not saved because cancelled: no error", false, false, true, false, 0, ""},
        {"built beside, saved meanwhile", true, true, false, true, 0, ""},
        {"built beside, not saved: Backup fails", true, false, false, true, 1, "Backup fails"},
        {"built beside, not saved because cancelled: no error", true, false, true, true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestStates document;
        document.pushed = c.saves ? &saved : nullptr;
        document.cancelWhileSaving = c.cancel;
        // The pointer is used again after execute(), for ran, so the wrapped action has to outlive
        // the run and may not be freed by it.
        auto* mark = new MarkAction(c.beside ? &document : nullptr);
        mark->undoName = "Flip";
        // Closes the circle: the action already knows the document, and now the document learns
        // the action's flag. This has to happen before execute(), or the save would not wait.
        if (c.beside) document.running = &mark->running;
        BackupDocAction action(&document, mark, newProgress());
        action.execute();
        EXPECT_EQ(document.savedWhileRunning, c.beside);
        EXPECT_EQ(document.pushedName, "Flip");
        EXPECT_EQ(mark->ran, c.runs);
        EXPECT_EQ(action.errorCode, c.code);
        EXPECT_EQ(action.isFailed(), c.code != 0);
        EXPECT_STREQ(action.getErrorMessage(), c.message);
        EXPECT_EQ(action.getErrorCode(), 0);  // the wrapped action's
        // The backup is kept whatever became of the change, so it is also set when a cancel
        // stopped the change after a good save, and null when the save failed.
        EXPECT_EQ(action.backup, document.pushed);
        if (c.runs && c.saves) {
            EXPECT_EQ(progressOf(action.progress)->value, 1.0f);
        }
    }
}

TEST_F(DocActionsTest, UndoAndRedoRestoreTheSavedState) {
    const hssdk::ImageDocState state = makeState({6, 40, 3, 8, 1, 2});
    // Taken before the backup runs, as the measure for each restore: 6 x 40 pixels of 3 one-byte
    // samples make 720 bytes.
    const std::vector<unsigned char> pixels = pixelBytes(docstate::image(state));
    BackupRef saved(new BackupAction(state, "Flip", false, nullptr));
    saved->run();
    const struct {
        const char* what;
        // needsBackup makes the undo ask for a copy of the present state, presentSaved says
        // whether TestStates has one to give. They differ only in the third case, where the
        // missing copy must stop the undo with code 1 before anything is restored.
        bool needsBackup, presentSaved, cancel, redo;
        int64_t code;
        std::string message;
        bool restored;
    } cases[] = {
        {"undo with a present copy", false, false, false, false, 0, "", true},
        {"undo saving the present state", true, true, false, false, 0, "", true},
        {"undo that cannot save the present state", true, false, false, false, 1, "Redo action not possible", false},
        {"cancelled undo", true, true, true, false, 0, "", false},
        {"redo", false, false, false, true, 0, "", true},
        {"cancelled redo", false, false, true, true, 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The one saved backup serves all the cases, so its image is emptied first. A non-null
        // image afterwards can then come only from this case's restore and not from an earlier
        // one.
        docstate::setImage(saved->state, hssdk::Image(nullptr));
        TestStates document;
        // Made anew for each case, because the undo either keeps it in presentBackup or lets it
        // go; one object could not serve two cases.
        if (c.presentSaved) document.present = new BackupAction(state, "", false, nullptr);
        hssdk::AppProgress progress = newProgress();
        // Cancelled before the action exists, so the action meets the flag from its first step.
        // The cancelled undo still asks for the present copy, which is why created is expected to
        // be 1 there as well.
        if (c.cancel) progress.cancel();
        std::unique_ptr<AbstractImageDocAction> action;
        if (c.redo)
            action = std::make_unique<RedoDocAction>(saved, progress);
        else
            action = std::make_unique<UndoDocAction>(saved, c.needsBackup, &document, progress);
        action->execute();
        EXPECT_EQ(action->getText(), std::string("Helioscribe ") + (c.redo ? "Redo" : "Undo"));
        EXPECT_EQ(action->errorCode, c.code);
        EXPECT_EQ(action->errorMessage, c.message);
        // True for every restore that did not finish, failed or cancelled. Only errorCode tells
        // the two apart: 1 for the present state that could not be saved, 0 for a cancel.
        EXPECT_EQ(action->isCancelled(), !c.restored);
        EXPECT_EQ(docstate::image(saved->state).handle != nullptr, c.restored);
        if (c.restored) {
            EXPECT_EQ(pixelBytes(docstate::image(saved->state)), pixels);
        }
        if (!c.redo) {
            EXPECT_EQ(document.created, c.needsBackup ? 1 : 0);
            // A present copy survives only a restore.
            auto* undo = static_cast<UndoDocAction*>(action.get());
            EXPECT_EQ(undo->presentBackup != nullptr, c.presentSaved && c.restored);
        }
    }
}

// The state on show is written while the saved one is read back, not
// before: the write sees the restore's progress arrive.
TEST_F(DocActionsTest, UndoWritesThePresentStateWhileItReadsTheSavedOne) {
    const hssdk::ImageDocState state = makeState({6, 40, 3, 8, 1, 2});
    BackupRef saved(new BackupAction(state, "Flip", false, nullptr));
    saved->run();
    TestStates document;
    document.present = new BackupAction(state, "", false, nullptr);
    hssdk::AppProgress progress = newProgress();
    // The undo and TestStates get the same progress, so CreateAndRunBackup can watch what the
    // restore reports. It has to be set before execute(), as a null restoring skips the wait and
    // leaves overlapped false.
    document.restoring = &progress;
    UndoDocAction action(saved, true, &document, progress);
    action.execute();
    EXPECT_TRUE(document.overlapped);
    EXPECT_EQ(action.errorCode, 0);
    EXPECT_NE(action.presentBackup, nullptr);
    EXPECT_NE(docstate::image(saved->state).handle, nullptr);
}

TEST_F(DocActionsTest, AFailedReadRecordsItsTextWithCodeTwo) {
    const hssdk::ImageDocState state = makeState({4, 4, 3, 8, 1, 2});
    BackupRef saved(new BackupAction(state, "Flip", false, nullptr));
    // Saved while buffers can still be made, so that the failure below falls on reading the state
    // back and not on writing it.
    saved->run();
    const hssdk::ImageBufferServices* bound = hssdk::imageBufferServices;
    // A copy of the bound table in which only create is replaced, so the other buffer calls go on
    // working.
    hssdk::ImageBufferServices noBuffers = *bound;
    noBuffers.create = [](int32_t, int32_t, uint64_t, uint64_t, uint64_t, uint64_t, const char*, void*,
                          uint64_t) -> void* { return nullptr; };
    hssdk::imageBufferServices = &noBuffers;
    TestStates document;
    document.present = new BackupAction(state, "", false, nullptr);
    UndoDocAction undo(saved, true, &document, newProgress());
    undo.execute();
    RedoDocAction redo(saved, newProgress());
    redo.execute();
    // Put back before the checks, since noBuffers is a local and the global pointer would
    // otherwise outlive it. For the same reason no ASSERT, which returns from the test when it
    // fails, stands between the swap and this line.
    hssdk::imageBufferServices = bound;
    // Undo and redo are held to the same text, so a failed redo also says "Undo action".
    for (AbstractImageDocAction* action : {static_cast<AbstractImageDocAction*>(&undo),
                                           static_cast<AbstractImageDocAction*>(&redo)}) {
        EXPECT_EQ(action->errorCode, 2);
        EXPECT_EQ(action->errorMessage, "Undo action: Insufficient memory!");
        EXPECT_TRUE(action->isCancelled());
    }
    // The present copy was made, but it is dropped because the restore it belonged to failed.
    EXPECT_EQ(undo.presentBackup, nullptr);
}

// Reads the k-th float of a packed byte vector; k = 3 takes bytes 12 to 15. It copies with memcpy
// because reading the bytes through a float pointer would break the aliasing rules. The caller has
// to keep 4 * k + 4 within the vector.
float floatSample(const std::vector<unsigned char>& bytes, size_t k) {
    float f;
    std::memcpy(&f, bytes.data() + 4 * k, 4);
    return f;
}

TEST_F(DocActionsTest, BitDepthChangesSamplesEntriesAndDisplayValues) {
    const struct {
        int64_t bits;
        // Expected contents of entries 258 and 339, one value per channel; the format value is 1
        // for integer samples and 3 for floating point.
        std::vector<int32_t> bitsEntry, formatEntry;
        double gamma;
        const char* name;
        const char* undoName;
    } cases[] = {
        {32, {32, 32, 32}, {3, 3, 3}, 2.2, "Converting: 32 bit per channel (IEEE floating point)", "Mode 8 -> 32 bit"},
        {16, {16, 16, 16}, {1, 1, 1}, 1.0, "Converting: 16 bit per channel", "Mode 8 -> 16 bit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const hssdk::ImageDocState state = makeState({5, 3, 3, 8, 1, 2});
        const std::vector<unsigned char> before = pixelBytes(docstate::image(state));
        // These values differ from what the conversion must leave, so a forgotten reset shows: the
        // exposure goes from 1.5 to 0, the range of 7.0 is replaced, and the gamma of 2.2 survives
        // only at 32 bits. The fourth parameter is read back below as the offset and has to stay
        // 0.25.
        docstate::setGamma(state, 2.2);
        docstate::setExposure(state, 1.5);
        docstate::setDynamicRange(state, 7.0);
        hssdk::imageDocStateServices->setParam4(state.handle, 0.25);
        BitsPerSampleAction action(c.bits, state, newProgress());
        // The texts are ready before execute(), so the constructor already reads the state's
        // present depth for the "8 ->" part.
        EXPECT_EQ(action.name, c.name);
        EXPECT_EQ(action.undoName, c.undoName);
        EXPECT_EQ(action.text, "change bits per sample");
        action.execute();
        ASSERT_EQ(action.errorCode, 0) << action.errorMessage;
        EXPECT_FALSE(action.cancelled);
        const hssdk::ImageDirectory directory = docstate::directory(state);
        EXPECT_EQ(values(directory, 258), c.bitsEntry);
        EXPECT_EQ(values(directory, 339), c.formatEntry);
        EXPECT_EQ(values(directory, 282), std::vector<int32_t>{300});  // other entries stay
        EXPECT_EQ(docstate::gamma(state), c.gamma);
        EXPECT_EQ(docstate::exposure(state), 0.0);
        // A float image gets the range of its samples in stops (and with it
        // the exposure controls); an integer image none.
        if (c.bits == 32) {
            const hssdk::ImageBuffer converted = docstate::firstBuffer(docstate::image(state));
            EXPECT_GT(docstate::dynamicRange(state), 0.0);
            // Stops are the base-2 logarithm of the measured range, so a range of 256 would count
            // as 8 stops.
            EXPECT_NEAR(docstate::dynamicRange(state), std::log2(hssdk::ImageUtil::getDynamicRange(converted)), 1e-9);
        } else {
            EXPECT_EQ(docstate::dynamicRange(state), 0.0);
        }
        EXPECT_EQ(docstate::offset(state), 0.25);
        EXPECT_EQ(progressOf(action.progress)->added, std::vector<float>{1.0f});
        const std::vector<unsigned char> after = pixelBytes(docstate::image(state));
        // An ASSERT, because the loop below indexes by the old size: 45 bytes have to become 180
        // at 32 bits or 90 at 16.
        ASSERT_EQ(after.size(), before.size() * size_t(c.bits / 8));
        // At 32 bits 255 becomes 1.0. At 16 bits the factor 257 spreads the range to its full
        // width: 128 becomes 32896 and 255 becomes 65535. The 16-bit sample is put together low
        // byte first.
        for (size_t k = 0; k < before.size(); ++k) {
            if (c.bits == 32)
                EXPECT_NEAR(floatSample(after, k), before[k] / 255.0, 1e-6) << k;
            else
                EXPECT_EQ(after[2 * k] | after[2 * k + 1] << 8, before[k] * 257) << k;
        }
    }
}

TEST_F(DocActionsTest, ColourModeKeepsAlpha) {
    const struct {
        ImageLayout layout;
        // The target is written to entry 262 as it is given: 0 and 1 both make grayscales, 2 makes
        // RGB. channels counts the result with its alpha, so 4 channels become 2, 2 become 4, and
        // 3 without alpha become 1.
        int32_t to;
        uint64_t channels;
        const char* undoName;
    } cases[] = {
        {{4, 3, 4, 8, 1, 2}, 1, 2, "RGB -> grayscales"},
        {{4, 3, 2, 16, 1, 1}, 2, 4, "Grayscales -> RGB"},
        {{4, 3, 3, 32, 3, 2}, 0, 1, "RGB -> grayscales"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.undoName + std::string(" of ") + std::to_string(c.layout.channels) + " channels");
        const hssdk::ImageDocState state = makeState(c.layout);
        docstate::setGamma(state, 2.2);
        const std::vector<unsigned char> before = pixelBytes(docstate::image(state));
        ColorModeAction action(int32_t(c.layout.photometric), c.to, state, newProgress());
        EXPECT_EQ(action.undoName, c.undoName);
        EXPECT_EQ(action.text, "Change color mode");
        action.execute();
        ASSERT_EQ(action.errorCode, 0) << action.errorMessage;
        const hssdk::ImageDirectory directory = docstate::directory(state);
        EXPECT_EQ(values(directory, 258), std::vector<int32_t>(c.channels, int32_t(c.layout.bits)));
        EXPECT_EQ(values(directory, 339), std::vector<int32_t>(c.channels, int32_t(c.layout.sampleFormat)));
        EXPECT_EQ(values(directory, 262), std::vector<int32_t>{c.to});
        // Only the 32-bit case keeps its gamma; at 8 and 16 bits the change resets it to 1.0.
        EXPECT_EQ(docstate::gamma(state), c.layout.bits <= 31 ? 1.0 : 2.2);
        const hssdk::ImageBuffer buffer = docstate::firstBuffer(docstate::image(state));
        ASSERT_EQ(hssdk::imageBufferServices->getChannels(buffer.handle), c.channels);
        // The alpha samples, the last of each pixel, are the source's.
        if (c.channels % 2 == 0) {
            const std::vector<unsigned char> after = pixelBytes(buffer);
            const size_t sample = c.layout.bits / 8, pixels = size_t(c.layout.width) * c.layout.height;
            // Finds the last sample of pixel p on both sides, whose channel counts differ. Going
            // from 4 channels to 2, pixel 0 compares sample 1 with the source's sample 3, and
            // pixel 1 compares sample 3 with sample 7.
            for (size_t p = 0; p < pixels; ++p)
                EXPECT_EQ(0, std::memcmp(after.data() + ((p + 1) * c.channels - 1) * sample,
                                         before.data() + ((p + 1) * c.layout.channels - 1) * sample, sample))
                    << p;
        }
    }
}

// A buffer the core cannot make fails the change with code 2 and leaves the
// state as it was.
TEST_F(DocActionsTest, AFailedBufferLeavesTheStateAndReportsMemory) {
    const hssdk::ImageBufferServices* bound = hssdk::imageBufferServices;
    hssdk::ImageBufferServices noBuffers = *bound;
    noBuffers.create = [](int32_t, int32_t, uint64_t, uint64_t, uint64_t, uint64_t, const char*, void*,
                          uint64_t) -> void* { return nullptr; };
    const hssdk::ImageDocState state = makeState({4, 3, 3, 8, 1, 2});
    docstate::setExposure(state, 1.5);
    const hssdk::Image image = docstate::image(state);
    // The three actions are built while buffers can still be made, so the failure can only arise
    // inside execute().
    BitsPerSampleAction depth(16, state, newProgress());
    ColorModeAction mode(2, 1, state, newProgress());
    MirrorAction flip(0, state, newProgress());
    hssdk::imageBufferServices = &noBuffers;
    depth.execute();
    mode.execute();
    flip.execute();
    hssdk::imageBufferServices = bound;
    EXPECT_EQ(depth.errorCode, 2);
    EXPECT_EQ(depth.errorMessage, "image change bits per sample: memory exhausted!");
    EXPECT_EQ(mode.errorCode, 2);
    EXPECT_EQ(mode.errorMessage, "image color mode: memory exhausted!");
    EXPECT_EQ(flip.errorCode, 2);
    EXPECT_EQ(flip.errorMessage, "image buffer exception");
    // The same handle means that the old image was not even replaced by an equal one. The entries
    // and the exposure show that nothing was written ahead of the failure, as a successful depth
    // change would have set the exposure to 0.
    EXPECT_EQ(docstate::image(state).handle, image.handle);
    const hssdk::ImageDirectory directory = docstate::directory(state);
    EXPECT_EQ(values(directory, 258), (std::vector<int32_t>{8, 8, 8}));
    EXPECT_EQ(values(directory, 262), std::vector<int32_t>{2});
    EXPECT_EQ(docstate::exposure(state), 1.5);
}

// Quarter turns swap or keep the sides exactly, and 90.00001 counts as 90 instead of growing the
// image. At 30 degrees the box around 100 x 50 measures about 111.6 x 93.3, and the expected 113 x
// 94 holds it with a little room. Another quarter turn, 120, swaps the two numbers, and a half
// turn, 210, repeats them.
TEST_F(DocActionsTest, RotatedSizes) {
    const struct {
        double angle;
        int32_t w, h;
        std::pair<int32_t, int32_t> size;
    } cases[] = {
        {90, 400, 300, {300, 400}},    {270, 400, 300, {300, 400}},  {180, 400, 300, {400, 300}},
        {0, 400, 300, {400, 300}},     {360, 400, 300, {400, 300}},  {90.00001, 400, 300, {300, 400}},
        {30, 100, 50, {113, 94}},      {120, 100, 50, {94, 113}},    {210, 100, 50, {113, 94}},
        {300, 100, 50, {94, 113}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RotateAction::rotatedSize(c.angle, c.w, c.h), c.size) << c.angle;
}

TEST_F(DocActionsTest, WarpingReplacesImageSizeAndDisplay) {
    const hssdk::ImageDocState state = makeState({40, 30, 3, 8, 1, 2});
    const hssdk::ImageBuffer display = hssdk::DisplayBufferUtil::create(40, 30);
    docstate::setDisplayBuffer(state, display);
    const std::vector<unsigned char> before = pixelBytes(docstate::image(state));

    // A flip keeps the size and the display buffer, which shows the new image.
    MirrorAction flip(0, state, newProgress());
    EXPECT_EQ(flip.undoName, "Flip image horizontal");
    flip.execute();
    ASSERT_EQ(flip.errorCode, 0) << flip.errorMessage;
    EXPECT_EQ(docstate::displayBuffer(state).handle, display.handle);
    const std::vector<unsigned char> flipped = pixelBytes(docstate::image(state));
    // A row is 40 * 3 = 120 bytes, so the first pixel of each flipped row must be the source row's
    // last one, at offset 39 * 3 = 117.
    for (size_t y = 0; y < 30; ++y)
        EXPECT_EQ(0, std::memcmp(&flipped[y * 120], &before[y * 120 + 39 * 3], 3)) << y;
    // A fresh buffer filled from the flipped image shows what the kept display buffer should now
    // hold; the unchanged handle alone would not prove that it was redrawn.
    const hssdk::ImageBuffer expected = hssdk::DisplayBufferUtil::create(40, 30);
    hssdk::ImageUtil::copy(docstate::firstBuffer(docstate::image(state)), nullptr, expected, nullptr, nullptr, 0, 0);
    EXPECT_EQ(pixelBytes(display), pixelBytes(expected));

    // Rotated by 90: sizes swap, a new display buffer of the new size.
    RotateAction rotate(90.0, nullptr, 1, 0, false, state, newProgress());
    // A null filter name falls back to "bell".
    EXPECT_EQ(rotate.filter, "bell");
    rotate.execute();
    ASSERT_EQ(rotate.errorCode, 0) << rotate.errorMessage;
    const hssdk::ImageDirectory directory = docstate::directory(state);
    // The rotation works on the flipped 40 x 30 image of the same state, so the width entry
    // becomes 30 and the height entry 40.
    EXPECT_EQ(values(directory, 256), std::vector<int32_t>{30});
    EXPECT_EQ(values(directory, 257), std::vector<int32_t>{40});
    EXPECT_EQ(values(directory, 282), std::vector<int32_t>{300});
    const hssdk::ImageBuffer rotatedDisplay = docstate::displayBuffer(state);
    EXPECT_NE(rotatedDisplay.handle, display.handle);
    EXPECT_EQ(hssdk::imageBufferServices->getWidth(rotatedDisplay.handle), 30);

    // Keeping the size keeps the display buffer.
    RotateAction kept(45.0, nullptr, 1, 0, true, state, newProgress());
    kept.execute();
    EXPECT_EQ(kept.errorCode, 0);
    EXPECT_EQ(docstate::displayBuffer(state).handle, rotatedDisplay.handle);
}

// A range of 0 means that none was measured and has to stay exactly 0. A positive one is measured
// again on the resized samples, so the 5.0 set here must give way to the value of the new buffer.
TEST_F(DocActionsTest, ResizingRemeasuresAPositiveRangeOnly) {
    for (const double range : {0.0, 5.0}) {
        SCOPED_TRACE(range);
        const hssdk::ImageDocState state = makeState({20, 10, 3, 32, 3, 2});
        docstate::setDynamicRange(state, range);
        ResampleAction resize(10, 5, 1.0, "triangle", state, newProgress());
        EXPECT_EQ(resize.undoName, "Change image size");
        resize.execute();
        ASSERT_EQ(resize.errorCode, 0) << resize.errorMessage;
        const hssdk::ImageBuffer buffer = docstate::firstBuffer(docstate::image(state));
        EXPECT_EQ(hssdk::imageBufferServices->getWidth(buffer.handle), 10);
        if (range == 0.0)
            EXPECT_EQ(docstate::dynamicRange(state), 0.0);
        else
            EXPECT_NEAR(docstate::dynamicRange(state), std::log2(hssdk::ImageUtil::getDynamicRange(buffer)), 1e-9);
    }
}

TEST_F(DocActionsTest, ACancelledResizeReplacesNothing) {
    const hssdk::ImageDocState state = makeState({20, 10, 3, 8, 1, 2});
    const hssdk::Image image = docstate::image(state);
    hssdk::AppProgress progress = newProgress();
    progress.cancel();
    ResampleAction resize(10, 5, 1.0, nullptr, state, progress);
    resize.execute();
    // A cancel is told by the flag alone: the code stays 0, and image and width entry are those
    // from before.
    EXPECT_TRUE(resize.cancelled);
    EXPECT_EQ(resize.errorCode, 0);
    EXPECT_EQ(docstate::image(state).handle, image.handle);
    EXPECT_EQ(values(docstate::directory(state), 256), std::vector<int32_t>{20});
}

// Sizes beyond 65535 survive in the directory.
TEST_F(DocActionsTest, WideSizesAreWrittenAsLong) {
    const hssdk::ImageDocState state = makeState({10, 2, 1, 8, 1, 1});
    ResampleAction resize(70000, 2, 1.0, "triangle", state, newProgress());
    resize.execute();
    ASSERT_EQ(resize.errorCode, 0) << resize.errorMessage;
    const hssdk::ImageDirectory directory = docstate::directory(state);
    // A 16-bit entry could hold only 70000 - 65536 = 4464. The type is chosen for each entry by
    // its value, so the width is stored as long while the height of 2 stays short.
    EXPECT_EQ(values(directory, 256), std::vector<int32_t>{70000});
    EXPECT_EQ(directory.find(256).getType(), uint32_t(hssdk::entryLong));
    EXPECT_EQ(directory.find(257).getType(), uint32_t(hssdk::entryShort));
}

} // namespace

namespace {

// The document's snapshot shares its directory; a change works on its own,
// so a change that is never applied leaves the document's alone.
TEST_F(DocActionsTest, AChangeLeavesTheDirectoryItSharesAlone) {
    const hssdk::ImageDocState shown = makeState({4, 3, 3, 8, 1, 2});
    const hssdk::ImageDirectory directory = docstate::directory(shown);
    for (int which = 0; which < 3; ++which) {
        // A new snapshot for each action, so each starts from the shared directory and not from
        // the private one that the action before it left behind.
        hssdk::ImageDocState snapshot;
        docstate::setImage(snapshot, docstate::image(shown));
        docstate::setDirectory(snapshot, directory);
        std::unique_ptr<AbstractImageDocAction> action;
        if (which == 0) action = std::make_unique<BitsPerSampleAction>(16, snapshot, hssdk::AppProgress(false));
        if (which == 1) action = std::make_unique<ColorModeAction>(2, 1, snapshot, hssdk::AppProgress(false));
        if (which == 2)
            action = std::make_unique<RotateAction>(90, nullptr, 1, 0, false, snapshot, hssdk::AppProgress(false));
        action->execute();
        ASSERT_EQ(action->errorCode, 0) << action->errorMessage;
        // The action has to swap in its own directory before writing. The checks below cover one
        // entry per action: 258 for the depth, 262 for the colour mode and 256 for the rotation,
        // which would turn the width of 4 into 3.
        EXPECT_NE(docstate::directory(snapshot).handle, directory.handle);
        EXPECT_EQ(values(directory, 258), (std::vector<int32_t>{8, 8, 8})) << which;
        EXPECT_EQ(values(directory, 262), std::vector<int32_t>{2}) << which;
        EXPECT_EQ(values(directory, 256), std::vector<int32_t>{4}) << which;
    }
}

} // namespace
