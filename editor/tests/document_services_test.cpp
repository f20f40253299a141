// The "hssdk::ImageDoc" table on a real image document with a view that
// records the preview hints: values and texts, curves, close listeners,
// the preview's buffers, refusals, updates and end, and the undo state a
// plug-in saves before writing.

#include "DocumentFixture.h"

#include "document/ImageDoc.h"
#include "services/ImageDocServices.h"
#include "services/ServiceEntry.h"

#include "helioscribe/image/RegionRunner.h"
#include "hssdk/DisplayBufferUtil.h"
#include "hssdk/ImageDoc.h"
#include "tyx/Links.h"
#include "tyx/View.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace doctest;

namespace {

namespace image = helioscribe::image;

// Calls the document table as a plug-in would, with the document as an untyped handle, and checks
// the answers against a real ImageDoc. Preview calls travel from the table through the document to
// PreviewView, which answers from fields the test has set and keeps what it was sent. The fixture
// builds document and view anew for each test; they have to be taken apart in a fixed order,
// because the document ends with its last view. Previews must be paired, begin with end, since a
// running one refuses the next.
const hssdk::ImageDocServices& table() { return editorImageDocServices(); }

// Answers the preview hints as set and records what they carried.
class PreviewView : public tyx::View {
    TYX_DISPATCH_CLASS(PreviewView)
public:
    explicit PreviewView(tyx::Document* document) : View(document) {}
    const char* GetTypeName() const override { return "Preview"; }
    tyx::Window* GetWindow() override { return &window; }

    // A copy of one update hint, because the record and its region belong to the sender. whole
    // keeps a null region apart from an empty rectangle, which would both be stored as zeros.
    struct Update {
        void* buffer;
        bool whole;
        RECT region;
        int32_t redraw;
    };

    // The code decides what the parameter points to, so each case casts it differently. A return
    // of 0 means refused or not known, 1 means handled. The code is recorded first, so refused
    // hints are listed too.
    UINT OnHint(UINT code, LPARAM parameter) {
        hints.push_back(code);
        switch (code) {
        case ImageDocHint::ShowError: {
            const auto* record = reinterpret_cast<const ImageErrorRecord*>(parameter);
            errors.push_back(std::string(record->caption) + " | " + record->text);
            return 1;
        }
        case ImageDocHint::BeginPreview:
            // Noted before the answer, so a refused preview leaves its source here as well; a test
            // that wants to see whether another begin arrives has to clear it first.
            begun = reinterpret_cast<const hssdk::ImageBuffer*>(parameter)->handle;
            return acceptPreview ? 1 : 0;
        case ImageDocHint::EndPreview:
            // -1 stands for a hint without a keep flag, which differs from an explicit 0.
            keeps.push_back(parameter ? int(*reinterpret_cast<const int64_t*>(parameter)) : -1);
            return 1;
        case ImageDocHint::UpdatePreview: {
            const auto* record = reinterpret_cast<const PreviewUpdateRecord*>(parameter);
            updates.push_back(Update{record->buffer, record->region == nullptr,
                                     record->region ? *record->region : RECT{}, record->redraw});
            return 1;
        }
        case ImageDocHint::QueryViewSize:
            // A view size without a width plays a view that cannot tell its size, and the sender's
            // rectangle is left untouched.
            if (viewSize.right <= 0) return 0;
            *reinterpret_cast<RECT*>(parameter) = viewSize;
            return 1;
        case ImageDocHint::QueryView:
            return 1;
        case ImageDocHint::QueryDisplayBuffer:
            // The caller gets the address of the view's own member and not a new buffer, so it is
            // good only as long as the view lives.
            if (!display.handle) return 0;
            *reinterpret_cast<hssdk::ImageBuffer**>(parameter) = &display;
            return 1;
        default:
            return 1;
        }
    }

    // Only its address is used, as the answer that getImageView has to pass on.
    tyx::Window window;
    std::vector<UINT> hints;
    std::vector<std::string> errors;
    std::vector<int> keeps;
    std::vector<Update> updates;
    void* begun = nullptr;
    bool acceptPreview = true;
    RECT viewSize{0, 0, 0, 0};
    hssdk::ImageBuffer display{nullptr};
};

TYX_DISPATCH_TOKEN(PreviewView)
void* PreviewView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : View::CastTo(token); }
void PreviewView::RegisterEvents() {
    // Static because AddLink is given its address, which has to stay valid after this function
    // returns; all views of this class share it.
    static tyx::LinkTyxNotifyView<PreviewView> hint(&PreviewView::OnHint);
    AddLink(tyx::EventKey(tyx::Document::kViewMessage, 100, 115, 0), &hint);
    View::RegisterEvents();
}

