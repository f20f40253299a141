// The tool bar, read from the control's message log and its image lists:
// image indexes kept in step through inserts and deletes, separators with
// blank slots, idle passes that touch only changed buttons, images in the
// system colours again after a colour change, grey disabled images, 32-bit
// pictures by common-controls version, and inserts that fail whole.

#include "BarsFixture.h"

#include "../../core/tests/Seams.h"

#include "tyx/Dc.h"
#include "tyx/ToolBar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tyx;
using tyx::testing::ControlsTest;
using tyx::testing::LoggedMessage;
using tyx::testing::only;

namespace {

constexpr int kSeparatorStyle = BTNS_SEP;

class ToolBarTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        bar = MakeBar(TBSTYLE_FLAT);
    }
    ToolBar* MakeBar(DWORD style) {
        auto* made = new ToolBar(host.get(), 60, style | CCS_NODIVIDER);
        EXPECT_TRUE(made->Create());
        made->SetListener(new tyx::testing::MessageLog(log));
        return made;
    }
    // A 16x15 button of one colour.
    static ToolBarButton Button(int id, uint32_t colour = 0x3060C0, int bits = 24) {
        CountedRef<Dib> dib = tyx::testing::picture(16, 15, bits, colour);
        return ToolBarButton(id, TBSTATE_ENABLED, BTNS_BUTTON, dib.get());
    }
    static ToolBarButton Separator() { return ToolBarButton(0, TBSTATE_ENABLED, kSeparatorStyle, static_cast<const Dib*>(nullptr)); }
    // The pixel at (x, y) of a 16 x 15 button image, which is deleted.
    static COLORREF BitmapPixel(HBITMAP image, int x, int y) {
        tyx::testing::Canvas canvas(16, 15);
        MemoryDc source(static_cast<const Dc&>(canvas.dc));
        Bitmap held(image, 1);
        source.SelectBitmap(held);
        BitBlt(canvas.dc.GetDc(), 0, 0, 16, 15, source.GetDc(), 0, 0, SRCCOPY);
        source.RestoreBitmap();
        return canvas.Pixel(x, y);
    }
    // The image lists' pixel at (x, y) of image index.
    static COLORREF ImagePixel(HIMAGELIST list, int index, int x = 0, int y = 0) {
        tyx::testing::Canvas canvas(16, 15, RGB(1, 2, 3));
        ImageList_Draw(list, index, canvas.dc.GetDc(), 0, 0, ILD_NORMAL);
        return canvas.Pixel(x, y);
    }
    // The control's iBitmap of each button.
    std::vector<int> ImageIndexes() const {
        std::vector<int> indexes;
        for (int i = 0; i < bar->GetButtonCount(); ++i) {
            TBBUTTON record{};
            SendMessageW(bar->GetHandle(), TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&record));
            indexes.push_back(record.iBitmap);
        }
        return indexes;
    }

    std::vector<LoggedMessage> log;
    ToolBar* bar = nullptr;
};

