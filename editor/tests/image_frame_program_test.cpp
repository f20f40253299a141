// The image frame's display exposure from end to end: the program runs in
// this test process while a driver thread opens an HDR photograph of the
// samples and works the frame's strip with posted messages: slider moves
// ending with the track end, "-2" typed into the exposure edit, a click on
// "Auto", then scrolling up to the bright sky of the zoomed picture. The
// automatic exposure must then map the mean luminance of the inset visible
// area to 0.35, against a reference computed here in double precision.
// Pictures of the frame before and after "Auto" are left beside the tests
// ("image_frame_manual.bmp", "image_frame_auto.bmp"). Last the HDR display
// options open from the View command and end with OK, then with Cancel:
// the main window keeps its caption and styles throughout (a picture of
// the options over the editor, "display_options_editor.bmp"). The options
// are then worked from the keyboard alone, keys pressed as a user presses
// them, Tab in the image view taking them into the options
// ("display_options_keys.bmp" shows the focus on the gamma slider).
// Boxes are recorded; a watchdog ends a run that hangs.

#include "app/AppFrame.h"
#include "app/CommandIds.h"
#include "app/Program.h"
#include "document/ImageDoc.h"
#include "views/DisplayOptionsDlg.h"
#include "views/HelioscribeStatusBar.h"
#include "views/ImageFrame.h"
#include "views/ImageView.h"

#include "KeyInput.h"
#include "ProgramDriver.h"

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/ProgramFolders.h"
#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "tyx/MessageBox.h"
#include "tyx/Slider.h"
#include "../../tyx/frames/tests/ScreenShot.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using helioscribe::system::utf8ToWide;
using helioscribe::system::wideToUtf8;
using helioscribe::testing::executableDirectory;
using programdriver::inside;
using programdriver::onFrame;
using programdriver::waitOnFrame;