// A document whose display-update flag the test may clear.
class TestDoc : public ImageDoc {
public:
    void SetDisplayUpdate(bool update) { displayUpdate_ = update ? 1 : 0; }
};

const hssdk::ImageBufferServices& buffers() { return *hssdk::imageBufferServices; }

class DocumentServicesTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // Held as a plain pointer, as the document ends with its last view and a delete by the
        // fixture would be a second one.
        document = new TestDoc;
        view = std::make_unique<PreviewView>(document);
        // The view is attached before OnNewDocument, so it is already there for whatever the
        // document tells its views when it starts.
        document->AddView(view.get());
        document->OnNewDocument();
    }
    void TearDown() override {
        // The close view first; the document goes with the last view.
        delete DocCloseView::Of(document);
        // From here on document must not be used. The view is freed only afterwards, because the
        // document still needs it while removing it.
        document->RemoveView(view.get());
        view.reset();
        DocumentTest::TearDown();
    }
    // Shows an image of the given layout and gives the view a display buffer of the same size,
    // which getDisplayBuffer then has to find by asking the view.
    void show(const ImageLayout& layout) {
        document->RestoreState(makeState(layout));
        view->display = hssdk::DisplayBufferUtil::create(layout.width, layout.height);
    }
    void* handle() const { return document; }

    TestDoc* document = nullptr;
    std::unique_ptr<PreviewView> view;
};

TEST_F(DocumentServicesTest, TheTableAnswersWithTheDocumentsValues) {
    // Looks at the table as a plain array of pointers. The static_assert stops the build when an
    // entry is added or removed, and the loop demands that entry 38 is the only empty one.
    const auto* slots = reinterpret_cast<void* const*>(&table());
    static_assert(sizeof(hssdk::ImageDocServices) == 47 * sizeof(void*));
    for (int k = 0; k < 47; ++k) EXPECT_EQ(slots[k] == nullptr, k == 38) << "entry " << k;

    show({7, 5, 3, 16, 1, 2});
    // A new document has no path and no format: empty texts, never null.
    ASSERT_NE(table().getPath(handle()), nullptr);
    EXPECT_STREQ(table().getPath(handle()), "");
    ASSERT_NE(table().getFormatName(handle()), nullptr);
    EXPECT_STREQ(table().getFormatName(handle()), "");
    EXPECT_EQ(table().getTitle(handle()), document->GetTitle());
    EXPECT_EQ(table().getWidth(handle()), 7);
    EXPECT_EQ(table().getHeight(handle()), 5);
    EXPECT_DOUBLE_EQ(table().getAspectRatio(handle()), 7.0 / 5.0);
    EXPECT_EQ(table().getChannelCount(handle()), 3u);
    EXPECT_EQ(table().getPhotometric(handle()), 2);
    EXPECT_FALSE(table().isFloatImage(handle()));
    EXPECT_EQ(table().getImage(handle()), document->GetImage().handle);
    EXPECT_EQ(table().getImageBuffer(handle()), document->GetImageBuffer().handle);
    EXPECT_EQ(table().getDirectory1(handle()), document->GetDirectory().handle);
    EXPECT_EQ(table().getDisplayBuffer(handle()), view->display.handle);
    EXPECT_EQ(table().getImageView(handle()), static_cast<void*>(&view->window));

    // No curves: none for any index.
    EXPECT_FALSE(table().hasCurves(handle()));
    EXPECT_EQ(table().getCurveCount(handle()), 0u);
    // Indexes below zero and past the usual ones are tried too, since the table has to refuse them
    // itself.
    for (int64_t index : {-1, 0, 1, 2, 3}) EXPECT_EQ(table().getCurve(handle(), index), nullptr) << index;

    // Setting the exposure must leave the default exposure at 0.0; the two are separate values.
    table().setExposure(handle(), 2.5, 0);
    EXPECT_DOUBLE_EQ(table().getExposure(handle()), 2.5);
    EXPECT_DOUBLE_EQ(table().getDefaultExposure(handle()), 0.0);
    table().setGamma(handle(), 2.2, 1);
    EXPECT_DOUBLE_EQ(table().getGamma(handle()), 2.2);

    // Only 1 switches the raw preview on; 2 counts as off. Each off value follows an on, so that
    // it has something to change.
    for (const auto& [given, raw] : {std::pair{1, true}, {2, false}, {1, true}, {0, false}}) {
        table().setRawPreview(handle(), given);
        EXPECT_EQ(table().isRawPreview(handle()), raw) << given;
    }
    EXPECT_FALSE(table().isBusy(handle()));
    // One pending action is enough to make the document busy. It has to be removed again, or the
    // document would still be busy when it is taken down.
    document->AddPendingAction();
    EXPECT_TRUE(table().isBusy(handle()));
    document->RemovePendingAction();
}

