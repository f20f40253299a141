// An MDI document application end to end, driven only by posted messages
// inside the application's own loop: a document manager with two named
// templates (sketches in a window view, sheets in a form view of dialog
// 60) opens three documents, one of which does not load; a second view of
// a sketch joins it in its own child; Window > Cascade arranges the
// children and Ctrl+F6 moves to the next; the second view closes; Window >
// Tile sets the two left side by side and the screen is captured into documents_end_to_end.bmp beside the test program;
// Window > Close All ends every document and WM_CLOSE the frame. The views'
// notifications, the main window's view changes, the Window menu's list,
// the manager's list and the documents still alive are checked. A watchdog
// ends a loop that hangs.

#include "ApplicationFixture.h"
#include "ScreenShot.h"

#include "tyx/DocManager.h"
#include "tyx/DocTemplate.h"
#include "tyx/Document.h"
#include "tyx/Dc.h"
#include "tyx/Links.h"
#include "tyx/MDIChild.h"
#include "tyx/MDIClient.h"
#include "tyx/MDIFrame.h"
#include "tyx/View.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::Watchdog;

namespace {

std::vector<std::string> heard;  // "view name: code"

// "Sketch" when made (the template's caption), then named after the path it
// opened; "missing" paths do not load.
class Sketch : public Document {
public:
    Sketch(intptr_t resourceId, Document* parent) : Document(resourceId, parent) {
        SetName("Sketch");
        ++alive;
    }
    ~Sketch() override { --alive; }
    bool OnOpenDocument(const char* path) override {
        SetName(path);
        return Document::OnOpenDocument(path) && std::string(path).find("missing") == std::string::npos;
    }
    static inline int alive = 0;
};

// A sketch's view: a coloured pane that records codes 1 and 2.
class SketchView : public WindowView {
    TYX_DISPATCH_CLASS(SketchView)
public:
    SketchView(Document* document, Window* parent) : WindowView(document, parent) {}
    UINT OnViewAdded(UINT code, LPARAM) override { return Hear(code); }
    UINT OnViewRemoved(UINT code, LPARAM) override { return Hear(code); }
    UINT Hear(UINT code) {
        heard.push_back(std::string(GetDocument() ? GetDocument()->GetName() : "?") + ": " + std::to_string(code));
        return 1;
    }
    void Paint(Dc& dc, bool, RECT&) override {
        RECT all{};
        ::GetClientRect(Window::GetHandle(), &all);
        HBRUSH brush = CreateSolidBrush(RGB(70, 130, 180));
        FillRect(dc.GetDc(), &all, brush);
        DeleteObject(brush);
        SetBkMode(dc.GetDc(), TRANSPARENT);
        SetTextColor(dc.GetDc(), RGB(255, 255, 255));
        std::wstring name = utf8ToWide(GetDocument() ? GetDocument()->GetName() : "");
        TextOutW(dc.GetDc(), 10, 10, name.c_str(), int(name.size()));
    }
};

TYX_DISPATCH_TOKEN(SketchView)

void SketchView::RegisterEvents() { WindowView::RegisterEvents(); }

void* SketchView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : WindowView::CastTo(token); }

// The main frame: records the view changes the manager reports.
class Desk : public MDIFrame {
    TYX_DISPATCH_CLASS(Desk)
public:
    Desk() : MDIFrame("Documents", MAKEINTRESOURCEA(5), nullptr, WS_OVERLAPPEDWINDOW, 0, 20, 20, 640, 420) {}
    void OnViewChange(WPARAM code, LPARAM) { viewChanges.push_back(int(code)); }
    std::vector<int> viewChanges;
};

TYX_DISPATCH_TOKEN(Desk)

void Desk::RegisterEvents() {
    static LinkParam<Desk> change(&Desk::OnViewChange);
    AddLink(DocManager::kViewChangeMessage, &change);
    MDIFrame::RegisterEvents();
}

void* Desk::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : MDIFrame::CastTo(token); }

constexpr intptr_t kSheetDialog = 60;

