/*
 * Answers property lookups, keeps the files and notices of the start until they are asked for, and
 * creates and places the main window. ShowMainWindow drives the placement: it has the templates
 * make the frame, reads the saved state and position, picks a monitor's work area, lets
 * PlanMainWindowPlacement work out the steps and carries them out before and after showing. The
 * application and the current module are file-level pointers that the constructor sets and the
 * destructor clears, so what the static lookups return depends on that lifetime.
 */
#include "app/HelioscribeApp.h"

#include "app/AppFrame.h"
#include "document/HelioscribeDoc.h"
#include "document/ImageDoc.h"
#include "views/HelioscribeView.h"
#include "views/ImageFrame.h"
#include "views/ImageView.h"

#include "helioscribe/system/NamingService.h"
#include "tyx/DocManager.h"
#include "tyx/DocTemplate.h"
#include "tyx/Trace.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

HelioscribeApp* application = nullptr;
tyx::Application* applicationSlot = nullptr;
tyx::Module* current = nullptr;

// Made at the first call, so files can be added before the application object exists, whatever the
// order of static initialisation.
std::vector<std::string>& commandLineFiles() {
    static std::vector<std::string> files;
    return files;
}

std::vector<helioscribe::system::TornSave>& startNotices() {
    static std::vector<helioscribe::system::TornSave> notices;
    return notices;
}

void* publishedObject(const char* name) {
    helioscribe::system::NamingService* names = helioscribe::system::NamingService::instance();
    return names ? names->lookupObject(name) : nullptr;
}

// A client without a handle is not asked. The null then reads like a key that is not set, so the
// lookups with a default fall back to it.
const char* stored(const hssdk::Properties& properties, const char* key) {
    return properties.handle ? properties.getString(key) : nullptr;
}

int clampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The position text as "%d, %d, %d, %d" reads it into left, top, right and
// bottom: each number after optional blanks, the numbers after the first
// each behind a comma; reading stops at the first field that does not fit,
// and the fields not read keep their values. Numbers beyond the int range
// saturate.
void parsePosition(const char* text, int64_t (&fields)[4]) {
    if (!text) return;
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        // The comma must follow the digits directly, as blanks are skipped after it and not
        // before: "10 , 20" sets left to 10 and leaves the other three fields as they were.
        if (i > 0) {
            if (*p != ',') return;
            ++p;
        }
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        const char* digits = p;
        if (*digits == '+' || *digits == '-') ++digits;
        // Checked by hand because strtoll gives 0 where there is no number, which would overwrite
        // a field that has to keep its value.
        if (!std::isdigit(static_cast<unsigned char>(*digits))) return;
        char* end = nullptr;
        const long long value = std::strtoll(p, &end, 10);
        fields[i] = std::clamp<long long>(value, INT_MIN, INT_MAX);
        p = end;
    }
}

} // namespace

HelioscribeApp::MainWindowPlacement HelioscribeApp::PlanMainWindowPlacement(const RECT& current,
                                                                            const char* showState,
                                                                            const char* position,
                                                                            int showCommand, SIZE screen,
                                                                            SIZE fullScreen) {
    return PlanMainWindowPlacement(current, showState, position, showCommand, RECT{0, 0, screen.cx, screen.cy},
                                   fullScreen);
}

