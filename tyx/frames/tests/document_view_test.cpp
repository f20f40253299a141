// Documents and views, mostly without windows: the notifications when views
// come and go, children first, the last view's close and delete, what a
// document that goes leaves behind in its views and its parent, the window
// questions and messages of window views, and commands and command states
// asked of the view, the child documents and the document; form views.

#include "ApplicationFixture.h"

#include "tyx/CommandEnabler.h"
#include "tyx/DocManager.h"
#include "tyx/Document.h"
#include "tyx/Links.h"
#include "tyx/View.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

// Every notification any probe receives, in order: who, code, hint.
struct Heard {
    std::string who;
    UINT code;
    LPARAM hint;
    bool operator==(const Heard& other) const {
        return who == other.who && code == other.code && hint == other.hint;
    }
};
std::vector<Heard> heard;

// A view without a window that records what it is told and answers as set.
class ProbeView : public View {
public:
    ProbeView(Document* document, std::string name, UINT answer = 1)
        : View(document), name(std::move(name)), answer(answer) {}
    const char* GetTypeName() const override { return "Probe"; }
    UINT OnViewAdded(UINT code, LPARAM hint) override { return Hear(code, hint); }
    UINT OnViewRemoved(UINT code, LPARAM hint) override { return Hear(code, hint); }
    UINT OnUpdateContents(UINT code, LPARAM hint) override { return Hear(code, hint); }

    UINT Hear(UINT code, LPARAM hint) {
        heard.push_back({name, code, hint});
        return answer;
    }
    std::string name;
    UINT answer;
};

LPARAM as(View* view) { return reinterpret_cast<LPARAM>(view); }

// Counts its deletions and its closes; may report itself open.
class CountedDocument : public Document {
public:
    explicit CountedDocument(Document* parent = nullptr, bool open = false, int* deleted = nullptr)
        : Document(0, parent), open(open), deleted(deleted) {}
    ~CountedDocument() override {
        if (deleted)
            ++*deleted;
    }
    bool IsOpen() override { return open; }
    bool OnCloseDocument() override {
        ++closes;
        return Document::OnCloseDocument();
    }
    bool AutoDelete() override { return autoDelete; }
    bool open;
    int* deleted;
    int closes = 0;
    bool autoDelete = true;
};

// A document on the stack must not delete itself after its last view.
struct StackDocument : CountedDocument {
    StackDocument() { autoDelete = false; }
};

class DocumentTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        heard.clear();
    }
};

TEST_F(DocumentTest, ViewsAreToldOfTheViewsThatComeAndGoButNotOfThemselves) {
    StackDocument document;
    ProbeView first(&document, "first");
    ProbeView second(&document, "second");
    auto* third = new ProbeView(&document, "third");
    EXPECT_FALSE(document.AddView(nullptr));
    document.AddView(&first);
    document.AddView(&second);
    heard.clear();
    document.AddView(third);
    EXPECT_EQ(heard, (std::vector<Heard>{{"first", 1, as(third)}, {"second", 1, as(third)}}));
    heard.clear();
    delete third;  // its destructor removes it
    EXPECT_EQ(heard, (std::vector<Heard>{{"first", 2, as(third)}, {"second", 2, as(third)}}));
    EXPECT_EQ(document.GetNextView(nullptr), &first);
    EXPECT_EQ(document.GetNextView(&first), &second);
    EXPECT_EQ(document.GetNextView(&second), nullptr);
    // A view never added is not the document's: removing it does nothing.
    ProbeView stranger(&document, "stranger");
    EXPECT_FALSE(document.RemoveView(&stranger));
    EXPECT_EQ(document.GetViewCount(), 2);
}

