// The document manager behind the application: menu commands no window
// took, the end of a frame's command-state route, closing, menu updates and
// who owns the manager; its templates, opening and creating documents with
// their frames and views, the active document, document messages and what
// its end leaves behind.

#include "ApplicationFixture.h"

#include "tyx/CommandEnabler.h"
#include "tyx/DocManager.h"
#include "tyx/DocTemplate.h"
#include "tyx/Document.h"
#include "tyx/FrameWindow.h"
#include "tyx/Links.h"
#include "tyx/MDIChild.h"
#include "tyx/MDIClient.h"
#include "tyx/MDIFrame.h"
#include "tyx/View.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

// Installs a counting probe as the application's document manager, then sends real window messages
// and calls the application and manager directly, checking what reached the probe. Two fixtures
// build on each other: the first installs the probe and takes it back, the second also clears the
// records that live outside the fixtures. Small templates, documents and views write what they are
// told into a shared event list, or count themselves, so the order of notifications and the end of
// objects can be checked. Ownership runs through it all: the application hands managers back
// undeleted, while a manager deletes its templates and documents.
class ProbeManager : public DocManager {
    TYX_DISPATCH_CLASS(ProbeManager)
public:
    // The counter belongs to the test and must outlive the manager, because the destructor writes
    // to it. Null means nobody counts.
    explicit ProbeManager(int* deleted = nullptr) : deleted(deleted) {}
    ~ProbeManager() override {
        if (deleted)
            ++*deleted;
    }
    // Only notes the handle and does not call the base, so a test can tell that the call arrived
    // without the menu being changed.
    void UpdateMenus(HMENU menu) override { updated = menu; }
    bool CanCloseAll(bool) override { return allowClose; }

    void OnOpen() { ++opened; }
    void KnowsPaste(CommandEnabler*) {}  // claims the command, decides nothing
    void GreyPrint(CommandEnabler* enabler) { enabler->Enable(false); }

    int* deleted;
    HMENU updated = nullptr;
    bool allowClose = true;
    int opened = 0;
};

TYX_DISPATCH_TOKEN(ProbeManager)

void ProbeManager::RegisterEvents() {
    // The links are static because AddLink receives their addresses, which must stay valid after
    // this function returns. They hold only member pointers, so one set serves each manager of
    // this class.
    static LinkVoid<ProbeManager> open(&ProbeManager::OnOpen);
    static LinkCommandEnable<ProbeManager> paste(&ProbeManager::KnowsPaste);
    static LinkCommandEnable<ProbeManager> print(&ProbeManager::GreyPrint);
    AddLink(EventKey(WM_COMMAND, 24332, 24332, 0), &open);
    // Command states travel as message 0x7FFF with the command id, apart from WM_COMMAND. Ids 103
    // and 104 therefore have a state handler here but no command handler.
    AddLink(EventKey(0x7FFF, 103, 103, 0), &paste);
    AddLink(EventKey(0x7FFF, 104, 104, 0), &print);
    DocManager::RegisterEvents();
}

// Answers its own token with this object and passes other tokens up, so a cast to a base class
// still succeeds.
void* ProbeManager::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : DocManager::CastTo(token);
}

class DocManagerTest : public ApplicationTest {
protected:
    // The base comes first because app() is used right after it. The null answer shows that the
    // application starts without a manager.
    void SetUp() override {
        ApplicationTest::SetUp();
        EXPECT_EQ(app().SetDocManager(manager), nullptr);
    }
    // The manager is taken out before it is deleted, so the application never holds a dangling
    // pointer, and this happens while the application still exists. A test that swaps the manager
    // must put this one back or the check fails.
    void TearDown() override {
        EXPECT_EQ(app().SetDocManager(nullptr), manager);
        delete manager;
        ApplicationTest::TearDown();
    }
    ProbeManager* manager = new ProbeManager;
};

// GetMenuState answers -1 for an id the menu lacks, and -1 has the grayed bit set, so a missing
// item also reads as grayed.
bool grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

TEST_F(DocManagerTest, MenuCommandNoWindowTakesReachesTheManager) {
    Window window(nullptr, "commands", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    window.Create();
    // The high word of WPARAM and the LPARAM are both 0, which marks a menu command rather than a
    // control's notification.
    window.SendMessage(WM_COMMAND, MAKEWPARAM(24332, 0), 0);
    EXPECT_EQ(manager->opened, 1);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(24333, 0), 0);  // the manager does not know it either
    EXPECT_EQ(manager->opened, 1);
    // Asking the application directly shows the result that a sent message hides: handled is 1 for
    // a known id and 0 for an unknown one.
    EXPECT_EQ(app().OnCommand(24332, 0).handled, 1);
    EXPECT_EQ(app().OnCommand(24333, 0).handled, 0);
}

