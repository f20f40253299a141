// The main frame's plug-ins: loading them once the window shows, their
// menu items, accelerators and tool buttons, and their command rows
// (execute, enabling, status text, tool tip, the tool bar's drop-down).

#include "app/AppFrame.h"

#include "app/AppFrameMessage.h"
#include "app/CommandIds.h"
#include "app/EditorDropHandler.h"
#include "app/HelioscribeApp.h"
#include "app/PlugInMenus.h"
#include "app/AppServices.h"
#include "app/TyxModuleWrapper.h"
#include "document/ImageDoc.h"
#include "services/WindowService.h"

#include "helioscribe/plugin/PlugInCommandTree.h"
#include "helioscribe/plugin/Registry.h"
#include "helioscribe/system/Utf.h"
#include "hssdk/App.h"
#include "tyx/Dib.h"
#include "tyx/DockToolBar.h"
#include "tyx/MDIChild.h"
#include "tyx/MDIClient.h"
#include "tyx/Menu.h"
#include "tyx/Seams.h"
#include "tyx/Trace.h"
#include "tyx/View.h"

#include <commctrl.h>

#include <cstdlib>

namespace plugin = helioscribe::plugin;
namespace hs = helioscribe::system;

namespace {

// Connects loaded plug-ins to the main frame's menus, tool bar and command handling. OnLoadPlugIns
// fills one shared registry, builds the command tree from it and then makes the menus and buttons
// from that tree. From then on a command id is the link: running, enabling, describing and
// dropping down each look the id up in the tree. The tree depends on the registry, so it is built
// after loading and emptied before unloading.
TyxModuleWrapper moduleWrapper;

std::string systemProperty(const char* key) {
    HelioscribeApp* app = HelioscribeApp::Current();
    return app ? app->GetSystemProperty(key, std::string()) : std::string();
}

} // namespace

// Text for the output pane, which the client view holds.
plugin::Registry& AppFrame::PlugIns() {
    // Made at the first call and shared by the whole program, so every caller sees the same
    // plug-ins; the command tree below is kept in the same way.
    static plugin::Registry registry;
    return registry;
}

plugin::PlugInCommandTree& AppFrame::PlugInCommands() {
    static plugin::PlugInCommandTree commands;
    return commands;
}

void AppFrame::RefreshMenu() { menu_ = std::make_unique<tyx::Menu>(Window::GetHandle(), false); }