TEST_F(DocumentTest, UpdatesReachTheChildrenFirstAndAFalseAnswerStillTellsEveryView) {
    StackDocument parent;
    auto* child = new CountedDocument(&parent);
    auto* second = new CountedDocument(&parent);
    ProbeView inChild(child, "child", 0);  // answers false
    ProbeView inSecond(second, "second child");
    ProbeView refusing(&parent, "refusing", 0);
    ProbeView agreeing(&parent, "agreeing");
    child->AddView(&inChild);
    second->AddView(&inSecond);
    parent.AddView(&refusing);
    parent.AddView(&agreeing);
    heard.clear();
    EXPECT_FALSE(parent.UpdateAllViews(3, 7, nullptr));
    // The first false child stops the children, never the document's views.
    EXPECT_EQ(heard, (std::vector<Heard>{{"child", 3, 7}, {"refusing", 3, 7}, {"agreeing", 3, 7}}));
    inChild.answer = 1;
    heard.clear();
    EXPECT_TRUE(parent.UpdateAllViews(3, 8, &refusing));  // the excepted view is not asked
    EXPECT_EQ(heard, (std::vector<Heard>{{"child", 3, 8}, {"second child", 3, 8}, {"agreeing", 3, 8}}));
    // A code no view handles changes nothing.
    EXPECT_TRUE(parent.UpdateAllViews(Document::kApplicationCodes, 0, nullptr));
}

TEST_F(DocumentTest, TheLastViewClosesAnOpenDocumentAndDeletesIt) {
    int deleted = 0;
    auto* document = new CountedDocument(nullptr, true, &deleted);
    auto* view = new ProbeView(document, "only");
    document->AddView(view);
    view->SetValue(0);
    EXPECT_FALSE(document->RemoveView(view));  // the answer is the view's value
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(view->GetDocument(), nullptr);  // it does not remove itself again
    delete view;

    // Not open, and keeping itself: the document stays.
    StackDocument kept;
    {
        ProbeView last(&kept, "last");
        kept.AddView(&last);
    }
    EXPECT_EQ(kept.closes, 0);
    EXPECT_EQ(kept.GetViewCount(), 0);
}

TEST_F(DocumentTest, ADocumentThatGoesClearsItselfFromTheViewsItLists) {
    auto* document = new CountedDocument;
    ProbeView one(document, "one");
    ProbeView two(document, "two");
    document->AddView(&one);
    document->AddView(&two);
    heard.clear();
    delete document;
    EXPECT_EQ(one.GetDocument(), nullptr);
    EXPECT_EQ(two.GetDocument(), nullptr);
    EXPECT_TRUE(heard.empty());  // nobody is told
}

TEST_F(DocumentTest, AChildDocumentGoesOnlyWithItsParentsReference) {
    int deleted = 0;
    auto* parent = new CountedDocument(nullptr, false, &deleted);
    auto* child = new CountedDocument(parent, true, &deleted);
    new CountedDocument(parent, false, &deleted);
    EXPECT_EQ(child->GetDocManager(), parent->GetDocManager());
    EXPECT_EQ(child->GetRootDocument(), parent);
    {
        ProbeView last(child, "last");
        child->AddView(&last);
    }
    EXPECT_EQ(child->closes, 1);  // closed with its last view, not deleted
    EXPECT_EQ(deleted, 0);
    ASSERT_EQ(parent->GetChildCount(), 2);
    EXPECT_EQ(parent->GetChild(0), child);

    // Deleted by someone else: the parent's list forgets it, once.
    delete child;
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(parent->GetChildCount(), 1);
    // The parent releases the rest; the released children leave its list
    // alone while it does.
    delete parent;
    EXPECT_EQ(deleted, 3);
}

// A window view that answers the applications' code 100 on its window, both
// messages.
class NotedView : public WindowView {
    TYX_DISPATCH_CLASS(NotedView)
public:
    NotedView(Document* document, Window* parent, std::string name)
        : WindowView(document, parent), name(std::move(name)) {}
    UINT OnNote(UINT code, LPARAM hint) {
        heard.push_back({name + (GetCurrentMessage().message == 0x7E02 ? " first" : ""), code, hint});
        return 1;
    }
    std::string name;
};

TYX_DISPATCH_TOKEN(NotedView)

void NotedView::RegisterEvents() {
    static LinkTyxNotifyView<NotedView> note(&NotedView::OnNote);
    AddLink(EventKey(0x7E03, 100, 100, 0), &note);
    AddLink(EventKey(0x7E02, 100, 100, 0), &note);
    WindowView::RegisterEvents();
}

void* NotedView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : WindowView::CastTo(token); }

class WindowViewTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        host = new Window(nullptr, "host", WS_POPUP, 0, 0, 0, 300, 200);
        host->Create();
    }
    void TearDown() override {
        delete host;
        DocumentTest::TearDown();
    }
    NotedView* AddView(Document& document, const char* name) {
        auto* view = new NotedView(&document, host, name);
        view->Create();
        document.AddView(view);
        return view;
    }
    Window* host = nullptr;
};

TEST_F(WindowViewTest, ADocumentOwnsTheWindowsInsideItsWindowViewsAndItsChildrensViews) {
    StackDocument parent;
    auto* child = new CountedDocument(&parent);
    NotedView* own = AddView(parent, "own");
    NotedView* childs = AddView(*child, "child's");
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 50, 20, own->Window::GetHandle(), nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    EXPECT_TRUE(parent.OwnsWindow(own->Window::GetHandle()));
    EXPECT_TRUE(parent.OwnsWindow(edit));
    EXPECT_TRUE(parent.OwnsWindow(childs->Window::GetHandle()));
    EXPECT_FALSE(child->OwnsWindow(edit));
    EXPECT_FALSE(parent.OwnsWindow(host->Window::GetHandle()));
    EXPECT_FALSE(parent.OwnsWindow(nullptr));
    // A view without a window answers no window question.
    ProbeView windowless(&parent, "windowless");
    parent.AddView(&windowless);
    EXPECT_EQ(parent.FindView(Document::kOwnsWindow, reinterpret_cast<LPARAM>(edit), nullptr), own);
}

TEST_F(WindowViewTest, WindowNotificationsAreSentOrPostedToTheViewWindows) {
    StackDocument document;
    NotedView* one = AddView(document, "one");
    NotedView* two = AddView(document, "two");
    heard.clear();
    EXPECT_TRUE(document.SendToViewWindows(100, 1, one));
    EXPECT_EQ(heard, (std::vector<Heard>{{"two", 100, 1}}));
    EXPECT_FALSE(document.SendToViewWindows(101, 1, nullptr));  // nobody answers 101
    heard.clear();
    EXPECT_EQ(document.FindViewWindow(100, 2, nullptr), one);
    EXPECT_TRUE(document.SendToFirstViewWindow(100, 3, one));
    EXPECT_EQ(heard, (std::vector<Heard>{{"one", 100, 2}, {"two first", 100, 3}}));
    heard.clear();
    EXPECT_TRUE(document.PostToViewWindows(100, 4, nullptr));
    EXPECT_TRUE(document.PostToFirstViewWindow(100, 5, nullptr));
    EXPECT_TRUE(heard.empty());
    app().PumpMessages();
    EXPECT_EQ(heard, (std::vector<Heard>{{"one", 100, 4}, {"two", 100, 4}, {"one", 100, 5}}));
    StackDocument empty;
    EXPECT_FALSE(empty.SendToFirstViewWindow(100, 0, nullptr));
    EXPECT_FALSE(empty.PostToViewWindows(100, 0, nullptr));
    (void)two;
}

// --- Commands and command states -------------------------------------------------------------

constexpr UINT kShared = 800;
constexpr UINT kViewOnly = 801;
constexpr UINT kParentOnly = 802;

std::vector<std::string> commands;

// The parent takes the shared command and the parent's own, and greys the
// shared one; the child takes the shared one and enables it.
class ParentDocument : public Document {
    TYX_DISPATCH_CLASS(ParentDocument)
public:
    explicit ParentDocument(intptr_t resourceId = 0) : Document(resourceId) {}
    void OnCommandHeard() { commands.push_back("parent"); }
    void SharedState(CommandEnabler* enabler) { enabler->Enable(false); }
};

TYX_DISPATCH_TOKEN(ParentDocument)

void ParentDocument::RegisterEvents() {
    static LinkVoid<ParentDocument> heard(&ParentDocument::OnCommandHeard);
    static LinkCommandEnable<ParentDocument> state(&ParentDocument::SharedState);
    AddLink(EventKey(WM_COMMAND, kShared, kShared, 0), &heard);
    AddLink(EventKey(WM_COMMAND, kParentOnly, kParentOnly, 0), &heard);
    AddLink(EventKey(0x7FFF, kShared, kShared, 0), &state);
}

void* ParentDocument::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : Document::CastTo(token);
}

