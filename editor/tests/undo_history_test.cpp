// The undo history of a document: background backups, filing undo states,
// undo and redo with their lists and names, failed and cancelled changes,
// and the scratch files, which are always exactly the live states.

#include "DocumentFixture.h"

#include "document/DocState.h"
#include "document/ImageChangeActions.h"
#include "document/UndoHistory.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/App.h"
#include "hssdk/DisplayBufferUtil.h"

#include <windows.h>

#include <algorithm>
#include <set>

using namespace doctest;

namespace {

// A document as the history sees it: one shown state, actions run at once
// on the calling thread and completed as the document completes them.
class TestDocument : public UndoHistory {
public:
    explicit TestDocument(const hssdk::ImageDocState& state) : shown(state) {}
    ~TestDocument() override { EndBackups(); }

    hssdk::ImageDocState HistoryState() override {
        hssdk::ImageDocState state;
        docstate::setImage(state, docstate::image(shown));
        docstate::setDirectory(state, docstate::directory(shown));
        docstate::setDisplayBuffer(state, display);
        return state;
    }
    bool HistoryModified() override { return modified; }
    std::string HistoryTitle() override { return "picture.tif"; }
    void HistoryApply(const hssdk::ImageDocState& state, bool flag, uint64_t) override {
        docstate::setImage(shown, docstate::image(state));
        docstate::setDirectory(shown, docstate::directory(state));
        modified = flag;
    }
    void RequestHistoryAction(hssdk::ImageAction* action, bool undo) override {
        action->execute();
        if (undo)
            CompleteUndo(action, action->isCancelled());
        else
            CompleteRedo(action, action->isCancelled());
        delete action;
    }
    void ShowHistoryError(const std::string& text, const std::string& caption) override {
        errors.push_back(caption + " | " + text);
    }

    // A change as the document runs one: its state saved first, its result
    // shown, or the saved state given back when it failed or was cancelled.
    bool change(AbstractImageDocAction* action) {
        BackupDocAction run(this, action, hssdk::AppProgress(false));
        run.execute();
        if (run.isFailed() || run.isCancelled()) {
            if (run.backup) ReturnUndoState(run.backup);
            return false;
        }
        const hssdk::ImageDocState result = run.getDocState();
        docstate::setImage(shown, docstate::image(result));
        docstate::setDirectory(shown, docstate::directory(result));
        modified = true;
        return true;
    }
    bool flip() { return change(new MirrorAction(0, HistoryState(), hssdk::AppProgress(false))); }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const BackupRef& s : undoList) out.push_back(s->getName());
        out.push_back("|");
        for (const BackupRef& s : redoList) out.push_back(s->getName());
        return out;
    }
    BackupAction* pending() { return pendingBackup.get(); }
    BackupAction* present() { return presentBackup.get(); }
    // Every state the lists and presentBackup hold.
    std::vector<BackupRef> saved() {
        std::vector<BackupRef> states(undoList);
        states.insert(states.end(), redoList.begin(), redoList.end());
        if (presentBackup) states.push_back(presentBackup);
        return states;
    }

    hssdk::ImageDocState shown;
    // The view's display image, which a state of the document shares.
    hssdk::ImageBuffer display{nullptr};
    bool modified = false;
    std::vector<std::string> errors;
};

class UndoHistoryTest : public DocumentTest {
protected:
    // The scratch files are exactly the history's states.
    void expectFilesAreTheStates(TestDocument& document) {
        std::vector<std::string> live = document.GetBackupFiles();
        for (std::string& f : live) f = f.substr(f.find_last_of('\\') + 1);
        std::vector<std::string> files = scratchFiles();
        std::sort(live.begin(), live.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, live);
    }
};

TEST_F(UndoHistoryTest, TheBackgroundBackupIsFiledWithoutWritingAgain) {
    TestDocument document(makeState({30, 20, 3, 8, 1, 2}));
    ASSERT_TRUE(document.StartBackup());
    EXPECT_TRUE(document.HasBackupThread());
    EXPECT_TRUE(document.StartBackup());  // the first thread serves
    document.StopBackup();
    BackupAction* background = document.pending();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(scratchFiles().size(), 1u);

    ASSERT_TRUE(document.flip());
    EXPECT_EQ(document.GetLastUndoState(), background);
    EXPECT_EQ(document.pending(), nullptr);
    EXPECT_EQ(document.names(), (std::vector<std::string>{"Flip image horizontal", "|"}));
    expectFilesAreTheStates(document);

    // A second change without a background backup writes its own.
    ASSERT_TRUE(document.flip());
    EXPECT_EQ(document.GetUndoCount(), 2u);
    expectFilesAreTheStates(document);
}

