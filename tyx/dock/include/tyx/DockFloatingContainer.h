#pragma once
// DockFloatingContainer: the fifth area of a dock manager (area flag 16),
// where dockables float in their own mini frames (DockMiniFrame). It has
// no window; its rectangle is the frame's free client area. It keeps the
// floating frames in the order they were made without owning them: a frame
// is destroyed as a window, and its destructor takes it off the list
// through the manager. Only a dockable with 0x10 floats. GUI thread only.

#include "tyx/DockControl.h"

#include <vector>

namespace tyx {

class TYX_API DockFloatingContainer : public DockControlContainer {
public:
    explicit DockFloatingContainer(DockManager* manager);
    virtual ~DockFloatingContainer();
    DockFloatingContainer(const DockFloatingContainer&) = delete;
    DockFloatingContainer& operator=(const DockFloatingContainer&) = delete;

    bool IsControlVisible(short id) override;
    bool UpdateControl(short id) override;
    bool ShowControl(short id) override;
    bool HideControl(short id) override;
    void HideWindows() override;
    void ShowWindows() override;
    void NotifyClose(unsigned code, ULONG_PTR data) override;
    bool QueryClose(unsigned code, ULONG_PTR data) override;
    bool PreTranslateMessage(const MSG* msg) override;
    void ActiveChildChanged(Window* child, int state) override;
    // Fits every frame; mode 1 hides the frames, 0 and 2 show those of
    // shown dockables.
    void Layout(RECT* available, int mode) override;
    void SettingChanged(WPARAM wParam, const char* section) override;
    void ControlChanged(DockBaseControlWrapper*, int) override {}
    void SetFlags(int) override {}
    int GetFlags() override { return 0; }
    void AddFlags(int) override {}
    void RemoveFlags(int) override {}
    bool InsertControl(DockControlInterface* control, int x, int y) override;
    bool RemoveControl(DockControlInterface* control) override;
    bool PurgeReleased() override;
    void DetachAll() override;
    bool ForgetWrapper(DockBaseControlWrapper* wrapper) override;
    bool ToggleControl(short id) override;
    bool IsIdFree(short id) override;
    // The rectangle overlaps the free area and the cursor lies in it.
    bool HitTest(const RECT* dragRect) override;
    bool Drop(DockControlInterface* control, const POINT* cursor, const RECT* dragRect, int sideCode,
              Window* frame) override;
    RECT GetRect() const override;
    Window* GetWindow() const override { return nullptr; }
    // The frames let go of the manager, which may go before they do.
    void DestroyArea() override {
        DetachAll();
        delete this;
    }

    const std::vector<DockBaseControlWrapper*>& GetWrappers() const { return wrappers_; }

private:
    DockBaseControlWrapper* Find(short id) const;

    std::vector<DockBaseControlWrapper*> wrappers_;
    DockManager* manager_;
};

} // namespace tyx