namespace {

using programdriver::boxes;
using programdriver::boxLock;
using programdriver::recordBox;

// The editor runs once per process: a second case skips itself and has a
// ctest entry of its own.
bool editorRan = false;

// The mean luminance of the image over the area, in double precision.
double referenceMean(ImageDoc& document, const RECT& area) {
    const hssdk::ImageBuffer buffer = document.GetImageBuffer();
    const int width = area.right - area.left;
    std::vector<float> row(size_t(width) * 3);
    double sum = 0.0;
    for (int y = area.top; y < area.bottom; ++y) {
        hssdk::imageBufferServices->read(buffer.handle, area.left, y, width, 1, row.data(), 0);
        for (int x = 0; x < width; ++x)
            sum += 0.212656 * row[size_t(x) * 3] + 0.715158 * row[size_t(x) * 3 + 1] + 0.072186 * row[size_t(x) * 3 + 2];
    }
    return sum / (double(width) * double(area.bottom - area.top));
}

std::string captionOf(HWND window) {
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return wideToUtf8(text);
}

// The caption and the styles of a window, as one text.
std::string looksOf(HWND window) {
    return captionOf(window) + " | style " + std::to_string(GetWindowLongPtrW(window, GWL_STYLE)) + " | ex " +
           std::to_string(GetWindowLongPtrW(window, GWL_EXSTYLE));
}

void picture(HWND frame, const std::string& name) {
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Sleep(300);
    RECT area{};
    GetWindowRect(frame, &area);
    tyx::testing::ScreenShot(area).Save(executableDirectory() + "\\" + name);
}

// What is wrong with the strip of a frame, on the GUI thread: the strip off
// the frame's client area, a pane off the strip, a text wider than its
// pane, a control shown off its pane or without room. The shown panes'
// count goes to shownPanes.
std::string stripFaults(ImageFrame& frame, int& shownPanes) {
    HelioscribeStatusBar& strip = *frame.GetStrip();
    HWND bar = strip.tyx::Window::GetHandle();
    HWND own = frame.tyx::Window::GetHandle();
    RECT client{}, barOnScreen{}, frameClient{};
    GetClientRect(bar, &client);
    GetWindowRect(bar, &barOnScreen);
    GetClientRect(own, &frameClient);
    MapWindowPoints(own, nullptr, reinterpret_cast<POINT*>(&frameClient), 2);
    std::string faults;
    if (!inside(barOnScreen, frameClient)) faults += "the strip lies off the frame; ";
    std::vector<RECT> rects;
    strip.ComputePaneRects(rects, client);
    HDC dc = GetDC(bar);
    HGDIOBJ old = SelectObject(dc, strip.GetBarFont()->GetFont());
    shownPanes = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        const bool room = r.right > r.left;
        const std::string pane = "pane " + std::to_string(i);
        shownPanes += room ? 1 : 0;
        if (room && !inside(r, client)) faults += pane + " lies off the strip; ";
        const int id = strip.GetPaneAt(i)->GetId();
        if (tyx::Window* control = id > 0 ? frame.GetStripControl(id) : nullptr) {
            HWND window = control->tyx::Window::GetHandle();
            RECT shown{};
            GetWindowRect(window, &shown);
            if (!room && IsWindowVisible(window)) faults += pane + "'s control shows without room; ";
            if (room && !IsWindowVisible(window)) faults += pane + "'s control is hidden; ";
            if (room && !inside(shown, barOnScreen)) faults += pane + "'s control lies off the strip; ";
            if (!room) continue;
            // The control's text whole in its text area (a check box's
            // beside its box), a slider long enough to be dragged.
            wchar_t buffer[64] = L"";
            // The edit is to hold the widest exposure it shows.
            const int length = id == ImageFrame::EditPane ? (wcscpy(buffer, L"-16.00"), 6)
                                                          : GetWindowTextW(window, buffer, 64);
            RECT area{};
            GetClientRect(window, &area);
            if (id == ImageFrame::EditPane) SendMessageW(window, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
            if (id == ImageFrame::AutoPane) area.right -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
            HDC controlDc = GetDC(window);
            HGDIOBJ oldFont =
                SelectObject(controlDc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
            SIZE extent{};
            GetTextExtentPoint32W(controlDc, buffer, length, &extent);
            SelectObject(controlDc, oldFont);
            ReleaseDC(window, controlDc);
            if (extent.cx > area.right - area.left)
                faults += pane + "'s control cuts \"" + wideToUtf8(buffer) + "\"; ";
            if (id == ImageFrame::SliderPane && shown.right - shown.left < 30)
                faults += pane + "'s slider is " + std::to_string(shown.right - shown.left) + " long; ";
            continue;
        }
        const char* text = strip.GetPaneAt(i)->GetText();
        if (!room || !text || !*text) continue;
        const std::wstring wide = utf8ToWide(text);
        SIZE extent{};
        GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &extent);
        // The pane draws its text 2 pixels in from either side.
        if (extent.cx > r.right - r.left - 4)
            faults += pane + " cuts \"" + std::string(text) + "\" (" + std::to_string(extent.cx) + " in " +
                      std::to_string(r.right - r.left) + "); ";
    }
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    return faults;
}

// The HDR display options as the View menu opens them: their window once
// shown, or null.
HWND openDisplayOptions(HWND window) {
    PostMessageW(window, WM_COMMAND, CMD_VIEW_DISPLAY_OPTIONS, 0);
    HWND options = nullptr;
    programdriver::waitFor([&] {
        options = helioscribe::testing::shownWindow(GetCurrentProcessId(), [](HWND top) {
            return captionOf(top).rfind("HDR Display - Options", 0) == 0;
        });
        return options != nullptr;
    });
    return options;
}

TEST(ImageFrameProgram, SliderEditAndAutoSetTheExposureOfAnHdrPhotograph) {
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    if (!samples || !*samples) GTEST_SKIP() << "HELIO_SAMPLES_DIR names no sample data";
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    editorRan = true;
    std::string photo = (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/photos/courtyard.pfm";
    std::replace(photo.begin(), photo.end(), '/', '\\');
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&recordBox);

    std::atomic<bool> done{false};
    std::vector<std::string> seen;
    double exposure = 0.0, expected = 0.0, typed = 0.0, dragged = 0.0, slider = 0.0;
    int buffers = 0;
    std::string mainBefore, optionsCaption;
    int editRoom = -1000;
    bool editOnStrip = false;
    std::vector<std::string> mainWhileOpen, mainAfter;
    std::vector<bool> optionsInFront;
    std::vector<std::string> narrowStrips;
    std::vector<int> narrowPanes;
    std::thread driver([&] {
        HWND window = nullptr;
        for (int waited = 0; !window && waited < 60000; waited += 50) {
            window = helioscribe::testing::shownWindow(GetCurrentProcessId());
            Sleep(50);
        }
        if (!window) helioscribe::testing::endStuckRun("the main window did not show");
        ImageDoc* document = nullptr;
        ImageFrame* frame = nullptr;
        onFrame(window, [&](AppFrame& main) {
            main.OpenImage(photo.c_str(), 0, nullptr, nullptr);
            const std::vector<ImageDoc*> documents = programdriver::imageDocuments();
            if (!documents.empty()) document = documents[0];
        });
        const bool shown = document && waitOnFrame(window, [&](AppFrame& main) {
            HWND mdi = main.GetClient()->tyx::Window::GetHandle();
            HWND child = reinterpret_cast<HWND>(SendMessageW(mdi, WM_MDIGETACTIVE, 0, 0));
            frame = child ? tyx::DispatchCast::To<ImageFrame>(tyx::windowFromHandle(child)) : nullptr;
            return frame && IsWindowVisible(child) && frame->GetStripControl(ImageFrame::AutoPane);
        });
        if (!shown) {
            seen.push_back("no frame with exposure controls");
            PostMessageW(window, WM_CLOSE, 0, 0);
            return;
        }
        HWND frameWindow = frame->tyx::Window::GetHandle();
        HWND strip = frame->GetStrip()->tyx::Window::GetHandle();
        HWND sliderWindow = frame->GetStripControl(ImageFrame::SliderPane)->tyx::Window::GetHandle();
        HWND edit = frame->GetStripControl(ImageFrame::EditPane)->tyx::Window::GetHandle();
        HWND box = frame->GetStripControl(ImageFrame::AutoPane)->tyx::Window::GetHandle();
        // The edit holds the widest exposure text whole, in its own font,
        // and lies whole on the strip.
        onFrame(window, [&](AppFrame&) {
            RECT format{}, shown{}, bar{};
            SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
            HDC dc = GetDC(edit);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0)));
            SIZE text{};
            GetTextExtentPoint32W(dc, L"-16.00", 6, &text);
            SelectObject(dc, old);
            ReleaseDC(edit, dc);
            GetWindowRect(edit, &shown);
            GetWindowRect(strip, &bar);
            editRoom = int(format.right - format.left) - int(text.cx);
            editOnStrip = shown.left >= bar.left && shown.right <= bar.right;
        });
        // Posted messages come after the sent probes: a step is over when
        // its result shows, the pipeline rests and what its end brought
        // (the slider and the edit showing an automatic exposure, what that
        // posted) has been handled. What the test reads after a step that
        // never got there would prove nothing: each wait must come through.
        const auto settled = [&](const std::function<bool()>& done) {
            EXPECT_TRUE(waitOnFrame(
                window, [&](AppFrame&) { return done() && programdriver::pipelineRests(*frame); },
                programdriver::patience, 20))
                << "the step's result did not show with the pipeline at rest within a minute";
            EXPECT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
        };
        // What was posted handled (and what that posted), then the pipeline
        // at rest.
        const auto idle = [&] {
            EXPECT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
            settled([] { return true; });
        };