TEST_F(UndoHistoryTest, UndoAndRedoMoveStatesWithTheirNames) {
    TestDocument document(makeState({12, 8, 3, 16, 1, 2}));
    const std::vector<unsigned char> original = pixelBytes(docstate::image(document.shown));
    ASSERT_TRUE(document.flip());
    ASSERT_TRUE(document.change(
        new BitsPerSampleAction(8, document.HistoryState(), hssdk::AppProgress(false))));
    const std::vector<unsigned char> converted = pixelBytes(docstate::image(document.shown));
    EXPECT_EQ(document.names(),
              (std::vector<std::string>{"Flip image horizontal", "Mode 16 -> 8 bit", "|"}));

    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.names(), (std::vector<std::string>{"Flip image horizontal", "|", "Mode 16 -> 8 bit"}));
    EXPECT_EQ(values(docstate::directory(document.shown), 258), (std::vector<int32_t>{16, 16, 16}));
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(pixelBytes(docstate::image(document.shown)), original);
    EXPECT_EQ(document.names(),
              (std::vector<std::string>{"|", "Mode 16 -> 8 bit", "Flip image horizontal"}));
    EXPECT_FALSE(document.Undo());
    expectFilesAreTheStates(document);

    ASSERT_TRUE(document.Redo());
    ASSERT_TRUE(document.Redo());
    EXPECT_FALSE(document.Redo());
    EXPECT_EQ(pixelBytes(docstate::image(document.shown)), converted);
    EXPECT_EQ(values(docstate::directory(document.shown), 258), (std::vector<int32_t>{8, 8, 8}));
    EXPECT_EQ(document.names(),
              (std::vector<std::string>{"Flip image horizontal", "Mode 16 -> 8 bit", "|"}));
    EXPECT_TRUE(document.modified);
    EXPECT_TRUE(document.errors.empty());
    expectFilesAreTheStates(document);
}

TEST_F(UndoHistoryTest, ANewChangeDeletesTheRedoListAndThePresentState) {
    TestDocument document(makeState({12, 8, 3, 8, 1, 2}));
    ASSERT_TRUE(document.flip());
    ASSERT_TRUE(document.flip());
    ASSERT_TRUE(document.Undo());
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(scratchFiles().size(), 3u);  // two to redo, the present one
    ASSERT_TRUE(document.change(new RotateAction(90, nullptr, 1, 0, false, document.HistoryState(),
                                                 hssdk::AppProgress(false))));
    EXPECT_EQ(document.names(), (std::vector<std::string>{"Rotate image", "|"}));
    EXPECT_EQ(document.present(), nullptr);
    expectFilesAreTheStates(document);
}

// A state waiting in the lists keeps no pixels in memory: its image is in
// its file, and the display image it was taken with goes too (one for each
// quarter turn in the history, where the view has long made another).
TEST_F(UndoHistoryTest, SavedStatesKeepNeitherImageNorDisplayImage) {
    TestDocument document(makeState({12, 8, 3, 32, 3, 2}));
    document.display = hssdk::DisplayBufferUtil::create(12, 8);
    ASSERT_NE(document.display.handle, nullptr);
    ASSERT_TRUE(document.flip());
    ASSERT_TRUE(document.change(new RotateAction(90, nullptr, 1, 0, false, document.HistoryState(),
                                                 hssdk::AppProgress(false))));
    ASSERT_TRUE(document.flip());
    ASSERT_TRUE(document.Undo());  // saves the state on show too
    ASSERT_TRUE(document.Undo());
    ASSERT_TRUE(document.Redo());
    const std::vector<BackupRef> states = document.saved();
    ASSERT_EQ(states.size(), 4u);
    for (const BackupRef& state : states) {
        SCOPED_TRACE(state->getName());
        EXPECT_EQ(docstate::image(state->state).handle, nullptr);
        EXPECT_EQ(docstate::displayBuffer(state->state).handle, nullptr);
    }
}

// The menu reads the newest state's name on the GUI thread while a plug-in
// may file a state on a worker, which empties the redo list: the reference
// it reads through keeps the state, its name and its file until it lets go.
TEST_F(UndoHistoryTest, TheNewestStateOutlivesTheListsItWasTakenFrom) {
    TestDocument document(makeState({12, 8, 3, 8, 1, 2}));
    ASSERT_TRUE(document.flip());
    ASSERT_TRUE(document.Undo());
    BackupRef redo = document.NewestState(false);
    ASSERT_TRUE(redo);
    EXPECT_EQ(redo.get(), document.GetLastRedoState());
    EXPECT_EQ(document.NewestState(true).get(), nullptr);
    const std::string file = redo->fileName.substr(redo->fileName.find_last_of('\\') + 1);

    ASSERT_TRUE(document.flip());
    EXPECT_EQ(document.GetRedoCount(), 0u);
    EXPECT_STREQ(redo->getName(), "Flip image horizontal");
    std::vector<std::string> files = scratchFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << "the state went while referenced";

    redo = BackupRef();
    files = scratchFiles();
    EXPECT_EQ(std::find(files.begin(), files.end(), file), files.end());
    expectFilesAreTheStates(document);
}