TEST_F(DocManagerTest, ManagerEndsTheFramesCommandStateRoute) {
    FrameWindow frame(nullptr, "routed", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 300, 200);
    frame.Create();
    HWND own = frame.Window::GetHandle();
    HMENU bar = CreateMenu();
    // Each item starts in the state opposite to the one expected, so a route that did nothing
    // would fail all three checks.
    AppendMenuW(bar, MF_STRING | MF_GRAYED, 103, L"Paste");  // claimed: enabled
    AppendMenuW(bar, MF_STRING, 104, L"Print");              // greyed by the manager
    AppendMenuW(bar, MF_STRING, 105, L"Nobody's");           // nobody claims it
    // A menu set on a window is destroyed with it, so this test has no DestroyMenu, unlike the one
    // that uses a loose menu.
    SetMenu(own, bar);
    frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(bar), 0);
    EXPECT_FALSE(grayed(bar, 103));
    EXPECT_TRUE(grayed(bar, 104));
    EXPECT_TRUE(grayed(bar, 105));
}

TEST_F(DocManagerTest, ManagerMayRefuseToCloseTheApplication) {
    auto* main = new FrameWindow(nullptr, "main", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 0, 0, 200, 100);
    app().SetMainWindow(main);
    main->Create();
    manager->allowClose = false;
    EXPECT_FALSE(app().CanClose());
    // The same command is sent twice and only the manager's answer differs. The frame object is
    // read after its window has gone, so closing must clear the handle without deleting the object
    // at once.
    main->SendMessage(WM_COMMAND, 24310, 0);  // exit refused
    EXPECT_NE(main->Window::GetHandle(), nullptr);
    manager->allowClose = true;
    EXPECT_TRUE(app().CanClose());
    main->SendMessage(WM_COMMAND, 24310, 0);
    EXPECT_EQ(main->Window::GetHandle(), nullptr);
}

TEST_F(DocManagerTest, MenuUpdatesPassThroughTheManager) {
    HMENU menu = CreateMenu();
    app().UpdateMenus(menu);  // no main window: nothing to redraw
    EXPECT_EQ(manager->updated, menu);
    DestroyMenu(menu);
}

// Built on the plain application fixture because it needs a start without a manager and frees both
// managers itself.
TEST_F(ApplicationTest, ApplicationHandsThePreviousManagerBack) {
    int deleted = 0;
    auto* first = new ProbeManager(&deleted);
    auto* second = new ProbeManager(&deleted);
    EXPECT_EQ(app().SetDocManager(first), nullptr);
    EXPECT_EQ(app().SetDocManager(second), first);
    EXPECT_EQ(app().GetDocManager(), second);
    EXPECT_EQ(deleted, 0);  // neither is deleted by the exchange
    EXPECT_EQ(first->GetApplication(), &app());
    delete first;
    // The inner call hands back the second manager and leaves none installed, so this delete
    // brings the count to 2.
    delete app().SetDocManager(nullptr);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(app().OnCommand(24332, 0).handled, 0);  // none: nothing handled
}

// --- Templates and documents ---------------------------------------------------------------

std::vector<std::string> events;

// The view of the templates: a window view that records its notifications.
class TemplateView : public WindowView {
    TYX_DISPATCH_CLASS(TemplateView)
public:
    TemplateView(Document* document, Window* parent) : WindowView(document, parent) { last = this; }
    // Clears the pointer only if it still names this view. If view A is followed by view B, the
    // end of A leaves B reachable.
    ~TemplateView() override {
        if (last == this)
            last = nullptr;
    }
    UINT OnNewFrameClient(UINT, LPARAM) {
        events.push_back("view 6");
        return 1;
    }
    static inline TemplateView* last = nullptr;
};

TYX_DISPATCH_TOKEN(TemplateView)

void TemplateView::RegisterEvents() {
    static LinkTyxNotifyView<TemplateView> newFrame(&TemplateView::OnNewFrameClient);
    // Code 6 of message 0x7E03 is what puts "view 6" into the event list. The base registers its
    // own links afterwards.
    AddLink(EventKey(0x7E03, 6, 6, 0), &newFrame);
    WindowView::RegisterEvents();
}