        // A drag: three positions, then the track end.
        for (int position : {170, 180, 190}) {
            PostMessageW(sliderWindow, TBM_SETPOS, TRUE, position);
            PostMessageW(strip, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(sliderWindow));
            Sleep(30);
        }
        PostMessageW(strip, WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(sliderWindow));
        settled([&] { return document->GetExposure() == -16.0 + 32.0 * 190 / 300; });
        onFrame(window, [&](AppFrame&) { dragged = document->GetExposure(); });

        // "-2" typed into the edit.
        SetWindowTextW(edit, L"");
        for (wchar_t c : std::wstring(L"-2")) PostMessageW(edit, WM_CHAR, c, 0);
        settled([&] { return document->GetExposure() == -2.0; });
        onFrame(window, [&](AppFrame&) { typed = document->GetExposure(); });
        picture(frameWindow, "image_frame_manual.bmp");
        // Closer in, so that the view can scroll.
        onFrame(window, [&](AppFrame&) { tyx::DispatchCast::To<ImageView>(frame->GetClient())->SetZoom(2.0, true); });

        // "Auto", then the bright sky at the top of the picture. Auto
        // measures the area in view again after every scroll: the last
        // measure is over when the exposure is that of the area now in
        // view and the pipeline rests.
        PostMessageW(box, BM_CLICK, 0, 0);
        idle();
        HWND view = frame->GetClient()->tyx::Window::GetHandle();
        for (int i = 0; i < 6; ++i) {
            PostMessageW(view, WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), 0);
            Sleep(50);
        }
        const auto inView = [&] {
            const RECT visible = document->GetVisibleRect();
            const RECT area = ImageFrame::MeasuringArea(visible.left, visible.top, visible.right - visible.left,
                                                        visible.bottom - visible.top);
            return std::log2(0.35 / referenceMean(*document, area));
        };
        EXPECT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
        settled([&] { return std::abs(document->GetExposure() - inView()) < 0.01; });
        onFrame(window, [&](AppFrame&) {
            const RECT visible = document->GetVisibleRect();
            expected = inView();
            exposure = document->GetExposure();
            slider = tyx::DispatchCast::To<tyx::Slider>(frame->GetStripControl(ImageFrame::SliderPane))->GetValue();
            buffers = int(tyx::DispatchCast::To<ImageView>(frame->GetClient())->GetDisplayBufferCount());
            char line[200];
            std::snprintf(line, sizeof line, "visible %ld %ld %ld %ld", visible.left, visible.top, visible.right,
                          visible.bottom);
            seen.push_back(line);
        });
        picture(frameWindow, "image_frame_auto.bmp");

        // The frame made narrower and narrower, then as wide again: the
        // strip fits its panes to it, each whole with its text, or gone.
        RECT wide{};
        GetWindowRect(frameWindow, &wide);
        std::vector<int> widths;
        for (int width = 600; width >= 120; width -= 16) widths.push_back(width);
        widths.push_back(int(wide.right - wide.left));
        for (const int width : widths) {
            onFrame(window, [&](AppFrame&) {
                SetWindowPos(frameWindow, nullptr, 0, 0, width, wide.bottom - wide.top,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            });
            idle();
            onFrame(window, [&](AppFrame&) {
                int panes = 0;
                narrowStrips.push_back(std::to_string(width) + ": " + stripFaults(*frame, panes));
                narrowPanes.push_back(panes);
            });
            if (width == 296) picture(frameWindow, "image_frame_narrow.bmp");
        }

        // The HDR display options as the View menu opens them, ended with
        // OK, then with Cancel.
        mainBefore = looksOf(window);
        for (const int button : {IDOK, IDCANCEL}) {
            HWND options = openDisplayOptions(window);
            if (!options) {
                seen.push_back("no display options window");
                break;
            }
            optionsCaption = captionOf(options);
            // Just shown, it may still be on its way up the z-order on a
            // loaded machine; one left behind the main window never gets there.
            optionsInFront.push_back(
                programdriver::waitFor([&] { return programdriver::inFrontOf(options, window); }, 10000));
            mainWhileOpen.push_back(looksOf(window));
            if (button == IDOK) {
                Sleep(300);
                RECT area{}, shown{};
                GetWindowRect(window, &area);
                GetWindowRect(options, &shown);
                UnionRect(&area, &area, &shown);
                area.left = std::max<LONG>(area.left, 0);
                area.top = std::max<LONG>(area.top, 0);
                tyx::testing::ScreenShot(area).Save(executableDirectory() + "\\display_options_editor.bmp");
            }
            HWND form = GetWindow(options, GW_CHILD);
            PostMessageW(form, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(form, button)));
            programdriver::waitFor([&] { return !IsWindow(options); });
            idle();
            mainAfter.push_back(looksOf(window));
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    std::thread watchdog([&] {
        for (int waited = 0; !done && waited < 180000; waited += 100) Sleep(100);
        if (!done) helioscribe::testing::endStuckRun("the run outlived its limit");
    });

    const int exitCode = helioscribeWinMain(GetModuleHandleW(nullptr), L"helioscribe", SW_SHOWNORMAL);
    driver.join();
    done = true;
    watchdog.join();
    tyx::setMessageBoxFunction(previousBox);

    std::string all;
    for (const std::string& line : seen) all += line + "\n";
    for (const std::string& box : boxes) all += "box " + box + "\n";
    SCOPED_TRACE(all);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NEAR(dragged, -16.0 + 32.0 * 190 / 300, 1e-9);
    EXPECT_EQ(typed, -2.0);
    EXPECT_NEAR(exposure, expected, 0.01);
    EXPECT_EQ(slider, exposure);
    EXPECT_EQ(buffers, 2);
    EXPECT_TRUE(boxes.empty());
    EXPECT_GE(editRoom, 0) << "pixels to spare for \"-16.00\" in the exposure edit";
    EXPECT_TRUE(editOnStrip);
    // Each width with no fault after it.
    std::vector<std::string> whole;
    for (const std::string& strip : narrowStrips) whole.push_back(strip.substr(0, strip.find(':') + 2));
    EXPECT_EQ(narrowStrips, whole);
    ASSERT_EQ(narrowPanes.size(), 32u);
    for (size_t i = 1; i < 31; ++i) EXPECT_LE(narrowPanes[i], narrowPanes[i - 1]) << "narrower, no more panes";
    EXPECT_LT(narrowPanes[30], narrowPanes[31]) << "the narrowest strip leaves panes out";
    EXPECT_EQ(narrowPanes[31], narrowPanes[0]) << "as wide again, the panes of the wide strip";
    // The options window has its own caption; the main window's caption
    // and styles stay as they were while it is open and after OK or Cancel.
    EXPECT_EQ(optionsCaption, "HDR Display - Options (courtyard.pfm)");
    EXPECT_EQ(optionsInFront, std::vector<bool>(2, true)) << "the options over the main window";
    EXPECT_NE(mainBefore.find(" | style "), std::string::npos);
    EXPECT_EQ(mainWhileOpen, std::vector<std::string>(2, mainBefore));
    EXPECT_EQ(mainAfter, std::vector<std::string>(2, mainBefore));
}


