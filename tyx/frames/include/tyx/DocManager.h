#pragma once
// DocManager: the application's document manager. The application owns it
// (Application::SetDocManager) and deletes it through its virtual
// destructor. It takes part in closing the application, in command routing
// (menu commands no window took) and at the end of the command-state route;
// applications derive from it and bind those commands in its own message
// table. GUI thread only.

#include "tyx/IDocManager.h"

namespace tyx {

class Application;

class TYX_API DocManager : public virtual Dispatch, public IDocManager {
    TYX_DISPATCH_CLASS(DocManager)
public:
    // The current application's manager.
    DocManager();
    explicit DocManager(Application* application);
    ~DocManager() override;
    DocManager(const DocManager&) = delete;
    DocManager& operator=(const DocManager&) = delete;

    Application* GetApplication() const { return application_; }

    // --- What subclasses override ------------------------------------------------
    // Called before the main window's menu bar is redrawn with that menu.
    void UpdateMenus(HMENU menu) override;
    // Whether every open document agrees to close; true without documents.
    bool CanCloseAll(bool ask) override;
    // WM_COMMAND (id, code), LPARAM 0, through the manager's own table.
    DispatchResult OnCommand(UINT id, UINT code) override;
    // The manager's command-enable binding for the request's id, called
    // with the request: {1, its result}; {0, 0} without one.
    DispatchResult OnCommandEnable(CommandEnabler* enabler) override;

private:
    Application* application_;
};

} // namespace tyx
