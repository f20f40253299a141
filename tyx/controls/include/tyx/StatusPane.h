#pragma once
// Status panes: the items of a StatusBar. A pane has a command id (0 is
// the bar's text pane, never enabled at idle time), a style word and an
// enabled flag; it draws itself into the bar's off-screen buffer at the
// rectangle the bar's layout gives it. The framework's kinds show a text
// (own colours, alignment, "..." trimming), a picture from the resources,
// a hosted framework window, or a gap. At idle time the bar asks the
// application which pane commands are enabled, and a StatusBarEnabler
// carries the answer back to the pane.
//
// Ownership: a pane is made with the bar it belongs to and handed to
// StatusBar::AddPane, which shares it through a CountedRef. A control
// pane owns its control (it destroys and deletes it), also while the
// control is a framework child of the bar; a pane that outlives its bar
// is told the bar went, forgets it and takes its control back, so the
// control is deleted once, by whichever of the two goes last. Texts are
// UTF-8. GUI thread only.

#include "tyx/CommandEnabler.h"
#include "tyx/CountedRef.h"
#include "tyx/Dib.h"
#include "tyx/String.h"

namespace tyx {

class Bitmap;
class Dc;
class Module;
class StatusBar;
class Window;

class TYX_API StatusPane {
public:
    enum Style : UINT {
        kFlat = 0x1,           // no 3D edge
        kRaised = 0x2,         // raised edge (sunken without it)
        kStretch = 0x4,        // the first such pane fills the free space
        kHidden = 0x8,         // recorded; a control pane hides its control
        kKeepLeft = 0x10,      // stays packed at the left end
        kShadowLine = 0x20,    // with kFlat: a shadow line at the right edge
        kAlignLeft = 0x10000,  // text panes
        kAlignRight = 0x20000, // text panes, without kAlignLeft
        kTrimText = 0x40000,   // text panes with kAlignLeft: "..." when too long
        kFitText = 0x80000,    // text panes: the width follows the text
    };

    // Enabled 0. A bar given learns of the pane (see the header comment).
    StatusPane(StatusBar* bar, int id, UINT style);
    virtual ~StatusPane();
    StatusPane(const StatusPane&) = delete;
    StatusPane& operator=(const StatusPane&) = delete;

    // --- What the kinds override -------------------------------------------------------
    virtual int GetWidth() const = 0;
    // Set or clear kHidden through SetStyle, when it changes.
    virtual void Hide();
    virtual void Show();
    virtual void Enable();
    virtual void Disable();
    // Null in the base: a pane without a text.
    virtual const char* GetText() const;
    virtual void SetText(const char* text);
    // Stores the style and redraws the whole bar.
    virtual void SetStyle(UINT style);
    // Right after the bar appended the pane.
    virtual void OnAdded();
    // The 3D edge of the style on rect.
    virtual void Draw(Dc& dc, const RECT& rect);
    // The rectangle of the bar's latest layout.
    virtual void SetRect(const RECT& rect);
    // After a change of the system colours or fonts.
    virtual void UpdateFont();

    int GetId() const { return id_; }
    UINT GetStyle() const { return style_; }
    bool IsEnabled() const { return enabled_ == 1; }
    StatusBar* GetBar() const { return bar_; }

protected:
    // The bar is going while the pane stays: the pane must not reach it
    // any more. The base forgets it.
    virtual void OnBarGone();

    StatusBar* bar_;
    int enabled_ = 0;
    int id_;
    UINT style_;

private:
    friend class StatusBar;
};

// A text in its own colours (by default the button text on the button
// face, the shadow colour while disabled).
class TYX_API TextStatusPane : public StatusPane {
public:
    // width -1: measured from the text with the bar's font.
    TextStatusPane(StatusBar* bar, int id, const char* text, UINT style, int width);
    // The text is the string resource numbered id of the program.
    TextStatusPane(StatusBar* bar, int id, UINT style, int width);