// The control id of the focus inside the form; -1 for a focus elsewhere, 0
// for none.
int focusIn(HWND window, HWND form) {
    HWND focus = nullptr;
    onFrame(window, [&](AppFrame&) { focus = GetFocus(); });
    if (!focus) return 0;
    return IsChild(form, focus) ? GetDlgCtrlID(focus) : -1;
}

// The HDR display options from the keyboard: they open in front with the
// keys left in the image view, where Tab takes them into the options'
// first field with its value selected, so a number typed replaces it and
// the document takes it; Tab goes round every control of the form; Esc
// cancels them and puts the exposure back.
TEST(ImageFrameProgram, TabTakesTheKeysIntoTheDisplayOptionsFirstField) {
    if (editorRan) GTEST_SKIP() << "the editor ran in this process already; this case has a ctest entry of its own";
    editorRan = true;
    helioscribe::testing::TempFolder folder;
    const helioscribe::testing::ProgramFolders folders(folder);
    const std::string ramp = folder.file("ramp.pfm");
    // Brighter to the right.
    programdriver::writeFloatMap(ramp, 96, 64, [](int x, int, int channel) {
        return 0.02f * float(1 + x) * float(1 + channel);
    });
    const tyx::MessageBoxFunction previousBox = tyx::setMessageBoxFunction(&recordBox);

    std::string failure;
    int focusAtOpening = 0;
    bool viewKeptKeys = false;
    bool wholeSelected = false, inFront = false, closedByEscape = false;
    double initial = 1.0, typed = 0.0, afterEscape = 0.0;
    std::vector<int> tabs;
    const int exitCode = programdriver::runEditor([&](HWND window) {
        auto fail = [&](const std::string& why) {
            failure = why;
            PostMessageW(window, WM_CLOSE, 0, 0);
        };
        ImageDoc* document = nullptr;
        onFrame(window, [&](AppFrame& main) { main.OpenImage(ramp.c_str(), 0, nullptr, nullptr); });
        if (!waitOnFrame(window, [&](AppFrame&) {
                const std::vector<ImageDoc*> open = programdriver::imageDocuments();
                document = open.empty() ? nullptr : open[0];
                return document && !document->IsBusy() && AppFrame::PendingFileActions() == 0;
            }))
            return fail("the picture did not open");
        onFrame(window, [&](AppFrame&) { initial = document->GetExposure(); });

        HWND options = openDisplayOptions(window);
        if (!options) return fail("no display options window");
        HWND form = GetWindow(options, GW_CHILD);
        if (!programdriver::afterPosted(window)) {
            PostMessageW(form, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(form, IDCANCEL)));
            return fail(programdriver::postedNotHandled(window) + " (the options' opening)");
        }
        onFrame(window, [&](AppFrame&) {
            const ImageView* view = dynamic_cast<ImageView*>(document->GetImageView());
            viewKeptKeys = view && GetFocus() == view->GetHandle();
        });
        // Tab in the image view: into the options.
        programdriver::pressKey(VK_TAB);
        programdriver::waitFor([&] { return focusIn(window, form) == DisplayOptionsDlg::ExposureEdit; }, 20000);
        focusAtOpening = focusIn(window, form);
        inFront = programdriver::waitFor([&] { return GetForegroundWindow() == options; }, 20000);
        onFrame(window, [&](AppFrame&) {
            HWND edit = GetDlgItem(form, DisplayOptionsDlg::ExposureEdit);
            DWORD start = 0, end = 0;
            SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            wholeSelected = start == 0 && end > 0 && int(end) == GetWindowTextLengthW(edit);
        });

        // Keys pressed elsewhere would go nowhere that counts.
        if (focusAtOpening <= 0) {
            PostMessageW(form, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(form, IDCANCEL)));
            return fail("the keyboard focus is not in the options");
        }

        // A digit replaces the selected value.
        programdriver::pressKey('3');
        waitOnFrame(window, [&](AppFrame&) { return document->GetExposure() == 3.0; });
        onFrame(window, [&](AppFrame&) { typed = document->GetExposure(); });

        // Tab once round, each press waited for.
        for (int press = 0; press < 9; ++press) {
            const int before = focusIn(window, form);
            programdriver::pressKey(VK_TAB);
            int now = before;
            programdriver::waitFor([&] { return (now = focusIn(window, form)) != before; }, 20000);
            tabs.push_back(now);
            if (now == before) break;
            if (press == 0) picture(options, "display_options_keys.bmp");
        }

        programdriver::pressKey(VK_ESCAPE);
        closedByEscape = programdriver::waitFor([&] { return !IsWindow(options); });
        if (!closedByEscape)
            PostMessageW(form, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(form, IDCANCEL)));
        programdriver::waitFor([&] { return !IsWindow(options); });
        EXPECT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
        onFrame(window, [&](AppFrame&) { afterEscape = document->GetExposure(); });
        PostMessageW(window, WM_CLOSE, 0, 0);
    }, 180000);
    tyx::setMessageBoxFunction(previousBox);

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(inFront);
    EXPECT_TRUE(viewKeptKeys) << "the options opened with the keys elsewhere than the image view";
    EXPECT_EQ(focusAtOpening, DisplayOptionsDlg::ExposureEdit);
    ASSERT_EQ(failure, "");
    EXPECT_TRUE(wholeSelected) << "the exposure shown, all selected";
    EXPECT_EQ(typed, 3.0);
    EXPECT_EQ(tabs, (std::vector<int>{DisplayOptionsDlg::GammaSlider, DisplayOptionsDlg::GammaEdit,
                                      DisplayOptionsDlg::OffsetSlider, DisplayOptionsDlg::OffsetEdit,
                                      DisplayOptionsDlg::DefaultButton, IDOK, IDCANCEL,
                                      DisplayOptionsDlg::ExposureSlider, DisplayOptionsDlg::ExposureEdit}));
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(afterEscape, initial);
    std::lock_guard<std::mutex> guard(boxLock);
    for (const std::string& box : boxes) ADD_FAILURE() << "box: " << box;
    boxes.clear();
}

} // namespace
