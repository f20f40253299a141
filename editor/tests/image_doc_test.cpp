// The image document against the core and image-format plug-ins: loads
// taken from the main frame's pending loads, names, sizes and formats,
// untitled numbering, the image queries, state merging and the hints it
// tells or asks a recording view.

#include "ProgramPlugIns.h"
#include "TiffFixture.h"

#include "app/PendingLoads.h"
#include "document/ImageDoc.h"

#include "ApplicationFixture.h"

#include "helioscribe/testing/TempFolder.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ServiceBinding.h"

#include "tyx/Links.h"
#include "tyx/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using helioscribe::testing::TempFolder;

namespace {

// A view with a (never created) window that records every hint with its
// parameter and answers the questions as set.
class HintView : public tyx::View {
    TYX_DISPATCH_CLASS(HintView)
public:
    explicit HintView(tyx::Document* document) : View(document) {}
    const char* GetTypeName() const override { return "Hints"; }
    tyx::Window* GetWindow() override { return &window; }

    UINT OnHint(UINT code, LPARAM parameter) {
        hints.push_back(code);
        // For these two codes the parameter points to a single byte, the redraw flag passed to the
        // setter. It is stored as a number, 1 for redraw and 0 for not.
        if (code == ImageDocHint::GammaChanged || code == ImageDocHint::DisplayChanged)
            redraws.push_back(*reinterpret_cast<const unsigned char*>(parameter));
        // The buffer is copied out of the parameter, so that a test can look at it after the hint
        // has returned. A new document sends this hint too, and a null parameter leaves openedWith
        // as it was.
        if (code == ImageDocHint::ImageOpened && parameter) openedWith = *reinterpret_cast<hssdk::ImageBuffer*>(parameter);
        if (code == ImageDocHint::ImageChanged && parameter) changed = *reinterpret_cast<ImageChangedRecord*>(parameter);
        if (code == ImageDocHint::QueryDisplayBuffer) {
            // Tests the pointer and not the handle inside: a buffer that has no pixels yet is
            // still reported once a test has set it.
            if (!display) return 0;
            *reinterpret_cast<hssdk::ImageBuffer**>(parameter) = display;
            return 1;
        }
        if (code == ImageDocHint::QueryVisibleRect) {
            *reinterpret_cast<RECT*>(parameter) = RECT{1, 2, 30, 40};
            return 1;
        }
        // The two queries above never get here. For the other codes a test chooses the answer, and
        // 0 turns this into a view that refuses.
        return answer;
    }

    tyx::Window window;
    std::vector<UINT> hints;
    std::vector<int> redraws;
    hssdk::ImageBuffer openedWith{nullptr};
    ImageChangedRecord changed{nullptr, -1};
    hssdk::ImageBuffer* display = nullptr;
    UINT answer = 1;
};

TYX_DISPATCH_TOKEN(HintView)
void* HintView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : View::CastTo(token); }
void HintView::RegisterEvents() {
    static tyx::LinkTyxNotifyView<HintView> hint(&HintView::OnHint);
    // Each code gets a key of its own, with the same number as both ends of the range. Codes left
    // out, such as 101, are not recorded through these links.
    for (UINT code : {3, 4, 100, 102, 103, 104, 105, 106, 107, 112, 113, 114, 115})
        AddLink(tyx::EventKey(tyx::Document::kViewMessage, code, code, 0), &hint);
    View::RegisterEvents();
}

// A document with its recording view; the view goes first, then the document.
struct ViewedDocument {
    // Members are initialised in the order of their declaration, so document has to stay declared
    // before view, whose constructor needs it.
    ViewedDocument() : document(new ImageDoc), view(new HintView(document)) { document->AddView(view.get()); }
    ~ViewedDocument() {
        // This is the document's only view, so removing it also ends the document. It must happen
        // while the view still exists, and document is not to be used afterwards.
        document->RemoveView(view.get());
        view.reset();
    }
    ImageDoc* document;  // deletes itself after its last view
    std::unique_ptr<HintView> view;
};