class ChildDocument : public Document {
    TYX_DISPATCH_CLASS(ChildDocument)
public:
    explicit ChildDocument(Document* parent) : Document(0, parent) {}
    void OnCommandHeard() { commands.push_back("child"); }
    void SharedState(CommandEnabler* enabler) { enabler->Enable(true); }
};

TYX_DISPATCH_TOKEN(ChildDocument)

void ChildDocument::RegisterEvents() {
    static LinkVoid<ChildDocument> heard(&ChildDocument::OnCommandHeard);
    static LinkCommandEnable<ChildDocument> state(&ChildDocument::SharedState);
    AddLink(EventKey(WM_COMMAND, kShared, kShared, 0), &heard);
    AddLink(EventKey(0x7FFF, kShared, kShared, 0), &state);
}

void* ChildDocument::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Document::CastTo(token); }

class CommandView : public WindowView {
    TYX_DISPATCH_CLASS(CommandView)
public:
    using WindowView::WindowView;
    void OnViewOnly() { commands.push_back("view"); }
};

TYX_DISPATCH_TOKEN(CommandView)

void CommandView::RegisterEvents() {
    static LinkVoid<CommandView> viewOnly(&CommandView::OnViewOnly);
    AddLink(EventKey(WM_COMMAND, kViewOnly, kViewOnly, 0), &viewOnly);
    WindowView::RegisterEvents();
}

void* CommandView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : WindowView::CastTo(token); }

struct RecordingEnabler : CommandEnabler {
    explicit RecordingEnabler(UINT id) : CommandEnabler(id, nullptr) {}
    void Enable(bool enable) override {
        CommandEnabler::Enable(enable);
        enabled = enable ? 1 : 0;
    }
    int enabled = -1;
};

TEST_F(WindowViewTest, CommandsAndStatesAskTheViewThenTheChildrenThenTheDocument) {
    ParentDocument parent;
    new ChildDocument(&parent);
    auto* view = new CommandView(&parent, host);
    view->Create();
    parent.AddView(view);
    commands.clear();
    for (UINT id : {kViewOnly, kShared, kParentOnly})
        view->OnCommand(id, nullptr, 0);
    EXPECT_EQ(commands, (std::vector<std::string>{"view", "child", "parent"}));
    EXPECT_EQ(parent.OnCommand(803, 0).handled, 0);
    RecordingEnabler shared(kShared);
    view->EnableCommand(&shared);
    EXPECT_EQ(shared.enabled, 1);  // the child's answer
    RecordingEnabler unknown(803);
    view->EnableCommand(&unknown);
    EXPECT_EQ(unknown.handled, 0);
    EXPECT_EQ(parent.OnCommandEnable(&unknown).handled, 0);
}

TEST_F(WindowViewTest, AFormViewShowsTheDocumentsDialogAndRoutesLikeAWindowView) {
    ParentDocument document(60);
    auto* form = new FormView(&document, host);
    form->Create();
    document.AddView(form);
    EXPECT_STREQ(form->GetTypeName(), "Form View");
    EXPECT_EQ(form->GetWindow(), form);
    EXPECT_EQ(DispatchCast::ToForm(form), form);
    EXPECT_EQ(DispatchCast::To<View>(form), static_cast<View*>(form));
    HWND edit = form->GetDlgItem(61);  // from dialog 60, the document's resource id
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(document.OwnsWindow(edit));
    EXPECT_FALSE(document.OwnsWindow(host->Window::GetHandle()));

    commands.clear();
    form->OnCommand(kParentOnly, nullptr, 0);
    form->OnCommand(kShared, edit, EN_CHANGE);  // a control's: the form's own
    EXPECT_EQ(commands, (std::vector<std::string>{"parent"}));
    RecordingEnabler shared(kShared);
    form->EnableCommand(&shared);
    EXPECT_EQ(shared.enabled, 0);  // the document greys it

    // Without a dialog of the number: the empty template, no items.
    auto* empty = new FormView(-1, &document, host);
    empty->Create();
    EXPECT_NE(empty->Window::GetHandle(), nullptr);
    EXPECT_EQ(empty->GetDlgItem(61), nullptr);
    delete empty;  // never added: the document's views stay
    EXPECT_EQ(document.GetViewCount(), 1);
}

} // namespace