TEST_F(UndoHistoryTest, AFailedChangeGivesItsStateBackForTheNext) {
    TestDocument document(makeState({12, 8, 3, 8, 1, 2}));
    ASSERT_TRUE(document.flip());
    ASSERT_TRUE(document.Undo());
    // Resizing to no pixels fails in the warping service.
    EXPECT_FALSE(document.change(new ResampleAction(0, 0, 1.0, nullptr, document.HistoryState(),
                                                    hssdk::AppProgress(false))));
    BackupAction* returned = document.pending();
    ASSERT_NE(returned, nullptr);
    EXPECT_EQ(document.names(), (std::vector<std::string>{"|"}));  // the redo list went with the filing
    ASSERT_TRUE(document.flip());
    EXPECT_EQ(document.GetLastUndoState(), returned);
    EXPECT_EQ(document.names(), (std::vector<std::string>{"Flip image horizontal", "|"}));
    expectFilesAreTheStates(document);
}

TEST_F(UndoHistoryTest, CancellingTheBackgroundWriteDeletesItsBackup) {
    TestDocument document(makeState({2000, 1500, 3, 16, 1, 2}));
    ASSERT_TRUE(document.StartBackup());
    // Once the write is on its way, give it up as an undo does.
    for (DWORD start = GetTickCount(); !document.pending() && GetTickCount() - start < 60000;) Sleep(2);
    document.CancelPendingBackup();
    document.StopBackup();
    EXPECT_EQ(document.pending(), nullptr);
    EXPECT_TRUE(scratchFiles().empty());
    EXPECT_NE(docstate::image(document.shown).handle, nullptr);
}

TEST_F(UndoHistoryTest, AWriteFailureIsShownAndNothingIsFiled) {
    TestDocument document(makeState({12, 8, 3, 8, 1, 2}));
    // A directory that says more columns than the buffer has.
    hssdk::ImageDirectory directory = docstate::directory(document.shown);
    directory.remove(256);
    directory.addEntry(256, hssdk::entryShort, 1, 40);
    EXPECT_FALSE(document.flip());
    EXPECT_EQ(document.errors,
              std::vector<std::string>{"The file cannot saved. | backup execute error: reading from image buffer: pixels"});
    EXPECT_EQ(document.GetUndoCount(), 0u);
    EXPECT_TRUE(scratchFiles().empty());
}

// No file can be made in the temporary folder: the box says what failed,
// where and why, and the change does not run.
TEST_F(UndoHistoryTest, ATemporaryFolderThatTakesNoFileIsNamedWithTheReason) {
    TestDocument document(makeState({12, 8, 3, 8, 1, 2}));
    const std::string missing = temp->path() + "\\missing";
    hssdk::App::getSystemProperties().setString("user.temp", missing.c_str());
    EXPECT_FALSE(document.flip());
    hssdk::App::getSystemProperties().setString("user.temp", temp->path().c_str());
    ASSERT_EQ(document.errors.size(), 1u);
    const std::string expected =
        "The file cannot saved. | backup : no file can be made in the temporary folder '" + missing + "': ";
    EXPECT_EQ(document.errors[0].rfind(expected, 0), 0u) << document.errors[0];
    EXPECT_GT(document.errors[0].size(), expected.size()) << "the system's reason follows";
    EXPECT_EQ(document.GetUndoCount(), 0u);
}

// A cleaner of the temporary folder removed this run's session folder: the
// next backup makes it again, and the change runs.
TEST_F(UndoHistoryTest, ARemovedSessionFolderIsMadeAgainByTheNextBackup) {
    TestDocument document(makeState({12, 8, 3, 8, 1, 2}));
    const std::string session = temp->file("~~helio~session~" + std::to_string(GetCurrentProcessId()) + "-9");
    const std::wstring wide = helioscribe::system::utf8ToWide(session);
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr));
    ASSERT_TRUE(RemoveDirectoryW(wide.c_str()));
    hssdk::App::getSystemProperties().setString("user.temp", session.c_str());
    const bool changed = document.flip();
    hssdk::App::getSystemProperties().setString("user.temp", temp->path().c_str());
    EXPECT_TRUE(changed);
    EXPECT_EQ(document.errors, std::vector<std::string>{});
    EXPECT_EQ(document.GetUndoCount(), 1u);
}

} // namespace