HelioscribeApp::MainWindowPlacement HelioscribeApp::PlanMainWindowPlacement(const RECT& current,
                                                                            const char* showState,
                                                                            const char* position,
                                                                            int showCommand, const RECT& area,
                                                                            SIZE fullScreen) {
    const char* state = showState ? showState : DefaultShowState;
    // Held in 64 bits, because the sums and differences below can leave the int range when the
    // text holds extreme numbers.
    int64_t r[4] = {current.left, current.top, current.right, current.bottom};
    parsePosition(position ? position : DefaultPosition, r);
    // Four times -1 stands for no saved position and must pass unchanged. On an area starting at 0
    // the shift would turn right from -1 into 0, and the tests for -1 further down would miss it.
    if (!(r[0] == -1 && r[1] == -1 && r[2] == -1 && r[3] == -1)) {
        // The opposite edge moves along, so the size is kept: -50 to 750 on an area starting at 0
        // becomes 0 to 800.
        if (r[0] < area.left) {
            r[2] += area.left - r[0];
            r[0] = area.left;
        }
        if (r[1] < area.top) {
            r[3] += area.top - r[1];
            r[1] = area.top;
        }
        // The far edge is cut and the near one stays: 100 to 2100 on an area from 0 to 1920 is
        // 2000 wide and becomes 100 to 1920. This has to come before the step that moves the
        // rectangle back, which counts on a size that fits the area.
        if (r[2] - r[0] > int64_t(area.right) - area.left) r[2] = area.right;
        if (r[3] - r[1] > int64_t(area.bottom) - area.top) r[3] = area.bottom;
        // Past the right or bottom edge: moved back, as far as the left or
        // top edge allows, so that the caption's buttons and the status
        // bar stay on the area.
        if (r[2] > area.right && r[0] < r[2]) {
            // 1800 to 2200 on an area from 0 to 1920 goes back by the smaller of 280 and 1800,
            // giving 1520 to 1920.
            const int64_t back = std::min(r[2] - area.right, r[0] - area.left);
            r[0] -= back;
            r[2] -= back;
        }
        if (r[3] > area.bottom && r[1] < r[3]) {
            const int64_t back = std::min(r[3] - area.bottom, r[1] - area.top);
            r[1] -= back;
            r[3] -= back;
        }
    }
    const RECT rect{clampToInt(r[0]), clampToInt(r[1]), clampToInt(r[2]), clampToInt(r[3])};
    // 0 is SW_HIDE, which would leave the main window invisible.
    const int shown = showCommand ? showCommand : SW_SHOWNORMAL;

    MainWindowPlacement placement;
    placement.showCommand = shown;
    if (std::strcmp(state, "normal") == 0) {
        if (rect.right != -1)
            placement.move = WindowMove{rect.left, rect.top, clampToInt(r[2] - r[0]), clampToInt(r[3] - r[1])};
    } else if (std::strcmp(state, "maximized") == 0) {
        placement.move = WindowMove{0, 0, int(fullScreen.cx), int(fullScreen.cy)};
        placement.showCommand = SW_SHOWMAXIMIZED;
        // Showing maximised does not use the saved rectangle, so it is handed on as the one to
        // return to; without a saved one the window's present rectangle serves.
        placement.restore = rect.right == -1 ? current : rect;
    } else if (std::strcmp(state, "minimized") == 0) {
        placement.showCommand = SW_SHOWMINIMIZED;
        placement.restore = rect.right == -1 ? current : rect;
    }
    return placement;
}

tyx::Module* currentModule() { return current; }
void setCurrentModule(tyx::Module* module) { current = module; }

std::string programText(unsigned id) {
    tyx::Module* module = currentModule();
    return module ? std::string(module->LoadString(id).CStr()) : std::string();
}

HelioscribeApp::HelioscribeApp()
    : Application(nullptr, &applicationSlot),
      systemProperties_(publishedObject("hssdk::SystemProperties")),
      userProperties_(publishedObject("hssdk::UserProperties")) {
    setCurrentModule(this);
    application = this;
}

HelioscribeApp::~HelioscribeApp() {
    userProperties_ = hssdk::Properties(nullptr);
    systemProperties_ = hssdk::Properties(nullptr);
    // Cleared only while they still point here, so a module that was made current in the meantime
    // stays so.
    if (application == this) application = nullptr;
    if (current == this) current = nullptr;
}

HelioscribeApp* HelioscribeApp::Current() { return application; }

HWND HelioscribeApp::MainWindowHandle() {
    HelioscribeApp* app = Current();
    tyx::Window* main = app ? app->GetMainWindow() : nullptr;
    // The qualified call bypasses an override in the frame class, which would give the client
    // window's handle instead.
    return main ? main->tyx::Window::GetHandle() : nullptr;
}

const char* HelioscribeApp::GetSystemProperty(const char* key) const { return stored(systemProperties_, key); }
const char* HelioscribeApp::GetUserProperty(const char* key) const { return stored(userProperties_, key); }

std::string HelioscribeApp::GetSystemProperty(const char* key, const std::string& defaultValue) const {
    const char* value = GetSystemProperty(key);
    // Only null selects the default; a key stored with an empty text returns that empty text.
    return value ? value : defaultValue;
}

std::string HelioscribeApp::GetUserProperty(const char* key, const std::string& defaultValue) const {
    const char* value = GetUserProperty(key);
    return value ? value : defaultValue;
}

bool HelioscribeApp::SetSystemProperty(const char* key, const char* value) {
    return systemProperties_.handle && systemProperties_.setString(key, value);
}

bool HelioscribeApp::SetUserProperty(const char* key, const char* value) {
    return userProperties_.handle && userProperties_.setString(key, value);
}

// A null path is kept as an empty entry, so the count still grows by one.
void HelioscribeApp::AddCommandLineFile(const char* path) { commandLineFiles().emplace_back(path ? path : ""); }
int HelioscribeApp::GetCommandLineFileCount() { return int(commandLineFiles().size()); }
// An index out of range throws std::out_of_range. The pointer may not outlast a later
// AddCommandLineFile, as growing the list can move the strings.
const char* HelioscribeApp::GetCommandLineFile(int index) { return commandLineFiles().at(size_t(index)).c_str(); }