// A plug-in command gets a null document when no image is open: every entry
// that takes the handle answers its failure value, and none touches memory.
TEST_F(DocumentServicesTest, ANullDocumentGetsTheFailureValueFromEveryEntry) {
    const hssdk::ImageDocServices& t = table();
    // Empties the failure text, so that the one compared below must come from these calls and not
    // from an earlier test.
    setServiceFailure("");
    for (const char* text : {t.getPath(nullptr), t.getTitle(nullptr), t.getFormatName(nullptr)}) {
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
    }
    EXPECT_STREQ(serviceFailureText(), "image document : no document");
    // Filled with -1 to show that the call leaves the caller's array as it was and does not write
    // a size of 0.
    int32_t size[2] = {-1, -1};
    t.getPreviewSize(nullptr, 0, size);
    EXPECT_EQ(size[0], -1);
    const hssdk::PreviewBufferDescription description{};
    EXPECT_FALSE(t.beginPreview(nullptr, 0, 1, &description));
    t.endPreview(nullptr, 1);
    t.updatePreview(nullptr, nullptr);
    t.setRawPreview(nullptr, 1);
    t.setGamma(nullptr, 2.2, 1);
    t.setExposure(nullptr, 1.0, 1);
    t.setOffset(nullptr, 0.5, 1);
    t.notifyImageChanged(nullptr);
    t.setBitsPerSample(nullptr, 8, 1, 0);
    const hssdk::DocumentCloseCallback listener = [](void*, void*) {};
    t.removeCloseListener(nullptr, listener);
    t.addCloseListener(nullptr, listener, nullptr);
    // The entries are grouped by return type and all called before the first check of their loop.
    // A failed check therefore shows a wrong value but not which entry gave it.
    for (void* answer : {t.getDisplayBuffer(nullptr), t.getPreviewBuffer(nullptr, 0), t.getImageView(nullptr),
                         t.getImage(nullptr), t.getImageBuffer(nullptr), t.getCurve(nullptr, 0),
                         t.getDirectory1(nullptr), t.getDirectory2(nullptr), t.getDirectory3(nullptr),
                         t.pushUndoState(nullptr, "Change")})
        EXPECT_EQ(answer, nullptr);
    for (bool answer : {t.isRawPreview(nullptr), t.isPreviewActive(nullptr), t.isBusy(nullptr),
                        t.isFloatImage(nullptr), t.hasCurves(nullptr), t.startBackup(nullptr),
                        t.saveImage(nullptr, 0, nullptr, nullptr),
                        t.saveImageAs(nullptr, "x.tif", "tif", 0, 0, nullptr, nullptr)})
        EXPECT_FALSE(answer);
    for (uint64_t answer : {t.getPreviewBufferCount(nullptr), t.getChannelCount(nullptr), t.getCurveCount(nullptr)})
        EXPECT_EQ(answer, 0u);
    for (int32_t answer : {t.getWidth(nullptr), t.getHeight(nullptr), t.getPhotometric(nullptr)}) EXPECT_EQ(answer, 0);
    for (double answer : {t.getAspectRatio(nullptr), t.getGamma(nullptr), t.getExposure(nullptr),
                          t.getDefaultExposure(nullptr), t.getOffset(nullptr)})
        EXPECT_EQ(answer, 0.0);
}

// data is the vector handed over at registration, so each listener writes to its own list, and the
// text tells this callback from recordOther.
void record(void* document, void* data) {
    static_cast<std::vector<std::pair<void*, std::string>>*>(data)->emplace_back(document, "first");
}
void recordOther(void* document, void* data) {
    static_cast<std::vector<std::pair<void*, std::string>>*>(data)->emplace_back(document, "second");
}