class ImageDocTest : public helioscribe::testing::ProgramPlugIns {
protected:
    void SetUp() override {
        ProgramPlugIns::SetUp();
        // Binds the services for image actions once the plug-ins are set up; Load below creates
        // such an action.
        hssdk::bindImageActionServices();
    }
    // A finished load of the file, as the main frame keeps it.
    std::unique_ptr<hssdk::ImageLoadAction> Load(const std::string& path) {
        auto load = std::make_unique<hssdk::ImageLoadAction>(path.c_str(), nullptr, nullptr);
        // Executed on the calling thread, so the load has finished, or failed, when this returns.
        load->execute();
        // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_FALSE(load->isFailed()) << load->getErrorMessage();
        // The caller keeps the load. PendingLoads is given only the bare pointer, so the returned
        // object has to live until the document has taken its entry and is done with it.
        return load;
    }
    TempFolder folder;
};

TEST_F(ImageDocTest, AnOpenedFileNamesTheDocumentAndGivesItsSizeAndLoweredFormat) {
    // Mixed case and two dots: the title keeps the name as written, while the format is only the
    // part after the last dot, lowered to "tif".
    const std::string path = folder.file("Shot.final.TIF");
    writeTiff(path, {7, 5, 16, 3});
    const auto load = Load(path);
    // Declared after the load, so it is destroyed before it: the document never outlives the load
    // it took its image from.
    ViewedDocument viewed;
    ImageDoc& document = *viewed.document;
    PendingLoads::Put(path, load.get());
    ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
    // Opening removed the entry, so a second Take of the same path finds nothing.
    EXPECT_EQ(PendingLoads::Take(path), nullptr) << "the document took its load";
    EXPECT_EQ(document.GetTitle(), "Shot.final.TIF");
    EXPECT_EQ(document.GetPath(), path);
    EXPECT_EQ(std::string(document.GetName()), path);
    EXPECT_EQ(document.GetFormatName(), "tif");
    EXPECT_EQ(document.GetKind(), ImageDoc::WithFile);
    EXPECT_EQ(document.GetWidth(), 7);
    EXPECT_EQ(document.GetHeight(), 5);
    EXPECT_TRUE(document.IsOpen());
    EXPECT_FALSE(document.IsModified());
    EXPECT_TRUE(document.CanClose());
    EXPECT_TRUE(document.IsSaveable());
    EXPECT_TRUE(document.GetImageBuffer().handle);
    // The views were told with the loaded display buffer.
    EXPECT_EQ(viewed.view->hints, (std::vector<UINT>{ImageDocHint::ImageOpened}));
    EXPECT_TRUE(viewed.view->openedWith.handle);

    // Saved under a name typed in capitals: the format name as typed.
    document.SetSavedPath("C:\\out\\shot.final.TIF");
    EXPECT_EQ(document.GetTitle(), "shot.final.TIF");
    EXPECT_EQ(document.GetFormatName(), "TIF");
    EXPECT_EQ(viewed.view->hints.back(), ImageDocHint::Saved);
}

TEST_F(ImageDocTest, OpeningWithoutAFinishedLoadOrWithARefusingViewFails) {
    {
        ViewedDocument viewed;
        // Nothing was put under this path. Opening fails before any image is announced, and the
        // views hear only that the document closed.
        EXPECT_FALSE(viewed.document->OnOpenDocument(folder.file("none.tif").c_str()));
        EXPECT_EQ(viewed.view->hints, (std::vector<UINT>{ImageDocHint::DocumentClosed}));
    }
    const std::string path = folder.file("a.tif");
    writeTiff(path, {4, 4, 8, 3});
    const auto load = Load(path);
    ViewedDocument viewed;
    // Makes the view refuse. The load is valid here, so it is the answer 0 to ImageOpened that
    // makes opening fail, and DocumentClosed follows.
    viewed.view->answer = 0;
    PendingLoads::Put(path, load.get());
    EXPECT_FALSE(viewed.document->OnOpenDocument(path.c_str()));
    EXPECT_EQ(viewed.view->hints, (std::vector<UINT>{ImageDocHint::ImageOpened, ImageDocHint::DocumentClosed}));
}