TEST_F(ToolBarTest, InsertsAndDeletesKeepTheImageIndexesInStep) {
    for (int id : {101, 102, 103})
        ASSERT_TRUE(bar->AddButton(Button(id)));
    auto adds = only(log, TB_ADDBUTTONSW);
    ASSERT_EQ(adds.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(adds[size_t(i)].wParam, 1u);
        EXPECT_EQ(adds[size_t(i)].iBitmap, i);
    }

    log.clear();
    ASSERT_TRUE(bar->InsertButton(1, Button(104)));
    auto inserts = only(log, TB_INSERTBUTTONW);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].wParam, 1u);
    EXPECT_EQ(inserts[0].iBitmap, 1);
    auto changes = only(log, TB_CHANGEBITMAP);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].wParam, 102u);
    EXPECT_EQ(changes[0].lParam, 2);
    EXPECT_EQ(changes[1].wParam, 103u);
    EXPECT_EQ(changes[1].lParam, 3);
    EXPECT_EQ(ImageIndexes(), (std::vector<int>{0, 1, 2, 3}));

    // A separator keeps iBitmap 0 and gets no new index, but has its slot.
    ASSERT_TRUE(bar->InsertButton(0, Separator()));
    EXPECT_EQ(ImageIndexes(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ImageList_GetImageCount(bar->GetImageList()), 5);
    EXPECT_EQ(ImageList_GetImageCount(bar->GetDisabledImageList()), 5);
    EXPECT_EQ(ImagePixel(bar->GetImageList(), 0, 8, 7), GetSysColor(COLOR_BTNFACE));  // blank
    EXPECT_EQ(ImagePixel(bar->GetImageList(), 1, 8, 7), RGB(0x30, 0x60, 0xC0));

    log.clear();
    ASSERT_TRUE(bar->InsertButton(2, Button(105)));
    changes = only(log, TB_CHANGEBITMAP);
    ASSERT_EQ(changes.size(), 3u);  // 102, 103, 104 after it; none for the separator before
    EXPECT_EQ(ImageIndexes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Deleting the first two renumbers the rest from 0.
    ASSERT_TRUE(bar->DeleteButton(0));
    ASSERT_TRUE(bar->DeleteButton(0));
    EXPECT_EQ(ImageIndexes(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ImageList_GetImageCount(bar->GetImageList()), 4);
    EXPECT_FALSE(bar->DeleteButton(4));
    EXPECT_FALSE(bar->DeleteButton(-1));
    EXPECT_FALSE(bar->InsertButton(5, Button(106)));
}

TEST_F(ToolBarTest, InsertingBeforeAnIdLooksPastSeparators) {
    ASSERT_TRUE(bar->AddButton(Button(101)));
    ASSERT_TRUE(bar->AddButton(Separator()));
    ASSERT_TRUE(bar->AddButton(Button(102)));
    EXPECT_FALSE(bar->InsertButtonBefore(0, Button(103)));
    EXPECT_FALSE(bar->InsertButtonBefore(999, Button(103)));
    ASSERT_TRUE(bar->InsertButtonBefore(102, Button(103)));
    EXPECT_EQ(bar->GetButtonId(2), 103);
    EXPECT_EQ(bar->GetButtonId(3), 102);
    EXPECT_EQ(bar->GetButtonCount(), 4);
}

TEST_F(ToolBarTest, IdlePassesTouchOnlyButtonsWhoseStateChanges) {
    for (int id : {101, 102, 103})
        ASSERT_TRUE(bar->AddButton(Button(id)));
    ASSERT_TRUE(bar->AddButton(Separator()));
    auto* commands = new tyx::testing::CommandStates(host.get());
    commands->enabled = {{101, true}, {102, false}, {103, true}};

    log.clear();
    bar->EnableButtons(commands);
    auto enables = only(log, TB_ENABLEBUTTON);
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(enables[0].wParam, 102u);
    EXPECT_EQ(LOWORD(enables[0].lParam), FALSE);
    EXPECT_FALSE(bar->IsButtonEnabled(102));
    EXPECT_EQ(commands->asked.count(0), 0u);  // the separator is not asked

    log.clear();
    bar->EnableButtons(commands);
    EXPECT_TRUE(only(log, TB_ENABLEBUTTON).empty());

    // Through the application's main window at idle count 0 only.
    commands->enabled[102] = true;
    app().SetMainWindow(commands);
    EXPECT_FALSE(bar->OnIdle(1));
    EXPECT_TRUE(only(log, TB_ENABLEBUTTON).empty());
    EXPECT_FALSE(bar->OnIdle(0));
    enables = only(log, TB_ENABLEBUTTON);
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(enables[0].wParam, 102u);
    EXPECT_EQ(LOWORD(enables[0].lParam), TRUE);
    app().SetMainWindow(nullptr);

    ToolBarEnabler enabler(101, nullptr, bar);
    enabler.SetText("no text");
    enabler.SetCheck(1);
    EXPECT_EQ(enabler.handled, 0);
}

// The stored picture keeps its light grey: each rebuild maps the system's
// colours of that moment.
TEST_F(ToolBarTest, AColourChangeMakesEveryImageAgainInTheFaceColour) {
    CountedRef<Dib> greyPicture = tyx::testing::picture(16, 15, 8, 0xC0C0C0);
    ASSERT_TRUE(bar->AddButton(ToolBarButton(101, TBSTATE_ENABLED, BTNS_BUTTON, greyPicture.get())));
    ASSERT_TRUE(bar->AddButton(Button(102)));
    bar->DisableButton(102);
    HIMAGELIST before = bar->GetImageList();
    EXPECT_EQ(ImagePixel(before, 0), GetSysColor(COLOR_BTNFACE));

    log.clear();
    SendMessageW(bar->GetHandle(), WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(only(log, TB_DELETEBUTTON).size(), 2u);
    EXPECT_EQ(only(log, TB_ADDBUTTONSW).size(), 2u);
    EXPECT_NE(bar->GetImageList(), nullptr);
    EXPECT_EQ(ImagePixel(bar->GetImageList(), 0), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ImagePixel(bar->GetImageList(), 1), RGB(0x30, 0x60, 0xC0));
    EXPECT_EQ(bar->GetButtonId(0), 101);
    EXPECT_FALSE(bar->IsButtonEnabled(102));  // the state survives
    const RGBQUAD& entry = bar->GetButtons()[0].picture->GetColorTable()[0];
    EXPECT_EQ(RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue), RGB(0xC0, 0xC0, 0xC0));
}

// Grey (0.3 R + 0.59 G + 0.11 B) times 0.55 plus the background times 0.45;
// a tool bar without TBSTYLE_FLAT has the default background, whose colour
// bytes are black.
TEST_F(ToolBarTest, DisabledImagesAreGreyBlendedTowardTheBackground) {
    ToolBar* plain = MakeBar(0);
    struct Case {
        uint32_t colour;
        BYTE grey;
    };
    const Case cases[] = {{0xFF0000, 42}, {0xFFFFFF, 140}, {0x000000, 0}, {0x00FF00, 82}};
    for (const Case& c : cases) {
        ToolBarButton button = Button(200, c.colour);
        HBITMAP disabled = plain->MakeButtonImage(button, 1);
        ASSERT_NE(disabled, nullptr);
        EXPECT_EQ(BitmapPixel(disabled, 3, 3), RGB(c.grey, c.grey, c.grey)) << std::hex << c.colour;
    }
    // A 4-bit resource picture is greyed through its colour table: its
    // black frame turns toward the face of a flat bar.
    ToolBarButton resource(200, TBSTATE_ENABLED, BTNS_BUTTON, MAKEINTRESOURCEW(402));
    ASSERT_EQ(resource.picture->GetBitsPerPixel(), 4u);
    for (int kind : {0, 1}) {
        HBITMAP image = bar->MakeButtonImage(resource, kind);
        ASSERT_NE(image, nullptr);
        int expected = kind ? int(GetRValue(GetSysColor(COLOR_BTNFACE)) * ToolBar::kDisabledBlend)
                            : GetRValue(GetSysColor(COLOR_BTNTEXT));
        EXPECT_NEAR(GetRValue(BitmapPixel(image, 3, 2)), expected, 1) << kind;
    }
    EXPECT_EQ(plain->MakeButtonImage(Separator(), 1), nullptr);
    EXPECT_EQ(plain->MakeButtonImage(ToolBarButton(), 0), nullptr);
}

// Common controls 6 draw alpha themselves; older ones get the picture
// composited over the background (black here), alpha byte kept.
TEST_F(ToolBarTest, ThirtyTwoBitPicturesKeepTheirAlphaOnlyWithCommonControlsSix) {
    struct Case {
        int version;
        BYTE red;
    };
    const Case cases[] = {{6, 255}, {5, 128}, {0, 128}, {-1, 128}};
    for (const Case& c : cases) {
        UxTheme::Functions functions;  // no IsAppThemed: version -1
        DLLVERSIONINFO version{sizeof version, DWORD(c.version), 0, 0, 0};
        std::unique_ptr<tyx::testing::ThemeBinding> themed;
        std::unique_ptr<UxTheme> unthemed;
        UxTheme* previous = nullptr;
        if (c.version >= 0)
            themed = std::make_unique<tyx::testing::ThemeBinding>(DWORD(c.version), true);
        else {
            unthemed = std::make_unique<UxTheme>(functions, version);
            previous = UxTheme::SetInstance(unthemed.get());
        }
        ToolBar* versioned = MakeBar(0);
        EXPECT_EQ(versioned->GetComCtlVersion(), c.version);
        HBITMAP image = versioned->MakeButtonBitmap(*tyx::testing::picture(2, 2, 32, 0x80FF0000));
        if (unthemed)
            UxTheme::SetInstance(previous);
        ASSERT_NE(image, nullptr);
        DIBSECTION section{};
        ASSERT_EQ(GetObjectW(image, sizeof section, &section), int(sizeof section)) << c.version;
        const auto* pixel = static_cast<const BYTE*>(section.dsBm.bmBits);
        EXPECT_EQ(pixel[2], c.red) << c.version;
        EXPECT_EQ(pixel[1], 0) << c.version;
        EXPECT_EQ(pixel[3], 0x80) << c.version;
        DeleteObject(image);
    }
}

// Nothing changes when the control or an image list refuses a button.
TEST_F(ToolBarTest, AnInsertThatIsRefusedChangesNothing) {
    ToolBar unmade(host.get(), 61, 0);  // no window: the control refuses
    EXPECT_FALSE(unmade.AddButton(Button(101)));
    EXPECT_TRUE(unmade.GetButtons().empty());
    EXPECT_EQ(unmade.GetImageList(), nullptr);
    EXPECT_EQ(unmade.GetDisabledImageList(), nullptr);

    EXPECT_FALSE(bar->AddButton(ToolBarButton(101, TBSTATE_ENABLED, BTNS_BUTTON, static_cast<const Dib*>(nullptr))));  // no list can be made
    EXPECT_EQ(bar->GetImageList(), nullptr);

    ASSERT_TRUE(bar->AddButton(Button(101)));
    ASSERT_TRUE(bar->AddButton(Button(102)));
    // The control's window is gone: it refuses inserts in the middle and at the end.
    HIMAGELIST images = bar->GetImageList();
    DestroyWindow(bar->GetHandle());
    for (int index : {1, 2}) {
        EXPECT_FALSE(bar->InsertButton(index, Button(103))) << index;
        EXPECT_EQ(bar->GetButtons().size(), 2u) << index;
        EXPECT_EQ(bar->GetImageList(), images) << index;
        EXPECT_EQ(ImageList_GetImageCount(bar->GetImageList()), 2) << index;
        EXPECT_EQ(ImageList_GetImageCount(bar->GetDisabledImageList()), 2) << index;
    }
}

} // namespace