    // Measured once (text extent + 5) when -1, on every call with kFitText.
    int GetWidth() const override;
    const char* GetText() const override { return text_.CStr(); }
    // The same text again changes nothing.
    void SetText(const char* text) override;
    void Draw(Dc& dc, const RECT& rect) override;
    void SetRect(const RECT& rect) override;

    // Own colours, redrawn at once when they change; the resets go back to
    // the system's.
    void SetTextColor(COLORREF colour);
    void SetBackgroundColor(COLORREF colour);
    void ResetTextColor();
    void ResetBackgroundColor();
    COLORREF GetTextColor() const { return textColour_; }
    COLORREF GetBackgroundColor() const { return background_; }

    // The text cut by whole UTF-8 characters from the end, with "...", until
    // it is narrower than maxWidth in dc; "..." when nothing fits.
    static String TrimText(const String& text, Dc& dc, int maxWidth);

private:
    void ChangeColour(COLORREF& stored, int& custom, int customValue, COLORREF colour);

    COLORREF textColour_ = 0;
    COLORREF background_;
    String text_;
    int customBackground_ = 0;
    int customText_ = 0;
    SIZE lastSize_{0, 0};
    mutable int width_;
};

// The "Bitmap" resource numbered like the pane's id, centred; its top-left
// pixel is transparent.
class TYX_API BitmapStatusPane : public StatusPane {
public:
    // The module is not used: the picture comes from the current application.
    BitmapStatusPane(StatusBar* bar, int id, Module* module, UINT style);
    ~BitmapStatusPane() override;

    // The picture's width; 0 without one.
    int GetWidth() const override;
    void Draw(Dc& dc, const RECT& rect) override;
    // Makes the screen bitmap again (32-bit pictures over the face colour).
    void UpdateFont() override;

    const Dib& GetPicture() const { return picture_; }

private:
    Dib picture_;
    Bitmap* bitmap_ = nullptr;
};

// Hosts a framework window (a button, an edit, a slider) inside the bar.
class TYX_API ControlStatusPane : public StatusPane {
public:
    // Takes the control and makes it a child of the bar. width -1: the
    // control's own width, as first seen with its window; inset: the gap
    // above and below it.
    ControlStatusPane(StatusBar* bar, Window* control, int id, UINT style, int width, int inset);
    // Destroys and deletes the control.
    ~ControlStatusPane() override;

    // The edge (2, none when flat without kShadowLine) and the width.
    int GetWidth() const override;
    void Hide() override;
    void Show() override;
    void Enable() override;
    void Disable() override;
    // The control's window text.
    const char* GetText() const override;
    void SetText(const char* text) override;
    // Creates the control in the bar's font when the bar has a window.
    void OnAdded() override;
    // Moves the control into the rectangle; an empty rectangle hides it,
    // and the next rectangle with room shows it again.
    void SetRect(const RECT& rect) override;
    void UpdateFont() override;

    Window* GetControl() const { return control_; }

protected:
    void OnBarGone() override;

private:
    int width_;
    int inset_;
    Window* control_;
    mutable String text_;
    mutable int measured_ = -1;  // the control's own width, for width -1
    bool hiddenForRoom_ = false;  // SetRect hid the control for want of room
};

// An empty gap in the face colour.
class TYX_API SeparatorStatusPane : public StatusPane {
public:
    SeparatorStatusPane(StatusBar* bar, int id, UINT style, int width);
    int GetWidth() const override { return width_; }
    void Draw(Dc& dc, const RECT& rect) override;

private:
    int width_;
};

// One idle-time request for a pane's command; redraws the pane only when
// its enabled state changes.
class TYX_API StatusBarEnabler : public CommandEnabler {
public:
    StatusBarEnabler(UINT id, HWND target, StatusBar* bar) : CommandEnabler(id, target), bar(bar) {}
    void Enable(bool enable) override;
    // The pane's new text; leaves the request undecided.
    void SetText(const char* text) override;
    // Panes show no check state.
    void SetCheck(int check) override;

    StatusBar* bar;
};

} // namespace tyx