TEST_F(DocumentServicesTest, CloseListenersAreCalledOnceInTheOrderAdded) {
    std::vector<std::pair<void*, std::string>> a, b, c, late;
    table().addCloseListener(handle(), &record, &a);
    table().addCloseListener(handle(), &record, &b);
    table().addCloseListener(handle(), &recordOther, &c);
    table().addCloseListener(handle(), nullptr, &c);
    // One close view per document, named after the document's address.
    DocCloseView* close = DocCloseView::Of(document);
    ASSERT_NE(close, nullptr);
    // The preview view and the close view: four calls to add a listener made only one close view.
    EXPECT_EQ(document->GetViewCount(), 2);
    char name[48];
    std::snprintf(name, sizeof name, "ODCV:%p", handle());
    EXPECT_STREQ(close->GetTypeName(), name);
    // Three and not four, since the null callback is turned away.
    EXPECT_EQ(close->ListenerCount(), 3u);

    // Removal by callback takes the first listener with it.
    table().removeCloseListener(handle(), &record);
    // A null callback matches nothing. The count goes from 3 to 2 through the first removal alone,
    // which takes the entry with list a and leaves b, although both have the same callback.
    table().removeCloseListener(handle(), nullptr);
    EXPECT_EQ(close->ListenerCount(), 2u);

    document->OnCloseDocument();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b, (std::vector<std::pair<void*, std::string>>{{handle(), "first"}}));
    EXPECT_EQ(c, (std::vector<std::pair<void*, std::string>>{{handle(), "second"}}));
    // A listener added after the close notice is never called.
    table().addCloseListener(handle(), &record, &late);
    // A second close calls nobody: b still has its single entry, and the late listener is not made
    // up for.
    document->OnCloseDocument();
    EXPECT_TRUE(late.empty());
    EXPECT_EQ(b.size(), 1u);
}