std::vector<std::wstring> windowList(HWND frame) {
    std::vector<std::wstring> texts;
    HMENU menu = MDIFrame::FindWindowMenu(GetMenu(frame));
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        UINT id = GetMenuItemID(menu, i);
        wchar_t text[64]{};
        GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
        if (id >= UINT(MDIClient::kFirstChildId) && id < UINT(MDIClient::kFirstChildId) + 10)
            texts.push_back(text);
    }
    return texts;
}

std::string childName(MDIChild* child, MDIChild* second, DispatchCast sketch, DispatchCast sheet) {
    if (child == second)
        return "second";
    if (child && child == dynamic_cast<MDIChild*>(sketch.frame))
        return "sketch";
    if (child && child == dynamic_cast<MDIChild*>(sheet.frame))
        return "sheet";
    return child ? "other" : "none";
}

void postStep(WPARAM step) { PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, step, 0); }

void CALLBACK captureLater(HWND window, UINT, UINT_PTR timer, DWORD) {
    KillTimer(window, timer);
    postStep(5);
}

TEST_F(ApplicationTest, DocumentApplicationRunsOnPostedMessages) {
    Watchdog watchdog;
    Sketch::alive = 0;
    heard.clear();
    auto* manager = new DocManager;
    app().SetDocManager(manager);
    Desk* desk = nullptr;
    HWND own = nullptr;
    MDIClient* client = nullptr;
    DispatchCast sketch, broken, sheet;
    MDIChild* second = nullptr;
    bool sheetIsForm = false;
    bool sheetHasItems = false;
    int childrenOpen = 0;
    Document* activeBefore = nullptr;
    Document* activeAfter = nullptr;
    std::string activeChildBefore, activeChildAfter;
    std::vector<std::wstring> listed;
    std::vector<std::string> heardOnSecondView;
    std::vector<std::string> heardAfterClose;
    std::vector<int> changesAfterClose;
    int documentsAfterCloseAll = -1;
    int aliveAfterCloseAll = -1;
    int childrenAfterCloseAll = -1;
    std::vector<std::wstring> listedAfterCloseAll;
    BYTE keys[256]{};
    std::string picturePath = helioscribe::testing::executableDirectory() + "\\documents_end_to_end.bmp";
    bool pictureWritten = false;

    app().createMainWindow = [&] {
        desk = new Desk;
        app().SetMainWindow(desk);
        desk->Create();
        own = desk->Window::GetHandle();
        client = desk->GetMDIClient();
        manager->AddTemplate(new StdDocTemplate("Sketch", new FrameCreatorExT<MDIChild>(client),
                                                new ViewCreatorT<SketchView>, new DocCreatorT<Sketch>));
        manager->AddTemplate(new StdDocTemplate("Sheet", new FrameCreatorExT<MDIChild>(client),
                                                new ViewCreatorT<FormView>, new DocCreatorT<Document>));
        desk->ShowWindow(SW_SHOWNORMAL);
        SetForegroundWindow(own);
        postStep(0);
    };
    app().onAppMessage = [&](WPARAM step, LPARAM) {
        switch (step) {
        case 0: {
            sketch = manager->OpenDocument("Sketch", "river.sketch", 0, nullptr);
            broken = manager->OpenDocument("Sketch", "missing.sketch", 0, nullptr);
            sheet = manager->NewDocument("Sheet", kSheetDialog, nullptr);
            if (auto* frame = dynamic_cast<FrameWindow*>(sheet.frame)) {
                auto* form = dynamic_cast<FormView*>(frame->GetClient());
                sheetIsForm = form != nullptr;
                sheetHasItems = form && form->GetDlgItem(61) != nullptr;
            }
            // A second view of the sketch in a child of its own.
            if (sketch.document) {
                auto* view = new SketchView(sketch.document, nullptr);
                second = new MDIChild(client, "river.sketch - second view", view, false, 0, 0, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
                client->AddChild(second);
                sketch.document->AddView(view);
            }
            postStep(1);  // after the broken document's frame closed
            break;
        }
        case 1:
            heardOnSecondView = heard;
            childrenOpen = client->GetChildCount();
            listed = windowList(own);
            PostMessageW(own, WM_COMMAND, MDIClient::kCascade, 0);
            activeBefore = manager->GetActiveDocument();
            activeChildBefore = childName(client->GetActiveChild(), second, sketch, sheet);
            // Ctrl+F6 to the active child, with the thread's Ctrl down.
            GetKeyboardState(keys);
            {
                BYTE down[256];
                std::copy(std::begin(keys), std::end(keys), down);
                down[VK_CONTROL] = 0x80;
                SetKeyboardState(down);
            }
            PostMessageW(client->GetActiveChild()->Window::GetHandle(), WM_KEYDOWN, VK_F6, 0);
            postStep(2);
            break;
        case 2:
            SetKeyboardState(keys);
            activeAfter = manager->GetActiveDocument();
            activeChildAfter = childName(client->GetActiveChild(), second, sketch, sheet);
            heard.clear();
            desk->viewChanges.clear();
            PostMessageW(second->Window::GetHandle(), WM_CLOSE, 0, 0);
            postStep(3);
            break;
        case 3:
            heardAfterClose = heard;
            changesAfterClose = desk->viewChanges;
            // Side by side for the picture: the sketch and the sheet's form.
            PostMessageW(own, WM_COMMAND, MDIClient::kTile, 0);
            postStep(4);
            break;
        case 4:
            RedrawWindow(own, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            // The display is given time to show what was painted.
            SetTimer(own, 1, 300, &captureLater);
            break;
        case 5: {
            RECT area{};
            GetWindowRect(own, &area);
            pictureWritten = tyx::testing::ScreenShot(area).Save(picturePath);
            PostMessageW(own, WM_COMMAND, MDIClient::kCloseAll, 0);
            postStep(6);
            break;
        }
        case 6:
            documentsAfterCloseAll = manager->GetDocumentCount();
            aliveAfterCloseAll = Sketch::alive;
            childrenAfterCloseAll = client->GetChildCount();
            listedAfterCloseAll = windowList(own);
            PostMessageW(own, WM_CLOSE, 0, 0);
            break;
        }
    };
    EXPECT_EQ(app().Run(), 0);
    EXPECT_FALSE(IsWindow(own));
    EXPECT_EQ(app().GetMainWindow(), nullptr);

    // Three documents asked for, the broken one gave nothing.
    EXPECT_NE(sketch.document, nullptr);
    EXPECT_EQ(broken.frame, nullptr);
    EXPECT_EQ(broken.document, nullptr);
    EXPECT_NE(sheet.document, nullptr);
    EXPECT_TRUE(sheetIsForm);
    EXPECT_TRUE(sheetHasItems);
    EXPECT_EQ(heardOnSecondView, (std::vector<std::string>{"river.sketch: 1"}));
    EXPECT_EQ(childrenOpen, 3);  // the sketch's two, the sheet's; the broken one's closed
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"&1  - Sketch", L"&2  - Document",
                                                 L"&3 river.sketch - second view"}));
    // Ctrl+F6 moved from the newest child (the second view) round to the
    // oldest, the sketch's first; the active document is the sketch in both.
    EXPECT_EQ(activeChildBefore, "second");
    EXPECT_EQ(activeChildAfter, "sketch");
    EXPECT_EQ(activeBefore, sketch.document);
    EXPECT_EQ(activeAfter, sketch.document);
    // The second view's close: the other view hears code 2, the main window
    // code 1.
    EXPECT_EQ(heardAfterClose, (std::vector<std::string>{"river.sketch: 2"}));
    EXPECT_EQ(changesAfterClose, (std::vector<int>{1}));
    EXPECT_TRUE(pictureWritten);
    std::ifstream picture(picturePath, std::ios::binary | std::ios::ate);
    EXPECT_GT(picture.tellg(), std::streamoff(10000));
    // Close All ended every document with its last view.
    EXPECT_EQ(documentsAfterCloseAll, 0);
    EXPECT_EQ(aliveAfterCloseAll, 0);
    EXPECT_EQ(childrenAfterCloseAll, 0);
    EXPECT_TRUE(listedAfterCloseAll.empty());
    EXPECT_EQ(app().SetDocManager(nullptr), manager);
    delete manager;
}

} // namespace
