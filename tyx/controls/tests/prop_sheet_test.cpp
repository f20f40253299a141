// Property pages and sheets: the page list before a run (at most 32 pages,
// removal in step, no modal run without a page), pages bound through their own records rather than a
// hook waiting for the next window, and a modal run driven by a page's
// timers: tab titles, the sheet bound and set up, default notification
// answers, pages activated, removed and added while the sheet shows, and
// the OK button pressed by message. A watchdog timer ends a stuck run.

#include "BarsFixture.h"

#include "../../core/tests/DialogTimers.h"

#include "tyx/Links.h"
#include "tyx/PropSheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ControlsTest;
using tyx::testing::LoggedMessage;
using tyx::testing::only;

namespace {

const char* const kExposurePage = MAKEINTRESOURCEA(340);
const char* const kDetailPage = MAKEINTRESOURCEA(341);
constexpr UINT kSheetCaption = 350;
constexpr UINT kToneTitle = 351;

// Counts its activations and applies.
class CountingPage : public PropPage {
public:
    using PropPage::PropPage;
    int OnSetActive(UINT id, NMHDR* header) override {
        ++activations;
        return PropPage::OnSetActive(id, header);
    }
    int OnApply(UINT id, NMHDR* header) override {
        ++applies;
        return PropPage::OnApply(id, header);
    }
    int activations = 0;
    int applies = 0;
};

// The first page: its first activation starts the timers; the end timer
// runs the checks and presses OK, the watchdog ends a stuck run.
class DriverPage : public CountingPage {
    TYX_DISPATCH_CLASS(DriverPage)
public:
    DriverPage() : CountingPage(kExposurePage, kToneTitle) {}
    int OnSetActive(UINT id, NMHDR* header) override {
        if (activations == 0)
            tyx::testing::startDialogTimers(GetHandle());
        return CountingPage::OnSetActive(id, header);
    }
    void OnTimer(UINT_PTR timer) {
        HWND sheet = ::GetParent(GetHandle());
        KillTimer(GetHandle(), timer);
        if (timer == tyx::testing::kWatchdogTimer) {
            stuck = true;
            DestroyWindow(sheet);
            return;
        }
        if (timer != tyx::testing::kEndTimer)
            return;
        if (whileShowing)
            whileShowing(sheet);
        PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    }
    std::function<void(HWND)> whileShowing;
    bool stuck = false;
};

TYX_DISPATCH_TOKEN(DriverPage)

void DriverPage::RegisterEvents() {
    static LinkTimer<DriverPage> timer(&DriverPage::OnTimer);
    AddLink(WM_TIMER, &timer);
    PropPage::RegisterEvents();
}

void* DriverPage::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : PropPage::CastTo(token); }

using PropSheetTest = ControlsTest;

std::vector<std::wstring> tabTitles(HWND sheet) {
    HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    std::vector<std::wstring> titles;
    for (int i = 0; i < int(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)); ++i) {
        wchar_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(tabs, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
        titles.push_back(text);
    }
    return titles;
}

TEST_F(PropSheetTest, BeforeARunTheSheetHoldsAtMostThirtyTwoPagesAndRemovesThemInStep) {
    PropSheet sheet(host.get(), kSheetCaption);
    EXPECT_STREQ(sheet.GetCaption().CStr(), "Image settings");
    std::vector<HPROPSHEETPAGE> handles;
    for (int i = 0; i < PropSheet::kMaxPages; ++i) {
        auto* page = new PropPage(i % 2 ? kDetailPage : kExposurePage);
        ASSERT_TRUE(sheet.AddPage(*page)) << i;
        EXPECT_EQ(page->GetParent(), &sheet);
        handles.push_back(page->GetPageHandle());
    }
    PropPage extra(kDetailPage);
    EXPECT_FALSE(sheet.AddPage(extra));
    EXPECT_EQ(sheet.GetPageCount(), PropSheet::kMaxPages);
    EXPECT_FALSE(sheet.RemovePage(extra));

    // Removing the first page moves the others down; the last place keeps
    // what it held.
    ASSERT_TRUE(sheet.RemovePage(0));
    EXPECT_EQ(sheet.GetPageCount(), PropSheet::kMaxPages - 1);
    for (int i = 0; i < PropSheet::kMaxPages - 1; ++i)
        EXPECT_EQ(sheet.GetPageHandle(i), handles[size_t(i) + 1]) << i;
    EXPECT_EQ(sheet.GetPageHandle(PropSheet::kMaxPages - 1), handles.back());
    EXPECT_FALSE(sheet.RemovePage(PropSheet::kMaxPages - 1));
    EXPECT_FALSE(sheet.RemovePage(-1));
    while (sheet.GetPageCount() > 0)
        ASSERT_TRUE(sheet.RemovePage(sheet.GetPageCount() - 1));
    // A sheet without pages is refused rather than run for ever.
    EXPECT_THROW(sheet.DoModal(), Window::XWindow);
    EXPECT_EQ(sheet.GetHandle(), nullptr);
}