TEST_F(ImageDocTest, UntitledDocumentsAreNumberedForTheWholeRun) {
    ViewedDocument first;
    ASSERT_TRUE(first.document->OnNewDocument());
    const std::string title = first.document->GetTitle();
    ASSERT_EQ(title.rfind("Unnamed-", 0), 0u) << title;
    // The digits start after the eight characters of "Unnamed-". The count runs on through the
    // whole program, so the test reads the first number instead of expecting 1.
    const int number = std::stoi(title.substr(8));
    EXPECT_EQ(std::string(first.document->GetName()), title);
    EXPECT_EQ(first.document->GetKind(), ImageDoc::Untitled);
    // New means unsaved: the close question is asked.
    EXPECT_FALSE(first.document->CanClose());
    EXPECT_EQ(first.view->hints, (std::vector<UINT>{ImageDocHint::ImageOpened}));
    first.document->OnCloseDocument();
    EXPECT_TRUE(first.document->CanClose());
    ViewedDocument second;
    ASSERT_TRUE(second.document->OnNewDocument());
    // Closing the first document does not free its number: after "Unnamed-3" comes "Unnamed-4".
    EXPECT_EQ(second.document->GetTitle(), "Unnamed-" + std::to_string(number + 1));
    second.document->SetSavedPath("D:\\x.tif");
    EXPECT_TRUE(second.document->CanClose());
    EXPECT_EQ(ImageDoc::UntitledTitle(1), "Unnamed-1");
}

TEST_F(ImageDocTest, ALoadIntoANewDocumentKeepsItsTitleAndTellsTheChange) {
    const std::string path = folder.file("b.tif");
    writeTiff(path, {6, 2, 8, 3});
    const auto load = Load(path);
    ViewedDocument viewed;
    ASSERT_TRUE(viewed.document->OnNewDocument());
    const std::string title = viewed.document->GetTitle();
    // With no load waiting under the path the import returns false, and the document can still
    // take a later one.
    EXPECT_FALSE(viewed.document->ImportLoadedImage(path.c_str()));
    PendingLoads::Put(path, load.get());
    ASSERT_TRUE(viewed.document->ImportLoadedImage(path.c_str()));
    EXPECT_EQ(viewed.document->GetTitle(), title);
    EXPECT_EQ(viewed.document->GetPath(), "");
    EXPECT_EQ(viewed.document->GetFormatName(), "");
    EXPECT_EQ(viewed.document->GetWidth(), 6);
    EXPECT_TRUE(viewed.document->IsModified());
    EXPECT_EQ(viewed.view->hints.back(), ImageDocHint::ImageChanged);
    EXPECT_TRUE(viewed.view->changed.displayBuffer && viewed.view->changed.displayBuffer->handle);
    // An import reports its change with a record whose afterAction is 0, and the record brings the
    // display buffer of the loaded file.
    EXPECT_EQ(viewed.view->changed.afterAction, 0);
}

// A directory of SHORT entries: tag -> values.
void setTags(hssdk::ImageDirectory& directory, const std::vector<std::pair<uint32_t, std::vector<int>>>& tags) {
    for (const auto& [tag, values] : tags) {
        // Removing first makes this a replacement: a tag already in the directory does not end up
        // there twice.
        directory.remove(tag);
        hssdk::ImageDirectoryEntry entry(tag, hssdk::entryShort, 0);
        // The entry starts with a count of 0 and grows with each value. An empty list leaves an
        // entry without values, which the case "rgba 338 without values" relies on.
        for (int value : values) entry.append(value);
        directory.add(entry);
    }
}