void* TemplateView::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : WindowView::CastTo(token);
}

// Named "Named"; a path "broken" does not load. Those alive are counted.
class NamedDocument : public Document {
public:
    NamedDocument(intptr_t resourceId, Document* parent) : Document(resourceId, parent) {
        SetName("Named");
        ++alive;
    }
    ~NamedDocument() override { --alive; }
    // The base runs first, so "broken" fails only after the base has accepted it. A refusal by the
    // base is passed on unchanged.
    bool OnOpenDocument(const char* path) override {
        return Document::OnOpenDocument(path) && std::string(path) != "broken";
    }
    static inline int alive = 0;
};

// A view without a window that records code 1.
class Watcher : public View {
public:
    using View::View;
    const char* GetTypeName() const override { return "Watcher"; }
    UINT OnViewAdded(UINT, LPARAM) override {
        events.push_back("watcher 1");
        return 1;
    }
};

// Documents that a watcher views from the start.
struct WatchedCreator : DocCreator {
    // The watcher is added before the document is returned, so it is already listening when the
    // template adds its window view. Each call overwrites the static pointer, so a test must
    // delete the old watcher before it makes another document.
    Document* Create(intptr_t resourceId) override {
        auto* document = new NamedDocument(resourceId, nullptr);
        watcher = new Watcher(document);
        document->AddView(watcher);
        return document;
    }
    static inline Watcher* watcher = nullptr;
};

// The creators are allocated here and handed to the template; no test frees them. The null given
// to the frame creator is the parent, so the frame is a top-level window.
StdDocTemplate* plainTemplate(const char* name, DocCreator* documents) {
    return new StdDocTemplate(name, new FrameCreatorExT<FrameWindow>(nullptr), new ViewCreatorT<TemplateView>,
                              documents);
}

class TemplateTest : public DocManagerTest {
protected:
    // The event list and the count are globals that outlast a test, so leftovers of an earlier one
    // would spoil the comparisons.
    void SetUp() override {
        DocManagerTest::SetUp();
        events.clear();
        NamedDocument::alive = 0;
    }
    // The frame must be a Window, since the cast is not checked. The buffer holds 127 characters
    // and the terminator; a longer caption would be cut.
    static std::wstring Caption(Dispatch* frame) {
        wchar_t text[128]{};
        GetWindowTextW(dynamic_cast<Window*>(frame)->Window::GetHandle(), text, 128);
        return text;
    }
};

TEST_F(TemplateTest, TemplatesAreKeptByNameAndUnknownNamesMakeNothing) {
    struct CountedTemplate : StdDocTemplate {
        // Without creators the template can be found by name but can make nothing, which gives the
        // third empty result below.
        CountedTemplate(const char* name, int* deleted) : StdDocTemplate(name, nullptr, nullptr, nullptr), deleted(deleted) {}
        ~CountedTemplate() override { ++*deleted; }
        int* deleted;
    };
    int deleted = 0;
    EXPECT_TRUE(manager->AddTemplate(new CountedTemplate("kind", &deleted)));
    EXPECT_FALSE(manager->AddTemplate(new CountedTemplate("kind", &deleted)));
    EXPECT_EQ(deleted, 1);  // the second, the first is kept
    for (DispatchCast made : {manager->OpenDocument("unknown", "path", 0, nullptr),
                              manager->NewDocument("unknown", 0, nullptr), manager->NewDocument("kind", 0, nullptr)}) {
        EXPECT_EQ(made.frame, nullptr);
        EXPECT_EQ(made.document, nullptr);
    }
    // The list ends with a null pointer and is the caller's to release with free, not delete. With
    // no documents it is still an array, holding just the terminator.
    Document** documents = manager->GetDocuments();
    ASSERT_NE(documents, nullptr);
    EXPECT_EQ(documents[0], nullptr);
    std::free(documents);
    EXPECT_EQ(manager->RemoveTemplate("kind"), 1);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(manager->RemoveTemplate("kind"), 0);
}