// No hook waits for the next dialog window: one made by anybody else after
// a page's handle was made stays unbound.
TEST_F(PropSheetTest, APageIsNotBoundToAnotherDialogWindow) {
    PropSheet sheet(host.get(), kSheetCaption);
    auto* page = new PropPage(kDetailPage);
    ASSERT_TRUE(sheet.AddPage(*page));
    HWND other = CreateWindowExW(0, L"#32770", L"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(windowFromHandle(other), nullptr);
    EXPECT_EQ(page->GetHandle(), nullptr);
    DestroyWindow(other);
    ASSERT_TRUE(sheet.RemovePage(*page));
}

TEST_F(PropSheetTest, AModalRunShowsBindsAndChangesItsPages) {
    PropSheet sheet(host.get(), kSheetCaption);
    DriverPage first;
    PropPage second(kDetailPage);
    CountingPage third(kExposurePage);
    CountingPage fourth(kDetailPage);
    CountingPage added(kDetailPage, kToneTitle);
    for (PropPage* page : {static_cast<PropPage*>(&first), &second, static_cast<PropPage*>(&third),
                           static_cast<PropPage*>(&fourth)})
        ASSERT_TRUE(sheet.AddPage(*page));

    struct Seen {
        bool bound = false;
        bool setUp = false;
        std::vector<std::wstring> titles;
        std::vector<std::pair<LRESULT, LONG_PTR>> answers;
        LRESULT selected = 0;
        bool thirdShown = false;
        bool removed = false;
        int countAfterRemoval = 0;
        HPROPSHEETPAGE keptPlace = nullptr;
        std::vector<std::wstring> titlesAfterAdding;
        std::vector<LoggedMessage> log;
    } seen;
    first.whileShowing = [&](HWND window) {
        seen.bound = sheet.GetHandle() == window;
        seen.setUp = (sheet.GetFlags() & Window::kCreated) != 0;
        sheet.SetListener(new tyx::testing::MessageLog(seen.log));
        seen.titles = tabTitles(window);

        // A page without its own answers leaves the listed value and answers 0.
        sheet.SetActivePage(1);
        const int codes[] = {int(PSN_SETACTIVE), int(PSN_KILLACTIVE), int(PSN_APPLY), int(PSN_RESET),
                             int(PSN_HELP), int(PSN_WIZBACK), int(PSN_WIZNEXT), int(PSN_WIZFINISH),
                             int(PSN_QUERYCANCEL)};
        for (int code : codes) {
            NMHDR header{window, 0, UINT(code)};
            LRESULT result = SendMessageW(second.GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
            seen.answers.emplace_back(result, GetWindowLongPtrW(second.GetHandle(), DWLP_MSGRESULT));
        }

        seen.selected = sheet.SetActivePage(third);
        seen.thirdShown = third.GetHandle() && reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0)) == third.GetHandle() &&
                          third.activations == 1;
        seen.removed = sheet.RemovePage(third);
        seen.countAfterRemoval = sheet.GetPageCount();
        seen.keptPlace = sheet.GetPageHandle(3);
        EXPECT_TRUE(sheet.AddPage(added));
        seen.titlesAfterAdding = tabTitles(window);
    };

    INT_PTR result = sheet.DoModal();
    EXPECT_FALSE(first.stuck);
    EXPECT_NE(result, -1);

    EXPECT_TRUE(seen.bound);
    EXPECT_TRUE(seen.setUp);
    // A title string, else the template's caption.
    EXPECT_EQ(seen.titles, (std::vector<std::wstring>{L"Tone", L"Detail", L"Exposure", L"Detail"}));
    const std::pair<LRESULT, LONG_PTR> expected[] = {{0, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 0},
                                                     {0, 1}, {0, 1}, {0, 1}, {0, 1}};
    ASSERT_EQ(seen.answers.size(), std::size(expected));
    for (size_t i = 0; i < seen.answers.size(); ++i)
        EXPECT_EQ(seen.answers[i], expected[i]) << i;

    EXPECT_NE(seen.selected, 0);
    EXPECT_TRUE(seen.thirdShown);
    EXPECT_TRUE(seen.removed);
    EXPECT_EQ(seen.countAfterRemoval, 3);
    EXPECT_EQ(seen.keptPlace, fourth.GetPageHandle());
    EXPECT_EQ(seen.titlesAfterAdding, (std::vector<std::wstring>{L"Tone", L"Detail", L"Detail", L"Tone"}));

    auto selections = only(seen.log, PSM_SETCURSEL);
    ASSERT_GE(selections.size(), 2u);
    EXPECT_EQ(selections[1].wParam, 2u);
    auto removals = only(seen.log, PSM_REMOVEPAGE);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].wParam, 2u);
    auto additions = only(seen.log, PSM_ADDPAGE);
    ASSERT_EQ(additions.size(), 1u);
    EXPECT_EQ(additions[0].lParam, reinterpret_cast<LPARAM>(added.GetPageHandle()));

    EXPECT_EQ(first.applies, 1);  // OK applied the pages that were made
    EXPECT_EQ(sheet.GetHeader().dwSize, 96u);
    EXPECT_EQ(sheet.GetHeader().dwFlags, DWORD(PSH_USECALLBACK));
    EXPECT_EQ(sheet.GetHeader().hwndParent, host->GetHandle());
}

} // namespace