TEST_F(ImageDocTest, EditableImagesAndAlphaTypes) {
    using Tags = std::vector<std::pair<uint32_t, std::vector<int>>>;
    const struct {
        const char* what;
        Tags tags;  // 262 photometric, 258 bits, 339 format, 338 extra samples
        bool editable;
        int alpha;
    } cases[] = {
        {"grey 8", {{262, {1}}, {258, {8}}, {339, {1}}}, true, 0},
        {"grey 16 format 4", {{262, {1}}, {258, {16}}, {339, {4}}}, true, 0},
        {"grey two channels", {{262, {1}}, {258, {8, 8}}, {339, {1}}}, false, 2},
        {"rgb 16 16 8", {{262, {2}}, {258, {16, 16, 8}}, {339, {1}}}, false, 0},
        {"rgb float", {{262, {2}}, {258, {32, 32, 32}}, {339, {3}}}, true, 0},
        {"rgb 32-bit integer", {{262, {2}}, {258, {32, 32, 32}}, {339, {1}}}, false, 0},
        {"rgba without 338", {{262, {2}}, {258, {8, 8, 8, 8}}, {339, {1}}}, true, 2},
        {"rgba associated", {{262, {2}}, {258, {8, 8, 8, 8}}, {339, {1}}, {338, {1}}}, true, 1},
        {"rgba 338 without values", {{262, {2}}, {258, {8, 8, 8, 8}}, {339, {1}}, {338, {}}}, true, 2},
        {"rgb with 338", {{262, {2}}, {258, {8, 8, 8}}, {339, {1}}, {338, {1}}}, true, 0},
        {"palette", {{262, {3}}, {258, {8}}, {339, {1}}}, false, 0},
        {"cmyk", {{262, {5}}, {258, {8, 8, 8, 8}}, {339, {1}}}, false, 0},
    };
    // Each case gets a new document, because tags left from the case before, 338 above all, would
    // change the alpha type.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewedDocument viewed;
        setTags(viewed.document->GetDirectory(), c.tags);
        EXPECT_EQ(viewed.document->IsEditable(), c.editable);
        // A fourth channel in an RGB image, or a second in a grey one, counts as alpha. It gives
        // type 1 if tag 338 holds 1 and type 2 if 338 is missing or empty. Three RGB channels give
        // 0 even with 338 present.
        EXPECT_EQ(viewed.document->GetAlphaType(), c.alpha);
    }
    // Missing tags read as 1.
    ViewedDocument bare;
    EXPECT_EQ(bare.document->GetPhotometric(), 1);
    EXPECT_EQ(bare.document->GetSampleFormat(), 1);
    EXPECT_EQ(bare.document->GetBitsPerSample(), 1);
    // A directory without a handle behaves like one that lacks the tag and also gives 1.
    EXPECT_EQ(ImageDoc::getDirectoryTagValue(hssdk::ImageDirectory(nullptr), 256), 1);
    EXPECT_FALSE(bare.document->IsFloatImage());
}