LRESULT AppFrame::OnLoadPlugIns(WPARAM, LPARAM) {
    RefreshMenu();
    UpdateWindow(Window::GetHandle());
    const std::string folder = systemProperty("plug-ins.dir");
    const std::string pattern = folder + "/**";
    const std::string version = systemProperty("plug-in.version");
    // A program without a plug-in folder has nothing to load and nothing
    // to report.
    const DWORD attributes = GetFileAttributesW(hs::utf8ToWide(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A plug-in's windows, strings and pictures come from its own module.
        removeModuleSource(&PlugIns());
        // The removal just before keeps a repeated load from listing the same registry twice.
        addModuleSource(&PlugIns());
        setPlugInModuleLookup(&moduleOfToken);
        try {
            PlugIns().loadPlugIns(pattern.c_str(), version.c_str(), &moduleWrapper, nullptr);
        } catch (const plugin::PlugInException& e) {
            // A failed load is reported but does not stop the set-up: the tree and menus are still
            // built from what the registry holds.
            OutputText((std::string(e.what()) + "\n").c_str());
        }
    }
    // Formats the plug-ins publish count at once: the file dialogs read the
    // format registry anew each time.
    PlugInCommands().build(PlugIns());
    // The menus read the command tree, so they can only be built after it.
    BuildCreateMenu();
    BuildToneMapMenu();
    BuildFilterMenu();
    // Only the presence of the variable counts, not its value.
    if (std::getenv("tyx.recreate.toolbar") && toolBar_) toolBar_->Rebuild();
    try {
        hssdk::App::addDropFileHandler(EditorDropHandler::kOwner, EditorDropHandler::kLabel, &ConnectDropHandler());
    } catch (const std::exception& e) {
        OutputText((std::string(e.what()) + "\n").c_str());
    }
    return 0;
}

void AppFrame::UnloadPlugIns() {
    // The tree points into the plug-ins: it goes first.
    PlugInCommands().build(plugin::Registry());
    // The registry is withdrawn as a module source only after its plug-ins are unloaded.
    PlugIns().unloadAll();
    removeModuleSource(&PlugIns());
}

namespace {

// Each call makes a short-lived builder over the shared tree. Its callback holds the frame by
// reference and leads back to AddPlugInToolButton, so the builder must not outlive the frame.
PlugInMenus menusOf(AppFrame& frame) {
    return PlugInMenus(frame, AppFrame::PlugInCommands(),
                       [&frame](const char* kind, plugin::PlugInCommand* first) {
                           frame.AddPlugInToolButton(kind, first);
                       });
}

} // namespace

void AppFrame::BuildCreateMenu() { menusOf(*this).BuildCreateMenu(); }
void AppFrame::BuildToneMapMenu() { menusOf(*this).BuildToneMapMenu(); }
void AppFrame::BuildFilterMenu() { menusOf(*this).BuildFilterMenu(); }

void AppFrame::InsertPlugInItems(HMENU menu, plugin::PlugInCommand* first, int position) {
    menusOf(*this).InsertPlugInItems(menu, first, position);
}

// A command without a picture or module simply gets no button; the kind is not used.
void AppFrame::AddPlugInToolButton(const char*, plugin::PlugInCommand* first) {
    if (!toolBar_ || !first || !first->menuItem || !first->menuItem->bitmapIds) return;
    auto* module = static_cast<tyx::Module*>(first->moduleHandle);
    if (!module) return;
    const int bitmapId = toolButtonBitmap(module->GetInstance(), first->menuItem->bitmapIds);
    if (bitmapId == 0) return;
    HBITMAP bitmap = module->LoadBitmap(MAKEINTRESOURCEW(bitmapId));
    if (!bitmap) return;
    HDC screen = GetDC(nullptr);
    // The picture is made while the screen context and the bitmap still exist; both are given back
    // before the button goes in.
    const tyx::Dib picture(screen, bitmap);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    // Only a command with children gets the arrow that leads to OnToolBarDropDown.
    const int style = first->moreChildren ? BTNS_DROPDOWN : 0;
    toolBar_->InsertButtonBefore(CMD_IMAGE_RESIZE, tyx::ToolBarButton(int(first->id), 0, style, &picture));
    SendMessageW(toolBar_->tyx::Window::GetHandle(), TB_AUTOSIZE, 0, 0);
    dockManager_->UpdateBar(toolBar_->GetCommandId());
}

// The result tells whether the id belongs to a plug-in, not whether anything ran: a known command
// with nothing to execute still returns true.
bool AppFrame::RunPlugInCommand(UINT id) {
    plugin::PlugInCommand* command = PlugInCommands().findCommand(id);
    if (!command) return false;
    if (!command->object || !command->commandClass || !command->commandClass->execute) return true;
    // Null when no image document is active; the plug-in is called all the same and must cope with
    // that.
    ImageDoc* document = ActiveImageDoc();
    tyx::trace("command: %d  document: %s\n", int(id), document ? document->GetTitle().c_str() : "");
    command->commandClass->execute(command->object, command->menuItem, document);
    return true;
}

// Unlike RunPlugInCommand, this returns false for a known command that has no enabling check, and
// leaves the enabler untouched.
bool AppFrame::EnablePlugInCommand(tyx::CommandEnabler* enabler) {
    plugin::PlugInCommand* command = PlugInCommands().findCommand(enabler->id);
    if (!command || !command->commandClass || !command->commandClass->isEnabled) return false;
    enabler->Enable(command->commandClass->isEnabled(command->object, command->menuItem, ActiveImageDoc()) !=
                    0);
    return true;
}

// The pointer leads into the command tree, so it must not be kept across a rebuild or unload.
const std::string* AppFrame::PlugInDescription(UINT id) {
    const plugin::PlugInCommand* command = PlugInCommands().findCommand(id);
    return command ? &command->text : nullptr;
}

int AppFrame::OnToolBarDropDown(UINT, NMHDR* header) {
    auto* notice = reinterpret_cast<NMTOOLBARW*>(header);
    plugin::PlugInCommand* command = PlugInCommands().findCommand(notice->iItem);
    if (!command || !toolBar_) return TBDDRET_DEFAULT;
    HMENU popup = CreatePopupMenu();
    for (plugin::PlugInCommand* child = command->moreChildren; child; child = child->next)
        AppendMenuW(popup, MF_STRING, UINT_PTR(child->id), hs::utf8ToWide(child->name).c_str());
    HWND bar = toolBar_->tyx::Window::GetHandle();
    RECT button{}, barRect{};
    // The tool bar gives rectangles by button position, not by command id, so the id is converted
    // first.
    const LRESULT index = SendMessageW(bar, TB_COMMANDTOINDEX, WPARAM(notice->iItem), 0);
    SendMessageW(bar, TB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&button));
    // The rectangle is mapped to screen coordinates as two points, its corners.
    MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&button), 2);
    ::GetWindowRect(bar, &barRect);
    // Left comes from the button, top from the bar's lower edge: a button at 240 to 264 across on
    // a bar ending at 130 opens its menu at (240, 130).
    tyx::trackPopupMenu(popup, 0, button.left, barRect.bottom, Window::GetHandle(), nullptr);
    DestroyMenu(popup);
    return TBDDRET_DEFAULT;
}