TEST_F(TemplateTest, WithoutAFrameResourceTheTemplateMakesAnOverlappedFrameAroundItsView) {
    manager->AddTemplate(plainTemplate("plain", new WatchedCreator));
    DispatchCast made = manager->NewDocument("plain", 999, nullptr);
    auto* frame = dynamic_cast<FrameWindow*>(made.frame);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(made.document, nullptr);
    // The view hears it became the frame's client before the document's
    // other views hear of it.
    EXPECT_EQ(events, (std::vector<std::string>{"view 6", "watcher 1"}));
    auto* view = dynamic_cast<TemplateView*>(frame->GetClient());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), made.document);
    DWORD style = DWORD(GetWindowLongPtrW(frame->Window::GetHandle(), GWL_STYLE));
    // Including WS_CHILD in the mask proves the frame is not a child as well as that it has the
    // full overlapped style.
    EXPECT_EQ(style & (WS_OVERLAPPEDWINDOW | WS_CHILD), DWORD(WS_OVERLAPPEDWINDOW));
    // The caption is the frame's own title, " - " and the document's name. This frame has no
    // title, so the separator comes first; the one made from resource 40 gives "Resource frame -
    // Named".
    EXPECT_EQ(Caption(frame), L" - Named");
    EXPECT_EQ(manager->GetFrame(made.document), frame);
    EXPECT_EQ(manager->FindDocument("Named"), made.document);
    EXPECT_EQ(manager->GetFrameByName("Named"), frame);
    EXPECT_EQ(manager->FindDocument("Other"), nullptr);
    // Once the watcher is gone the window view is the document's last view, so closing the frame
    // can end the document.
    made.document->RemoveView(WatchedCreator::watcher);
    delete WatchedCreator::watcher;

    // A frame resource of the id gives the frame, the view its client.
    DispatchCast fromResource = manager->NewDocument("plain", 40, nullptr);
    ASSERT_NE(fromResource.frame, nullptr);
    EXPECT_EQ(Caption(fromResource.frame), L"Resource frame - Named");
    EXPECT_NE(dynamic_cast<TemplateView*>(dynamic_cast<FrameWindow*>(fromResource.frame)->GetClient()), nullptr);
    delete WatchedCreator::watcher;  // leaves the document, which keeps its window view
    EXPECT_EQ(manager->GetDocumentCount(), 2);

    // Closing a frame ends its document and the document's record.
    frame->SendMessage(WM_CLOSE, 0, 0);
    // The closed frame is deleted later, not inside WM_CLOSE, so the pending deletions are run
    // before the counts are read. From here made.document is an address to look up and must not be
    // dereferenced.
    app().DeletePendingWindows();
    EXPECT_EQ(manager->GetDocumentCount(), 1);
    EXPECT_FALSE(manager->ContainsDocument(made.document));
    EXPECT_EQ(manager->GetFrame(made.document), nullptr);
    delete dynamic_cast<Window*>(fromResource.frame);
    EXPECT_EQ(NamedDocument::alive, 0);
}

TEST_F(TemplateTest, ADocumentThatDoesNotLoadGivesNothingAndItsNewFrameCloses) {
    manager->AddTemplate(plainTemplate("plain", new DocCreatorT<NamedDocument>));
    DispatchCast made = manager->OpenDocument("plain", "broken", 999, nullptr);
    EXPECT_EQ(made.frame, nullptr);
    EXPECT_EQ(made.document, nullptr);
    EXPECT_EQ(manager->GetDocumentCount(), 0);
    // The failed call returns no frame, so the view's static pointer is the only way to reach the
    // window that was made.
    ASSERT_NE(TemplateView::last, nullptr);
    HWND frame = GetParent(TemplateView::last->Window::GetHandle());
    EXPECT_TRUE(IsWindow(frame));  // it closes at the next message
    app().PumpMessages();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(NamedDocument::alive, 0);

    made = manager->OpenDocument("plain", "good", 999, nullptr);
    ASSERT_NE(made.document, nullptr);
    EXPECT_TRUE(manager->ContainsDocument(made.document));
    EXPECT_EQ(manager->GetFrame(made.document), made.frame);
    delete dynamic_cast<Window*>(made.frame);
    EXPECT_EQ(manager->GetDocumentCount(), 0);
}