void HelioscribeApp::AddStartNotice(helioscribe::system::TornSave&& torn) { startNotices().push_back(std::move(torn)); }

std::vector<helioscribe::system::TornSave> HelioscribeApp::TakeStartNotices() {
    // Leaves an empty list behind, so a second call returns nothing unless notices were added in
    // between.
    return std::exchange(startNotices(), {});
}

void HelioscribeApp::CreateMainWindow() {
    auto* manager = new tyx::DocManager(this);
    // Whatever manager the call hands back is deleted here; deleting null does nothing.
    delete SetDocManager(manager);
    manager->AddTemplate(new tyx::StdDocTemplate("MainTemplate", new AppFrameCreatorT<AppFrame>,
                                                 new tyx::ViewCreatorT<HelioscribeView>,
                                                 new tyx::DocCreatorT<HelioscribeDoc>));
    const tyx::DispatchCast made = manager->NewDocument("MainTemplate", AppFrame::kResourceId, nullptr);
    auto* frame = tyx::DispatchCast::To<tyx::FrameWindow>(made.frame);
    SetMainWindow(frame);
    // Image frames need the main frame's client window, so this template can be added only once
    // the frame exists, and is left out without one.
    if (frame) AddImageTemplate(*manager, frame->GetClient());
}

void HelioscribeApp::AddImageTemplate(tyx::DocManager& manager, tyx::Window* mdiClient) {
    manager.AddTemplate(new tyx::StdDocTemplate("ImageTemplate", new FrameCreatorT<ImageFrame>(mdiClient),
                                                new tyx::ViewCreatorT<ImageView>, new tyx::DocCreatorT<ImageDoc>));
}

void HelioscribeApp::ShowMainWindow(int show) {
    CreateMainWindow();
    tyx::Window* main = GetMainWindow();
    if (!main) {
        tyx::trace("Helioscribe : error : the main window is invalid\n");
        throw XInvalidMainWindow();
    }
    main->SetFlags(tyx::Window::kMainWindow);
    main->Create();
    HWND window = main->tyx::Window::GetHandle();
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    // Read before anything is moved: its normal rectangle fills in for fields the saved text
    // lacks, and the whole structure is the base for the restore step below.
    GetWindowPlacement(window, &placement);

    const std::string state = GetUserProperty(ShowStateKey, DefaultShowState);
    const std::string position = GetUserProperty(PositionKey, DefaultPosition);
    const SIZE fullScreen{GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)};
    // The work area of the monitor the stored rectangle is on (the nearest
    // one when it is on none).
    RECT stored = placement.rcNormalPosition;
    {
        int64_t fields[4] = {stored.left, stored.top, stored.right, stored.bottom};
        parsePosition(position.c_str(), fields);
        // A right edge of -1 means no saved rectangle, as in the plan, so the monitor is then
        // chosen by where the window is now.
        if (fields[2] != -1)
            stored = RECT{clampToInt(fields[0]), clampToInt(fields[1]), clampToInt(fields[2]), clampToInt(fields[3])};
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The primary screen stands in when the monitor cannot be queried.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromRect(&stored, MONITOR_DEFAULTTONEAREST), &monitor)) area = monitor.rcWork;
    const MainWindowPlacement plan = PlanMainWindowPlacement(placement.rcNormalPosition, state.c_str(),
                                                             position.c_str(), show, area, fullScreen);
    // Done before Show, so that the window first appears in its place.
    if (plan.move) MoveWindow(window, plan.move->x, plan.move->y, plan.move->width, plan.move->height, FALSE);
    main->Show(plan.showCommand);
    if (plan.restore) {
        WINDOWPLACEMENT restore = placement;
        restore.rcNormalPosition = *plan.restore;
        // SetWindowPlacement also applies a show state; the one read earlier dates from before
        // showing and would undo the maximised or minimised state.
        restore.showCmd = UINT(plan.showCommand);
        // A maximised window keeps the rectangle the system maximised it to,
        // its frame overhanging the work area by its border: a placement
        // may move it by its maximised position, which some systems first
        // clamp onto the screen (the close button and the status bar then
        // lie past the right and bottom edges).
        RECT maximised{};
        const bool zoomed = IsZoomed(window) && GetWindowRect(window, &maximised);
        if (zoomed) restore.ptMaxPosition = POINT{maximised.left, maximised.top};
        SetWindowPlacement(window, &restore);
        RECT now{};
        // Moved back only if the window is still maximised and its corner has shifted; the size is
        // left alone.
        if (zoomed && IsZoomed(window) && GetWindowRect(window, &now) &&
            (now.left != maximised.left || now.top != maximised.top))
            SetWindowPos(window, nullptr, maximised.left, maximised.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Paints what is pending at once, without waiting for the message loop.
    UpdateWindow(window);
}