TEST_F(DocumentServicesTest, ThePreviewSourceIsTheImageOrACopyAtTheViewsSize) {
    show({8, 6, 3, 32, 3, 2});
    const hssdk::PreviewBufferDescription descriptions[] = {
        {8, 6, 2, 3, 32, 3, "result"},
        {8, 6, 1, 1, 8, 1, "mask"},
    };
    const struct {
        const char* what;
        RECT viewSize;
        // A copy is made only if the caller asks for the view's size and the view is smaller than
        // the image. 4 x 3 against 8 x 6 gives a copy when asked, while an equal size or an
        // unknown one gives the image's own buffer.
        int32_t useViewSize;
        bool copy;
        int width, height;
    } cases[] = {
        {"no view size", {0, 0, 0, 0}, 1, false, 8, 6},
        {"a view as large as the image", {0, 0, 8, 6}, 1, false, 8, 6},
        {"a smaller view, not asked", {0, 0, 4, 3}, 0, false, 8, 6},
        {"a smaller view", {0, 0, 4, 3}, 1, true, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->viewSize = c.viewSize;
        int32_t size[2] = {0, 0};
        table().getPreviewSize(handle(), c.useViewSize, size);
        EXPECT_EQ(size[0], c.width);
        EXPECT_EQ(size[1], c.height);

        ASSERT_TRUE(table().beginPreview(handle(), c.useViewSize, 2, descriptions));
        EXPECT_TRUE(table().isPreviewActive(handle()));
        // The source takes index 0 ahead of the described buffers, so two descriptions make three,
        // the mask sits at index 2, and -1 and 3 lie outside.
        ASSERT_EQ(table().getPreviewBufferCount(handle()), 3u);
        void* source = table().getPreviewBuffer(handle(), 0);
        // The view is given the very buffer that the table later returns, so the source has to
        // exist before the hint is sent.
        EXPECT_EQ(view->begun, source);
        EXPECT_EQ(source == document->GetImageBuffer().handle, !c.copy);
        EXPECT_EQ(buffers().getWidth(source), c.width);
        EXPECT_EQ(buffers().getHeight(source), c.height);
        EXPECT_EQ(buffers().getSampleFormat(source), 3u);
        EXPECT_EQ(buffers().getChannels(source), 3u);
        // Only the copy is checked for this name; otherwise the source is the document's own
        // buffer.
        if (c.copy) EXPECT_STREQ(buffers().getName(source), "source");
        void* mask = table().getPreviewBuffer(handle(), 2);
        EXPECT_STREQ(buffers().getName(mask), "mask");
        EXPECT_EQ(buffers().getChannels(mask), 1u);
        EXPECT_EQ(buffers().getBitsPerSample(mask), 8u);
        EXPECT_EQ(table().getPreviewBuffer(handle(), -1), nullptr);
        EXPECT_EQ(table().getPreviewBuffer(handle(), 3), nullptr);

        // Ends the preview in each round, because the next begin would be refused while this one
        // runs.
        table().endPreview(handle(), 0);
        EXPECT_FALSE(table().isPreviewActive(handle()));
        EXPECT_EQ(table().getPreviewBufferCount(handle()), 0u);
    }
    EXPECT_TRUE(view->errors.empty());
}

TEST_F(DocumentServicesTest, TheResampledSourceKeepsTheImagesLevels) {
    show({64, 32, 1, 32, 3, 1});
    // A flat image stays flat at any size.
    std::vector<float> flat(64 * 32, 0.75f);
    ASSERT_TRUE(buffers().write(document->GetImageBuffer().handle, 0, 0, 64, 32, flat.data(), 0));
    view->viewSize = RECT{0, 0, 16, 8};
    ASSERT_TRUE(table().beginPreview(handle(), 1, 0, nullptr));
    std::vector<float> small(16 * 8, 0.0f);
    ASSERT_TRUE(buffers().read(table().getPreviewBuffer(handle(), 0), 0, 0, 16, 8, small.data(), 0));
    // Shrinking from 64 x 32 to 16 x 8 averages neighbouring samples. Their weights have to add up
    // to one, at the edges too, or the flat 0.75 would come out darker or brighter somewhere.
    for (float v : small) EXPECT_NEAR(v, 0.75f, 1e-4f);
    table().endPreview(handle(), 1);
}

TEST_F(DocumentServicesTest, ARefusedPreviewSendsNothingAndKeepsARunningOne) {
    show({8, 6, 3, 16, 1, 2});
    const hssdk::PreviewBufferDescription result{8, 6, 2, 3, 16, 1, "result"};

    // Busy: refused before anything is sent.
    document->AddPendingAction();
    EXPECT_FALSE(table().beginPreview(handle(), 0, 1, &result));
    document->RemovePendingAction();
    // Earlier calls may have left other hints in the list, so only the last one is looked at, and
    // an empty list is fine as well.
    EXPECT_TRUE(view->hints.empty() || view->hints.back() != ImageDocHint::BeginPreview);
    EXPECT_EQ(view->begun, nullptr);

    // A view refusing the preview leaves it off, without a box.
    view->acceptPreview = false;
    EXPECT_FALSE(table().beginPreview(handle(), 0, 1, &result));
    EXPECT_FALSE(table().isPreviewActive(handle()));
    EXPECT_EQ(table().getPreviewBufferCount(handle()), 0u);
    EXPECT_TRUE(view->errors.empty());

    // A second begin while a preview runs leaves its buffers alone.
    view->acceptPreview = true;
    ASSERT_TRUE(table().beginPreview(handle(), 0, 1, &result));
    void* kept = table().getPreviewBuffer(handle(), 1);
    // Cleared because the accepted begin has just filled it; if it stays null, the refused begin
    // never reached the view.
    view->begun = nullptr;
    EXPECT_FALSE(table().beginPreview(handle(), 0, 1, &result));
    EXPECT_EQ(view->begun, nullptr);
    EXPECT_TRUE(table().isPreviewActive(handle()));
    EXPECT_EQ(table().getPreviewBuffer(handle(), 1), kept);
    table().endPreview(handle(), 1);
    // A single entry: the previews refused before sent no end hint, and neither did the second
    // begin disturb the one that was running.
    EXPECT_EQ(view->keeps, (std::vector<int>{1}));

    // A buffer that cannot be made: the view's memory box, no preview.
    const hssdk::PreviewBufferDescription impossible{-4, 6, 2, 3, 16, 1, "result"};
    // The width of -4 makes the buffer fail. No half-made preview may remain, so the count goes
    // back to 0, although the source itself would have been available.
    EXPECT_FALSE(table().beginPreview(handle(), 0, 1, &impossible));
    EXPECT_FALSE(table().isPreviewActive(handle()));
    EXPECT_EQ(table().getPreviewBufferCount(handle()), 0u);
    EXPECT_EQ(view->errors, (std::vector<std::string>{"Helioscribe 1.0 | Insufficient view memory"}));
}

TEST_F(DocumentServicesTest, UpdatesCarryTheRegionAndTheResultOnlyWhilePreviewing) {
    show({8, 6, 3, 16, 1, 2});
    // Outside a preview nothing is sent.
    table().updatePreview(handle(), nullptr);
    table().endPreview(handle(), 1);
    EXPECT_TRUE(view->updates.empty());
    EXPECT_TRUE(view->keeps.empty());

    image::LockedRegion source{}, result{};
    image::LockedRegion* regions[2] = {&source, &result};
    // The job covers 4 x 2 pixels from column 2, row 3, which the view must receive as left 2, top
    // 3, right 6 and bottom 5.
    image::RegionJob job{8, 6, 2, 3, 4, 2, nullptr, nullptr, 0, 2, regions};
    const struct {
        bool displayUpdate;
        uint64_t regionCount;
        void* buffer;
        int32_t redraw;
    } cases[] = {{true, 2, &result, 1}, {false, 2, &result, 0}, {true, 1, nullptr, 1}};
    // The result is taken from the second region, so with a count of 1 there is none and the
    // buffer is null. A cleared display-update flag only drops the redraw of a region.
    for (const auto& c : cases) {
        document->SetDisplayUpdate(c.displayUpdate);
        view->updates.clear();
        ASSERT_TRUE(table().beginPreview(handle(), 0, 0, nullptr));
        // The array keeps both pointers throughout; the count alone has to keep the second one
        // from being used.
        job.regionCount = c.regionCount;
        table().updatePreview(handle(), &job);
        // A null job stands for the whole image.
        table().updatePreview(handle(), nullptr);
        ASSERT_EQ(view->updates.size(), 2u);
        EXPECT_EQ(view->updates[0].buffer, c.buffer);
        EXPECT_FALSE(view->updates[0].whole);
        EXPECT_EQ(view->updates[0].region.left, 2);
        EXPECT_EQ(view->updates[0].region.top, 3);
        EXPECT_EQ(view->updates[0].region.right, 6);
        EXPECT_EQ(view->updates[0].region.bottom, 5);
        EXPECT_EQ(view->updates[0].redraw, c.redraw);
        // The whole image is always redrawn.
        EXPECT_EQ(view->updates[1].buffer, nullptr);
        EXPECT_TRUE(view->updates[1].whole);
        EXPECT_EQ(view->updates[1].redraw, 1);
        table().endPreview(handle(), 0);
    }
    EXPECT_EQ(view->keeps, (std::vector<int>{0, 0, 0}));

    // A closed document ends its preview without a keep flag.
    ASSERT_TRUE(table().beginPreview(handle(), 0, 0, nullptr));
    document->OnCloseDocument();
    table().endPreview(handle(), 1);
    // The caller passed 1, but the last hint the view received has no flag at all, so the caller's
    // wish no longer counts once the document is closed.
    EXPECT_EQ(view->keeps.back(), -1);
}

TEST_F(DocumentServicesTest, AnUndoStateComesBeforeTheBufferToWrite) {
    show({8, 6, 3, 16, 1, 2});
    // A state that cannot be saved (no folder for its file): no buffer, so
    // the caller writes nothing it could not undo.
    hssdk::App::getSystemProperties().setString("user.temp", (temp->path() + "\\missing").c_str());
    EXPECT_EQ(table().pushUndoState(handle(), "Tone mapping"), nullptr);
    EXPECT_EQ(document->GetUndoCount(), 0u);
    // The failure is shown once to the user, besides the null answer that the caller gets.
    EXPECT_EQ(view->errors.size(), 1u);
    // The folder is put back on the same document, so the second try also shows that a failed save
    // leaves nothing behind that blocks the next one.
    hssdk::App::getSystemProperties().setString("user.temp", temp->path().c_str());

    void* buffer = table().pushUndoState(handle(), "Tone mapping");
    // The answer is the document's own image buffer and not a copy, so the caller writes straight
    // into the image, which is why the undo state has to be in place first.
    EXPECT_EQ(buffer, document->GetImageBuffer().handle);
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(document->GetUndoCount(), 1u);
}

} // namespace
