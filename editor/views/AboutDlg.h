#pragma once
// The about box (dialog 400, no controls): a banner across the top, the
// program's emblem and a side picture, the version, build and date, credit
// lines, a thin separator and, in grey at the bottom, the processor line of
// the running machine. The dialog paints everything while it erases its
// background and sizes itself to its content when it is initialised.
// Everything shown is computed once when the dialog is made.
//
// GUI thread only.

#include "tyx/Dialog.h"
#include "tyx/Dib.h"
#include "tyx/DibDrawer.h"

#include <array>
#include <string>

namespace tyx {
class Font;
}

class AboutDlg : public tyx::Dialog {
    TYX_DISPATCH_CLASS(AboutDlg)
public:
    // Texts from the module's string table (null: the editor's module),
    // pictures from the application's bitmaps; the system properties from
    // the editor's application when there is one.
    AboutDlg(tyx::Window* parent, tyx::Module* module);
    ~AboutDlg() override;

    // One modal run with the framework window of the handle as parent (no
    // parent for a handle without one), as the Help command runs it.
    static void Show(HWND parent);

    // Sizes the window to its content and keeps it on the screen, moving it
    // only left and up.
    BOOL OnInitDialog(HWND focus) override;
    // Paints the whole box.
    BOOL OnEraseBkgnd(HDC dc);

    // Where the painting puts its lines in a client area reaching down to
    // bottom: the eight text lines (version to forum) from just below the
    // emblem, each below the one before (5 pixels more before a new group),
    // the separator, then the processor line.
    struct Layout {
        static constexpr int kLines = 8;
        int top[kLines];
        int height[kLines];
        int rule;
        int cpuTop;
        int cpuHeight;
    };
    Layout ComputeLayout(HDC dc, int bottom) const;

    const std::string& GetCpuText() const { return cpuText_; }
    // The client size the content needs: the banner's width, and its height
    // with the seven text lines below the version measured on the screen
    // without a font, plus 80.
    SIZE ContentSize() const;

    // The processor line: the label (string 33005, "CPU count: "), the
    // system property "cpu.count", a blank, " 64 Bit Edition ", then " SSE"
    // when "sse.support" is exactly "1" and " SSE2" when "sse2.support" is.
    // A property that is not set (null) counts as empty.
    static std::string CpuText(const char* label, const char* cpuCount, const char* sseSupport,
                               const char* sse2Support);
    // Where a window rectangle goes to stay on a screen of the size: moved
    // left by what passes the right edge and up by what passes the bottom;
    // never right or down.
    static RECT KeepOnScreen(const RECT& window, SIZE screen);

private:
    // The eight text lines in their painted order.
    std::array<const std::string*, Layout::kLines> Lines() const;

    tyx::Dib topPicture_;
    tyx::Dib leftPicture_;
    tyx::Dib centrePicture_;
    tyx::DibDrawer dibDrawer_;
    tyx::Font* textFont_;
    tyx::Font* footFont_;
    std::string versionText_, dateText_, buildText_, noticeText_, authorText_, coauthorText_, cpuText_,
        homePageText_, forumText_;
};
