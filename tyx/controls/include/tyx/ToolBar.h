#pragma once
// ToolBar: the framework object of a common-controls tool bar
// ("ToolbarWindow32"). It keeps its own list of buttons (ToolBarButton:
// command id, state, style, picture) in step with the control and makes
// the button images itself, from device-independent pictures: palette
// pictures get the current system colours in place of black, greys and
// white, disabled images are grey and blended toward the background
// colour, and 32-bit pictures are composited over the background when the
// common controls are older than version 6. Button i of the list is button
// i of the control and image i of both image lists, separators included
// (a separator's image is blank and its iBitmap stays 0). At idle time a
// ToolBarEnabler per button asks the application whether its command is
// enabled and touches the control only when the state changes; a system
// colour change makes every image again.
//
// Ownership: the tool bar owns its button list and both image lists.
// Buttons can be inserted only once the window exists. GUI thread only.

#include "tyx/CommandEnabler.h"
#include "tyx/Control.h"
#include "tyx/CountedRef.h"

#include <commctrl.h>

#include <vector>

namespace tyx {

class Dib;
class ImageList;

class TYX_API ToolBarButton {
public:
    ToolBarButton() = default;
    // The "Bitmap" resource of the application (null: the current one);
    // an empty picture when it does not load.
    ToolBarButton(int id, int state, int style, const wchar_t* resourceId, Application* application = nullptr);
    // A copy of the picture; none for null.
    ToolBarButton(int id, int state, int style, const Dib* picture);
    virtual ~ToolBarButton();
    // Copies share the picture.
    ToolBarButton(const ToolBarButton& other) = default;
    ToolBarButton& operator=(const ToolBarButton& other) = default;

    bool IsSeparator() const { return (style & BTNS_SEP) != 0; }

    int id = 0;     // command id; 0 for separators
    int state = 0;  // TBSTATE_* bits
    int style = 0;  // BTNS_* bits
    CountedRef<Dib> picture;
};

class TYX_API ToolBar : public Control {
    TYX_DISPATCH_CLASS(ToolBar)
public:
    // The disabled images are this far between grey and the background.
    static constexpr float kDisabledBlend = 0.45f;

    // style gets WS_VISIBLE, WS_CLIPSIBLINGS and WS_CLIPCHILDREN (and
    // WS_CHILD); with TBSTYLE_FLAT the background is the button face.
    ToolBar(Window* parent, int id, DWORD style, Application* application = nullptr);
    ~ToolBar() override;

    // --- Window's operations -------------------------------------------------------------
    const wchar_t* GetClassName() const override { return L"ToolbarWindow32"; }
    // The button record size, then the common-controls version.
    void SetupWindow() override;
    // At count 0 with a main window: EnableButtons(main window). False.
    bool OnIdle(long count) override;

    // --- Buttons -----------------------------------------------------------------------------
    bool AddButton(const ToolBarButton& button);
    // At an index up to the number of buttons. All or nothing: false, and
    // list, images and control as they were, when no image list can be made
    // for a first button, an image list refuses an image or the control
    // refuses the button.
    bool InsertButton(int index, const ToolBarButton& button);
    // Before the first non-separator button with the id; false without one.
    bool InsertButtonBefore(int id, const ToolBarButton& button);
    // False for a bad index or when the control refuses.
    bool DeleteButton(int index);
    // Every button again, with images in the current colours.
    void Rebuild();
    // The listed button, its state refreshed from the control; null for an
    // index the list or the control does not have.
    ToolBarButton* GetButton(int index);
    const std::vector<ToolBarButton>& GetButtons() const { return buttons_; }
    int GetButtonCount() const;
    // 0 when the control has no such button.
    int GetButtonId(int index) const;
    // All zero when the control has no such button.
    RECT GetItemRect(int index) const;
    bool IsButtonEnabled(int id) const;
    void EnableButton(int id);
    void DisableButton(int id);
    void SetImageList(HIMAGELIST images);
    void SetDisabledImageList(HIMAGELIST images);
    HIMAGELIST GetImageList() const;
    HIMAGELIST GetDisabledImageList() const;
    // A ToolBarEnabler for every button with a command to target.
    void EnableButtons(Window* target);
    int GetComCtlVersion() const { return comCtlVersion_; }

    // --- Images ------------------------------------------------------------------------------
    // Kind 0 normal, 1 disabled; null for a separator or without picture.
    // The caller owns the bitmap.
    HBITMAP MakeButtonImage(const ToolBarButton& button, int kind) const;
    // The picture as a bitmap for the image lists (see the header comment).
    HBITMAP MakeButtonBitmap(const Dib& picture) const;
    // Black, greys and white of a colour table become the system's button
    // colours; false for pictures without a table.
    static bool MapButtonColors(Dib& picture);

    // --- Bindings --------------------------------------------------------------------------
    void OnSysColorChange();

private:
    // Sized by the button's picture; null without one.
    ImageList* CreateImageList(const ToolBarButton& button) const;
    // Both lists dropped and the control told.
    void DropImageLists();
    void RenumberImages(size_t from);
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const;

    std::vector<ToolBarButton> buttons_;
    int comCtlVersion_ = 0;
    ImageList* images_ = nullptr;
    ImageList* disabledImages_ = nullptr;
};

// One idle-time request for a button's command.
class TYX_API ToolBarEnabler : public CommandEnabler {
public:
    ToolBarEnabler(UINT id, HWND target, ToolBar* toolBar) : CommandEnabler(id, target), toolBar(toolBar) {}
    // TB_ENABLEBUTTON only when the state changes.
    void Enable(bool enable) override;
    // A tool bar shows no text and no check state from command handlers.
    void SetText(const char* text) override;
    void SetCheck(int check) override;

    ToolBar* toolBar;
};

} // namespace tyx