TEST_F(ImageDocTest, ApplyStateMergesTheImageDirectoryAndTellsTheViews) {
    const std::string path = folder.file("c.tif");
    writeTiff(path, {5, 3, 16, 3});
    const auto load = Load(path);
    ViewedDocument viewed;
    ImageDoc& document = *viewed.document;
    PendingLoads::Put(path, load.get());
    ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
    setTags(document.GetDirectory(), {{339, {1, 1, 1}}, {700, {7}}});

    // A saved state whose directory lacks 339 and 700 and is smaller.
    hssdk::ImageDocState state = document.GetState();
    hssdk::ImageDirectory smaller;
    // Width 2, height 9 and 8 bits against the document's 5, 3 and 16, so each value taken from
    // the state can be told from the old one.
    setTags(smaller, {{256, {2}}, {257, {9}}, {258, {8, 8, 8}}});
    hssdk::imageDocStateServices->setDirectory(state.handle, smaller.handle);
    // The second parameter of a state is read back as the exposure and the third as the gamma, as
    // the checks after ApplyState show.
    hssdk::imageDocStateServices->setParam2(state.handle, 1.5);
    hssdk::imageDocStateServices->setParam3(state.handle, 2.2);
    document.ApplyState(state, true);
    EXPECT_EQ(document.GetWidth(), 2);
    EXPECT_EQ(document.GetHeight(), 9);
    EXPECT_EQ(document.GetBitsPerSample(), 8);
    // Tags in the state's directory replace the document's, and tags it lacks stay. So 258 drops
    // to 8 while 339 keeps its three values and 700 its 7.
    EXPECT_EQ(document.GetDirectory().find(339).getCount(), 3u) << "the document's own 339 stays";
    EXPECT_EQ(ImageDoc::getDirectoryTagValue(document.GetDirectory(), 700), 7);
    EXPECT_EQ(document.GetExposure(), 1.5);
    EXPECT_EQ(document.GetGamma(), 2.2);
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(viewed.view->hints.back(), ImageDocHint::StateApplied);
}

TEST_F(ImageDocTest, DisplayValuesAndQuestionsGoThroughTheHints) {
    ViewedDocument viewed;
    ImageDoc& document = *viewed.document;
    document.SetGamma(2.2, true);
    document.SetExposure(-1.0, false);
    document.SetOffset(0.25, true);
    // Gamma has a code of its own, 104; exposure and offset share 105. The second argument of each
    // setter arrives as the redraw flag, hence 1, 0, 1.
    EXPECT_EQ(viewed.view->hints, (std::vector<UINT>{104, 105, 105}));
    EXPECT_EQ(viewed.view->redraws, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(document.GetGamma(), 2.2);
    EXPECT_EQ(document.GetExposure(), -1.0);
    EXPECT_EQ(document.GetOffset(), 0.25);

    EXPECT_EQ(document.GetDisplayBuffer(), nullptr) << "no view reported a buffer";
    hssdk::ImageBuffer shown(nullptr);
    viewed.view->display = &shown;
    // The same address comes back, so the caller works on the view's own buffer and not on a copy.
    EXPECT_EQ(document.GetDisplayBuffer(), &shown);
    EXPECT_EQ(document.GetImageView(), static_cast<tyx::View*>(viewed.view.get()));
    const RECT visible = document.GetVisibleRect();
    EXPECT_EQ(visible.right, 30);
    EXPECT_EQ(visible.bottom, 40);

    EXPECT_FALSE(document.IsBusy());
    document.AddPendingAction();
    EXPECT_TRUE(document.IsBusy());
    document.RemovePendingAction();
    EXPECT_FALSE(document.IsBusy());
}

TEST(PendingLoads, ALaterLoadOfAPathReplacesTheEntryAndADroppedEntryIsGone) {
    // Made-up addresses are enough here, because the table only stores and compares the pointers.
    // Neither may ever be dereferenced.
    auto* first = reinterpret_cast<hssdk::ImageLoadAction*>(uintptr_t(0x10));
    auto* second = reinterpret_cast<hssdk::ImageLoadAction*>(uintptr_t(0x20));
    PendingLoads::Put("C:\\a.tif", first);
    PendingLoads::Put("C:\\a.tif", second);
    // The second Put took the place of the first entry instead of queueing behind it, so one Take
    // empties the path.
    EXPECT_EQ(PendingLoads::Take("C:\\a.tif"), second);
    EXPECT_EQ(PendingLoads::Take("C:\\a.tif"), nullptr);
    // An entry nobody took is dropped by its own action only.
    PendingLoads::Put("C:\\b.tif", first);
    PendingLoads::Drop("C:\\b.tif", second);
    PendingLoads::Drop("C:\\b.tif", first);
    EXPECT_EQ(PendingLoads::Take("C:\\b.tif"), nullptr);
}

} // namespace
