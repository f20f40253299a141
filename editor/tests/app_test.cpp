// The application's window-free parts: placing the main window from the
// saved texts and the texts it is saved in, the Save As file names, and the
// numbering of untitled documents.

#include "app/AppFrame.h"
#include "app/HelioscribeApp.h"
#include "document/ImageDoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <string>

namespace {

using Placement = HelioscribeApp::MainWindowPlacement;
using Move = HelioscribeApp::WindowMove;

// The edges make it 400 x 300. A saved field that fails to parse keeps its value from here, so
// "left, top" yields Move{100, 100, 400, 300}.
constexpr RECT current{100, 100, 500, 400};  // where the framework made the window
constexpr SIZE screen{1920, 1080};
// 30 lower than screen. Maximized rows move to this size, while their restore rectangle is kept
// within the 1080 rows of screen.
constexpr SIZE fullScreen{1920, 1050};

// RECT has no operator== and gtest would print it as raw bytes, so the two text overloads compare
// and report values as strings. An empty optional gets words of its own, which no set of numbers
// can equal.
std::string text(const std::optional<Move>& m) {
    if (!m) return "no move";
    return std::to_string(m->x) + ", " + std::to_string(m->y) + ", " + std::to_string(m->width) + " x " +
           std::to_string(m->height);
}

// Writes edges, not a size: a restore rectangle reads left, top, right, bottom, while a move reads
// x, y, width x height.
std::string text(const std::optional<RECT>& r) {
    if (!r) return "no placement";
    return std::to_string(r->left) + ", " + std::to_string(r->top) + ", " + std::to_string(r->right) + ", " +
           std::to_string(r->bottom);
}

// A rectangle that fits the screen is shifted and keeps its size: 1500, 900, 2000, 1300 is 500 x
// 400, so it must end at 1920, 1080 and starts at 1420, 680. One that is too wide or too high is
// cut instead: 100 to 5000 is 4900 wide, so left stays 100 and the width becomes 1920 - 100 =
// 1820.
TEST(MainWindowPlacementTest, FromTheSavedTexts) {
    const struct {
        const char* what;
        // The position is read up to the first bad field, and later fields are ignored even if
        // they are good: "10, 20, x, 5" gives 10, 20, 500, 400, hence 490 x 380. Four times -1
        // counts as no saved position, as null does. The state is matched with its case, so
        // "Normal" is an unknown state.
        const char *state, *position;
        // 0 leaves the choice to the saved state. The two rows with another command, one normal
        // and one of unknown state, expect that command back unchanged.
        int command;
        // Empty means the window stays where it is: in the normal state without a saved position,
        // when minimized, and for an unknown state.
        std::optional<Move> move;
        int shown;
        // Set in the maximized and minimized rows only. There the saved position is not where the
        // window goes now but where it returns to later.
        std::optional<RECT> restore;
    } cases[] = {
        {"first run: where the framework made it", nullptr, nullptr, 0, std::nullopt, SW_SHOWNORMAL, std::nullopt},
        {"first run, saved defaults", "normal", "-1, -1, -1, -1", 0, std::nullopt, SW_SHOWNORMAL, std::nullopt},
        {"partly off screen: moved onto it", "normal", "-50, -20, 400, 300", 0, Move{0, 0, 450, 320}, SW_SHOWNORMAL,
         std::nullopt},
        {"wider than the screen: ends at its width", "normal", "100, 100, 5000, 700", 0, Move{100, 100, 1820, 600},
         SW_SHOWNORMAL, std::nullopt},
        {"taller than the screen", "normal", "10, 10, 800, 3000", 0, Move{10, 10, 790, 1070}, SW_SHOWNORMAL,
         std::nullopt},
        {"past the right and bottom edges: moved back onto the screen", "normal", "1500, 900, 2000, 1300", 0,
         Move{1420, 680, 500, 400}, SW_SHOWNORMAL, std::nullopt},
        {"maximized, restored over the edges: moved back", "maximized", "8, 8, 1928, 1088", 0,
         Move{0, 0, 1920, 1050}, SW_SHOWMAXIMIZED, RECT{0, 0, 1920, 1080}},
        {"the caller's show command", "normal", "10, 20, 800, 600", SW_SHOWNOACTIVATE, Move{10, 20, 790, 580},
         SW_SHOWNOACTIVATE, std::nullopt},
        {"without blanks", "normal", "10,20,800,600", 0, Move{10, 20, 790, 580}, SW_SHOWNORMAL, std::nullopt},
        {"maximized with a position: restores to it", "maximized", "10, 20, 800, 600", 0, Move{0, 0, 1920, 1050},
         SW_SHOWMAXIMIZED, RECT{10, 20, 800, 600}},
        {"maximized without: restores to where the framework made it", "maximized", "-1, -1, -1, -1", 0,
         Move{0, 0, 1920, 1050}, SW_SHOWMAXIMIZED, current},
        {"maximized, clamped", "maximized", "-50, -20, 400, 300", 0, Move{0, 0, 1920, 1050}, SW_SHOWMAXIMIZED,
         RECT{0, 0, 450, 320}},
        {"minimized", "minimized", "10, 20, 800, 600", 0, std::nullopt, SW_SHOWMINIMIZED, RECT{10, 20, 800, 600}},
        {"unparsable: every field kept", "normal", "left, top", 0, Move{100, 100, 400, 300}, SW_SHOWNORMAL,
         std::nullopt},
        {"parsed fields replace, the rest stay", "normal", "10, 20, x, 5", 0, Move{10, 20, 490, 380}, SW_SHOWNORMAL,
         std::nullopt},
        {"a blank before a comma ends the parse", "normal", "10 , 20, 30, 40", 0, Move{10, 100, 490, 300},
         SW_SHOWNORMAL, std::nullopt},
        {"unknown state: unmoved", "sideways", "10, 20, 800, 600", 0, std::nullopt, SW_SHOWNORMAL, std::nullopt},
        {"unknown state, caller's command", "Normal", "10, 20, 800, 600", SW_SHOWNA, std::nullopt, SW_SHOWNA,
         std::nullopt},
        {"numbers beyond int saturate", "normal", "99999999999, 0, 5, 5", 0, Move{INT_MAX, 0, 5 - INT_MAX, 5},
         SW_SHOWNORMAL, std::nullopt},
    };
    for (const auto& c : cases) {
        const Placement p =
            HelioscribeApp::PlanMainWindowPlacement(current, c.state, c.position, c.command, screen, fullScreen);
        // Both optionals are compared as text, so a move that is missing on one side shows up as
        // "no move" in the message, next to the row's name.
        EXPECT_EQ(text(p.move), text(c.move)) << c.what;
        EXPECT_EQ(p.showCommand, c.shown) << c.what;
        EXPECT_EQ(text(p.restore), text(c.restore)) << c.what;
    }
}

// A work area that does not start at the screen's corner (a bar along the
// top or the left edge, a second monitor): the rectangle is kept on it.
TEST(MainWindowPlacementTest, OnAWorkAreaAwayFromTheCorner) {
    // The area is 1280 wide and 984 high. For -500, 900, 100, 1300 the size 600 x 400 fits, so
    // right goes back to 0 and bottom to 1024, which puts the corner at -600, 624. The third row
    // is larger than the area both ways and takes all of it.
    const RECT area{-1280, 40, 0, 1024};
    const struct {
        const char* state;
        const char* position;
        std::optional<Move> move;
        std::optional<RECT> restore;
    } cases[] = {
        {"normal", "-1300, 0, -700, 400", Move{-1280, 40, 600, 400}, std::nullopt},
        {"normal", "-500, 900, 100, 1300", Move{-600, 624, 600, 400}, std::nullopt},
        {"normal", "-1280, 0, 500, 2000", Move{-1280, 40, 1280, 984}, std::nullopt},
        {"maximized", "-1290, 30, -290, 830", Move{0, 0, 1920, 1050}, RECT{-1280, 40, -280, 840}},
    };
    for (const auto& c : cases) {
        // The area is passed as a RECT here and as a SIZE in the other tests, so both forms of the
        // call have to keep compiling. The maximized move still comes from fullScreen and ignores
        // the area.
        const Placement p = HelioscribeApp::PlanMainWindowPlacement(current, c.state, c.position, 0, area, fullScreen);
        EXPECT_EQ(text(p.move), text(c.move)) << c.position;
        EXPECT_EQ(text(p.restore), text(c.restore)) << c.position;
    }
}

TEST(MainWindowPlacementTest, SavedTextsReadBack) {
    const struct {
        RECT normal;
        // Both flags can be set at once; zoomed then wins, and the text is "maximized".
        bool zoomed, iconic;
        const char* position;
        const char* state;
    } cases[] = {
        {{10, 20, 800, 600}, false, false, "10, 20, 800, 600", "normal"},
        {{-8, -8, 1928, 1058}, true, false, "-8, -8, 1928, 1058", "maximized"},
        {{10, 20, 800, 600}, false, true, "10, 20, 800, 600", "minimized"},
        {{10, 20, 800, 600}, true, true, "10, 20, 800, 600", "maximized"},
    };
    for (const auto& c : cases) {
        const std::string position = AppFrame::PositionText(c.normal);
        EXPECT_EQ(position, c.position);
        EXPECT_STREQ(AppFrame::ShowStateText(c.zoomed, c.iconic), c.state);
        // What the frame saves, the application reads back.
        const Placement p = HelioscribeApp::PlanMainWindowPlacement(current, AppFrame::ShowStateText(c.zoomed, c.iconic),
                                                                    position.c_str(), 0, screen, fullScreen);
        // A plain window reads back as a move: 800 - 10 = 790 wide and 600 - 20 = 580 high.
        if (!c.zoomed && !c.iconic) {
            EXPECT_EQ(text(p.move), text(Move{10, 20, 790, 580}));
        }
        // The row with left -8 is left out because it does not come back unchanged: it is 1936
        // wide, more than the screen, and is clamped when read.
        if (c.zoomed && c.normal.left >= 0) {
            EXPECT_EQ(text(p.restore), text(std::optional<RECT>(c.normal)));
        }
    }
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char beyond ASCII can have. The text is passed by value, so the caller's string keeps its
// case.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The save filter of the image: TIFF and PFM can hold it.
bool listsTif(const std::string& extension) {
    const std::string lower = lowered(extension);
    return lower == "tif" || lower == "tiff" || lower == "pfm";
}

// The formats known, among them JPEG and PNG, which cannot hold it.
bool knownFormat(const std::string& extension) {
    // This must accept all that listsTif accepts. An extension that is known but not listed is
    // refused, while an unknown one counts as part of the name.
    const std::string lower = lowered(extension);
    return listsTif(lower) || lower == "jpg" || lower == "jpeg" || lower == "png";
}

// The extension is what follows the last point after the last slash or backslash. For "Mr. Smith
// at 2.5" that is "5", which no format knows, so ".tif" is appended. "photo.jpg" is known but not
// listed and yields no name at all, even though "tif" was chosen.
TEST(SaveAsNamesTest, TheTypedExtensionDecidesTheFormat) {
    const struct {
        const char* what;
        const char* typed;
        // Empty when no extension is chosen. An unknown extension is then left as typed, but a
        // known format that cannot hold the image is still refused.
        const char* chosen;
        const char* written;  // null: refused, nothing written
    } cases[] = {
        {"listed extension: kept whole", "shot.final.tif", "tif", "shot.final.tif"},
        {"listed in another line: that format", "shot.final.pfm", "tif", "shot.final.pfm"},
        {"listed, other case", "SHOT.TIFF", "tif", "SHOT.TIFF"},
        {"a format that cannot hold the image", "photo.jpg", "tif", nullptr},
        {"the same in capitals", "PHOTO.JPEG", "tif", nullptr},
        {"the same after several points", "shot.final.png", "tif", nullptr},
        {"the same with no chosen extension", "shot.png", "", nullptr},
        {"no extension: appended", "shot", "tif", "shot.tif"},
        {"a trailing point", "shot.", "tif", "shot.tif"},
        {"an extension no format knows is part of the name", "photo.v2", "tif", "photo.v2.tif"},
        {"a point inside the name", "Mr. Smith at 2.5", "tif", "Mr. Smith at 2.5.tif"},
        {"a point in a folder name", "C:\\my.photos\\shot", "tif", "C:\\my.photos\\shot.tif"},
        {"a point in a folder, forward slash", "C:/my.photos/shot", "tif", "C:/my.photos/shot.tif"},
        {"no chosen extension: as typed", "shot.v2", "", "shot.v2"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> written = AppFrame::SaveAsFileName(c.typed, listsTif, knownFormat, c.chosen);
        EXPECT_EQ(written.has_value(), c.written != nullptr) << c.what;
        // EXPECT_EQ above does not end the test, so both sides are checked before the optional and
        // the pointer are used.
        if (written && c.written) {
            EXPECT_EQ(*written, c.written) << c.what;
        }
    }
}

TEST(SaveAsNamesTest, TypeChangeDefaultNameAndCurveFile) {
    // Unlike SaveAsFileName, this asks no format: the last extension goes, whatever it is. An
    // empty new extension takes the point away too.
    EXPECT_EQ(AppFrame::TypeChangeFileName("shot.final.tif", "pfm"), "shot.final.pfm");
    EXPECT_EQ(AppFrame::TypeChangeFileName("shot", "pfm"), "shot.pfm");
    EXPECT_EQ(AppFrame::TypeChangeFileName("shot.tif", ""), "shot");
    EXPECT_EQ(AppFrame::TypeChangeFileName("C:\\a.b\\shot", "tif"), "C:\\a.b\\shot.tif");

    EXPECT_EQ(AppFrame::DefaultSaveName("Unnamed-1", "tif"), "Unnamed-1.tif");
    // The folder is dropped as well as the old extension, so the result is a bare file name.
    EXPECT_EQ(AppFrame::DefaultSaveName("C:\\photos\\shot.final.hdr", "tif"), "shot.final.tif");

    // The curve side file the overwrite question names is the one the save
    // writes: the image path with its last extension replaced.
    EXPECT_EQ(AppFrame::CurveFileName("C:\\x\\shot.final.tif"), "C:\\x\\shot.final.crv");
    // The point in the folder "x.y" is no extension, so ".crv" is appended rather than replacing
    // "y\shot".
    EXPECT_EQ(AppFrame::CurveFileName("C:\\x.y\\shot"), "C:\\x.y\\shot.crv");
    EXPECT_EQ(AppFrame::CurveFileName("shot.tif"), "shot.crv");
}

TEST(ImageDocTest, UntitledNumbersAreNeverReused) {
    // The numbers run on for the whole process. Expecting 1 here requires that nothing else in the
    // same run has taken a number before this test.
    const int first = ImageDoc::NextUntitledNumber();
    const int second = ImageDoc::NextUntitledNumber();
    EXPECT_EQ(first, 1) << "the run's first untitled document";
    EXPECT_EQ(second, 2);
    EXPECT_EQ(ImageDoc::UntitledTitle(first), "Unnamed-1");
    EXPECT_EQ(ImageDoc::UntitledTitle(second), "Unnamed-2");
    // The second argument replaces the default pattern, and its %d receives the number.
    EXPECT_EQ(ImageDoc::UntitledTitle(7, "Neu-%d"), "Neu-7");
}

} // namespace