TEST_F(TemplateTest, TheActiveDocumentIsTheActiveMdiChildsDocument) {
    auto* frame = new MDIFrame("main", MAKEINTRESOURCEA(5), nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 0, 600, 400);
    app().SetMainWindow(frame);
    frame->Create();
    SetActiveWindow(frame->Window::GetHandle());
    MDIClient* client = frame->GetMDIClient();
    manager->AddTemplate(new StdDocTemplate("child", new FrameCreatorExT<MDIChild>(client),
                                            new ViewCreatorT<TemplateView>, new DocCreatorT<NamedDocument>));
    EXPECT_EQ(manager->GetActiveDocument(), nullptr);
    DispatchCast first = manager->NewDocument("child", 999, nullptr);
    DispatchCast second = manager->NewDocument("child", 999, nullptr);
    ASSERT_NE(dynamic_cast<MDIChild*>(first.frame), nullptr);
    EXPECT_EQ(client->GetChildCount(), 2);
    EXPECT_EQ(manager->GetActiveDocument(), second.document);
    // WM_MDIACTIVATE goes to the client window with the child's handle in WPARAM. The second child
    // was active as the newest, so the answer must now change.
    client->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(dynamic_cast<Window*>(first.frame)->Window::GetHandle()), 0);
    EXPECT_EQ(manager->GetActiveDocument(), first.document);
    // The manager goes before the main window: its documents with it.
}

// A main window that records the view changes it is told of.
class ChangeRecorder : public Window {
    TYX_DISPATCH_CLASS(ChangeRecorder)
public:
    ChangeRecorder() : Window(nullptr, "main", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100) {}
    void OnViewChange(WPARAM code, LPARAM pointer) { changes.push_back({code, pointer}); }
    std::vector<std::pair<WPARAM, LPARAM>> changes;
};

TYX_DISPATCH_TOKEN(ChangeRecorder)

void ChangeRecorder::RegisterEvents() {
    static LinkParam<ChangeRecorder> change(&ChangeRecorder::OnViewChange);
    // Registered under the message number alone, so the handler gets both raw parameters whatever
    // the code is.
    AddLink(0x7E09, &change);
    Window::RegisterEvents();
}

void* ChangeRecorder::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

TEST_F(TemplateTest, AViewLeavingItsDocumentIsReportedToTheMainWindow) {
    auto* main = new ChangeRecorder;
    app().SetMainWindow(main);
    main->Create();
    auto* document = new NamedDocument(0, nullptr);
    Watcher staying(document);
    auto* leaving = new Watcher(document);
    document->AddView(&staying);
    document->AddView(leaving);
    delete leaving;
    using Changes = std::vector<std::pair<WPARAM, LPARAM>>;
    // Two views were added after the main window existed, yet there is one entry, so only leaving
    // is reported. The deleted view's address is compared as a number, never followed.
    EXPECT_EQ(main->changes, (Changes{{1, reinterpret_cast<LPARAM>(leaving)}}));
    EXPECT_EQ(document->GetViewCount(), 1);
}

TEST_F(TemplateTest, DocumentMessagesComeFromTheStringTableAndAskWithAQuestionIcon) {
    NamedDocument document(0, nullptr);
    document.SetName("Report");
    struct Case {
        UINT id;
        UINT flags;
        const wchar_t* text;
        UINT type;
    } cases[] = {
        {32504, 0, L"Unable to open document.", MB_OK},
        {32508, MB_YESNO, L"Document is modified.\n\nSave changes?", MB_YESNO | MB_ICONQUESTION},
        {31999, MB_OKCANCEL, L"Error: Message not found", MB_OKCANCEL | MB_ICONQUESTION},
    };
    for (const Case& c : cases)
        document.ShowMessage(c.id, c.flags);
    std::vector<helioscribe::testing::TyxMessageBoxRecorder::Box> shown = boxes.Boxes();
    // Stops the test on a wrong count, because the loop uses the index of a shown box to read the
    // table of cases.
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].text, cases[i].text);
        EXPECT_EQ(shown[i].caption, L"Report");
        EXPECT_EQ(shown[i].type, cases[i].type);
    }
}

// The manager goes while a frame still shows its document: the document is
// deleted and its view no longer names it.
TEST_F(ApplicationTest, AManagerThatGoesLeavesNoViewWithAFreedDocument) {
    auto* manager = new DocManager;
    app().SetDocManager(manager);
    // Reset by hand, since this test does not run the template fixture's SetUp.
    NamedDocument::alive = 0;
    manager->AddTemplate(plainTemplate("plain", new DocCreatorT<NamedDocument>));
    DispatchCast made = manager->NewDocument("plain", 999, nullptr);
    auto* frame = dynamic_cast<FrameWindow*>(made.frame);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<TemplateView*>(frame->GetClient());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(app().SetDocManager(nullptr), manager);
    delete manager;
    EXPECT_EQ(NamedDocument::alive, 0);
    EXPECT_EQ(view->GetDocument(), nullptr);
    // The frame and its view outlive the manager, so deleting them must work with a view that has
    // no document.
    delete frame;
}

} // namespace
