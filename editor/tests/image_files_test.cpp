// The main frame's file side without its window: load error texts, the save
// options of a document, and the Save As dialog's hook with its questions
// before a file or its curve file is replaced and its refusal of a name in a
// format that cannot hold the image.

#include "ProgramPlugIns.h"

#include "app/AppFrame.h"
#include "app/FileFilters.h"
#include "document/ImageDoc.h"

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"
#include "hssdk/CurveClients.h"
#include "hssdk/FileDialog.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/ImageSaveOptions.h"

#include "tyx/Window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using helioscribe::system::wideToUtf8;
using helioscribe::testing::TempFolder;

namespace {

TEST(LoadErrorText, EachCodeHasItsText) {
    const std::string message = "C:\\x\\y.tif";
    const struct {
        int64_t code;
        std::string text;
    } cases[] = {
        {0, ""},
        {1, message},
        {2, "Unsupported image format!\n\n" + message},
        {3, "Unsupported image format!"},
        {4, "error : corrupt image file : '" + message + "'"},
        {5, "Not enough memory to open image '" + message + "'!"},
        {6, "Insufficient view memory"},
        {7, "Not enough memory to open image '" + message + "'!"},
        {8, ""},
    };
    // The codes as a load gives them through the table.
    for (const auto& c : cases) EXPECT_EQ(AppFrame::LoadErrorText(hssdk::LoadError(c.code), message), c.text) << c.code;
    // A long path is given whole, not cut at a buffer's end.
    const std::string longPath = "C:\\" + std::string(1500, 'd') + "\\z.tif";
    EXPECT_EQ(AppFrame::LoadErrorText(hssdk::LoadError::noMemory, longPath), "Not enough memory to open image '" + longPath + "'!");
}

// An open that failed names its file, once; a folder is said to be one.
TEST(OpenErrorText, NamesTheFileOnce) {
    TempFolder folder;
    CreateDirectoryW(helioscribe::system::utf8ToWide(folder.file("shots.tif")).c_str(), nullptr);
    const std::string file = folder.file("night.exr");
    const std::string named = "The file '" + file + "' could not be opened.";
    const struct {
        std::string path;
        int64_t code;
        std::string message, text;
    } cases[] = {
        {file, 1, "exr : not an OpenEXR file", named + "\n\nexr : not an OpenEXR file"},
        {file, 3, "", named + "\n\nUnsupported image format!"},
        {file, 0, "", named},
        // The format's text names the file already.
        {file, 1, "exr : can't open '" + file + "': File not found.", "exr : can't open '" + file + "': File not found."},
        {"", 1, "broken", "broken"},
        {folder.file("shots.tif"), 1, "tif : Access denied.",
         "'" + folder.file("shots.tif") + "' is a folder. Only image files can be opened."},
        // A picture too large for its buffers: the loader says why.
        {file, 6, "'" + file + "': 32768 x 32768 pixels: the display buffer (4096 MiB) could not be made",
         named + "\n\nInsufficient view memory\n\n32768 x 32768 pixels: the display buffer (4096 MiB) could not be "
                 "made"},
        {file, 7, "'" + file + "': 40000 x 40000 pixels: the buffer of 3 x 32-bit samples (18311 MiB) could not be made",
         "Not enough memory to open image '" + file + "'!\n\n40000 x 40000 pixels: the buffer of 3 x 32-bit samples "
         "(18311 MiB) could not be made"},
        {file, 7, file, "Not enough memory to open image '" + file + "'!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppFrame::OpenErrorText(c.path, hssdk::LoadError(c.code), c.message), c.text) << c.message;
}

// A save that failed and kept its target says that the picture was not
// saved, then why; one whose new file could not replace its target says
// that a target marked read-only is so, any other held by another program.
TEST(SaveErrorText, ATargetThatCannotBeReplacedIsReadOnlyOrLocked) {
    TempFolder folder;
    const std::string readOnly = folder.file("kept.tif"), held = folder.file("held.tif");
    folder.write("kept.tif", "II*");
    folder.write("held.tif", "II*");
    const std::wstring readOnlyWide = helioscribe::system::utf8ToWide(readOnly);
    ASSERT_TRUE(SetFileAttributesW(readOnlyWide.c_str(), FILE_ATTRIBUTE_READONLY));
    const struct {
        std::string target;
        hssdk::SaveError code;
        std::string message, text;
    } cases[] = {
        {readOnly, hssdk::SaveError::refused, readOnly,
         "The picture was not saved to '" + readOnly + "'.\n\nThe file '" + readOnly +
             "' is read-only: it cannot be replaced.\nSave it under another name, or clear its read-only attribute "
             "first."},
        {held, hssdk::SaveError::refused, held,
         "The picture was not saved to '" + held + "'.\n\nThe file '" + held + "' is locked by another program!"},
        {readOnly, hssdk::SaveError::failed, "tif : can't open '" + readOnly + "'",
         "The picture was not saved to '" + readOnly + "'.\n\ntif : can't open '" + readOnly + "'"},
        {folder.file("shut\\copy.tif"), hssdk::SaveError::failed,
         "can't create temp file in '" + folder.file("shut") + "': Access denied.",
         "The picture was not saved to '" + folder.file("shut\\copy.tif") + "'.\n\ncan't create temp file in '" +
             folder.file("shut") + "': Access denied."},
    };
    for (const auto& c : cases) EXPECT_EQ(AppFrame::SaveErrorText(c.target, c.code, c.message), c.text) << c.message;
    SetFileAttributesW(readOnlyWide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// What of the command line is not offered to the loads: a folder, and a
// name whose extension the open filter does not list (said missing when
// it is); an image name goes on, there or not.
TEST(CommandLineFileProblem, FoldersAndNamesNoFormatTakes) {
    TempFolder folder;
    CreateDirectoryW(helioscribe::system::utf8ToWide(folder.file("shots.tif")).c_str(), nullptr);
    for (const char* name : {"a.EXR", "notes", "notes.txt"}) folder.write(name, "x");
    const std::string filter = "All_formats *.exr;*.tif\nOpenEXR (*.EXR) *.exr";
    const std::string notImage = "' could not be opened: its name does not end in the extension of an image format "
                                 "the editor reads.";
    const struct {
        std::string name, text;
    } cases[] = {
        {"a.EXR", ""},
        {"gone.tif", ""},
        {"shots.tif", "'" + folder.file("shots.tif") + "' is a folder. Only image files can be opened."},
        {"notes", "The file '" + folder.file("notes") + notImage},
        {"notes.txt", "The file '" + folder.file("notes.txt") + notImage},
        {"gone.txt", "The file '" + folder.file("gone.txt") + "' does not exist."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppFrame::CommandLineFileProblem(folder.file(c.name), filter), c.text) << c.name;
}

// A document whose curves are still to be written beside it.
struct CurvedDoc : ImageDoc {
    void SetCurves() {
        for (int c = 0; c < 3; ++c) curves_[c] = hssdk::PolynomialCurve({0.0, 1.0 + c});
        curvesToSave_ = 1;
    }
};

class ImageFilesTest : public helioscribe::testing::ProgramPlugIns {
protected:
    void SetUp() override {
        ProgramPlugIns::SetUp();
        formats.scan();
    }
    // The hook's event over a text buffer of 41600 bytes.
    intptr_t Hook(int64_t code, const std::string& text, uint64_t index, ImageDoc* document,
                  const std::string& filter) {
        buffer.assign(41600, '\0');
        std::memcpy(buffer.data(), text.c_str(), text.size());
        AppFrame::SaveDialogData data{document, filter, &formats};
        hssdk::FileDialogEvent event{index, 41600, buffer.data(), &data};
        return AppFrame::SaveDialogHook(&dialog, code, &event);
    }
    std::vector<char> buffer;
    tyx::Window dialog;
    TempFolder folder;
    hssdk::ImageFormatRegistry formats;
};

const char* const filter = "TIFF_(*.TIF;*.TIFF) *.TIF;*.TIFF\nPNG_(*.PNG) *.PNG";

TEST_F(ImageFilesTest, TheSaveHookRenamesOnATypeChangeAndAsksBeforeReplacing) {
    EXPECT_EQ(Hook(hssdk::fileDialogTypeChanged, "D:\\a.b\\shot.final.tif", 1, nullptr, filter), 0);
    EXPECT_EQ(std::string(buffer.data()), "D:\\a.b\\shot.final.png");

    // The name the question names is the name Save As writes: the chosen
    // type's extension after an extension no format knows.
    const std::string taken = folder.file("shot.final.png");
    std::ofstream(taken) << "x";
    std::ofstream(folder.file("shot.png")) << "x";
    for (int answer : {IDCANCEL, IDOK}) {
        helioscribe::testing::TyxMessageBoxRecorder boxes(answer);
        const intptr_t result = Hook(hssdk::fileDialogConfirmed, folder.file("shot.final"), 1, nullptr, filter);
        EXPECT_EQ(result, answer == IDCANCEL ? hssdk::fileDialogRefuse : 0);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(wideToUtf8(boxes.Boxes()[0].text), "The file '" + taken + "' already exists. Replace existing file?");
        EXPECT_EQ(wideToUtf8(boxes.Boxes()[0].caption), "Save as");
        EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
    }
    {
        // A free name is not asked about.
        helioscribe::testing::TyxMessageBoxRecorder boxes(IDCANCEL);
        EXPECT_EQ(Hook(hssdk::fileDialogConfirmed, folder.file("new.tif"), 0, nullptr, filter), 0);
        EXPECT_TRUE(boxes.Boxes().empty());
    }

    // The curve side file of a document with curves to write.
    CurvedDoc document;
    document.SetCurves();
    std::ofstream(folder.file("curved.crv")) << "x";
    helioscribe::testing::TyxMessageBoxRecorder boxes(IDCANCEL);
    EXPECT_EQ(Hook(hssdk::fileDialogConfirmed, folder.file("curved.tif"), 0, &document, filter),
              hssdk::fileDialogRefuse);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(wideToUtf8(boxes.Boxes()[0].text), "With the picture '" + folder.file("curved.tif") +
                                                     "', connected curve file '" + folder.file("curved.crv") +
                                                     "', already exists. Replace existing file?");
}

TEST_F(ImageFilesTest, TheSaveHookRefusesANameWhoseFormatCannotHoldTheImage) {
    // A 32-bit float RGB image: its save filter lists OpenEXR, TIFF and the
    // other float formats, not JPEG or PNG.
    ImageDoc document;
    hssdk::ImageDirectory& own = document.GetDirectory();
    own.addEntry(258, hssdk::entryShort, 3, 32, 32, 32);
    own.addEntry(339, hssdk::entryShort, 3, 3, 3, 3);
    own.addEntry(277, hssdk::entryShort, 1, 3);
    own.addEntry(262, hssdk::entryShort, 1, 2);
    const std::string saveFilter = buildSaveFilter(formats.listWritableFormats(own));
    const int64_t exr = hssdk::FileDialog::findFilterIndex(saveFilter.c_str(), "exr");
    ASSERT_GE(exr, 0) << saveFilter;
    ASSERT_FALSE(hssdk::FileDialog::hasFilterExtension(saveFilter.c_str(), "jpg")) << saveFilter;
    std::ofstream(folder.file("photo.v2.exr")) << "x";

    const struct {
        std::string typed;
        intptr_t answer;
        std::string box;  // empty: none
    } cases[] = {
        {folder.file("photo.jpg"), hssdk::fileDialogRefuse,
         "The file 'photo.jpg' cannot be saved as JPEG: that format cannot hold this image (RGB, 32-Bit).\n"
         "Choose another file type, or type the name with another extension.\n\n"
         "jpeg : can store only 8-bit integer samples"},
        {folder.file("my.photo.PNG"), hssdk::fileDialogRefuse,
         "The file 'my.photo.PNG' cannot be saved as Portable Network Graphics: that format cannot hold this image "
         "(RGB, 32-Bit).\nChoose another file type, or type the name with another extension.\n\n"
         "png : can store only 8- or 16-bit integer samples"},
        // Another format that holds it: taken as typed, without a word.
        {folder.file("photo.TIF"), 0, ""},
        // No format's extension: the chosen type's is added, and that is
        // the name asked about.
        {folder.file("photo.v2"), 0, "The file '" + folder.file("photo.v2.exr") + "' already exists. Replace existing file?"},
    };
    for (const auto& c : cases) {
        helioscribe::testing::TyxMessageBoxRecorder boxes(IDOK);
        EXPECT_EQ(Hook(hssdk::fileDialogConfirmed, c.typed, uint64_t(exr), &document, saveFilter), c.answer) << c.typed;
        ASSERT_EQ(boxes.Boxes().size(), c.box.empty() ? 0u : 1u) << c.typed;
        if (c.box.empty()) continue;
        EXPECT_EQ(wideToUtf8(boxes.Boxes()[0].text), c.box);
        EXPECT_EQ(wideToUtf8(boxes.Boxes()[0].caption), "Save as");
        EXPECT_EQ(boxes.Boxes()[0].type,
                  UINT((c.answer == hssdk::fileDialogRefuse ? MB_OK : MB_OKCANCEL) | MB_ICONEXCLAMATION));
    }

    // A picture JPEG's readers would refuse, of a mode JPEG holds: the box
    // gives the format's reason.
    ImageDoc wide;
    hssdk::ImageDirectory& wideOwn = wide.GetDirectory();
    wideOwn.addEntry(256, hssdk::entryLong, 1, 70000);
    wideOwn.addEntry(257, hssdk::entryShort, 1, 10);
    wideOwn.addEntry(258, hssdk::entryShort, 3, 8, 8, 8);
    wideOwn.addEntry(277, hssdk::entryShort, 1, 3);
    wideOwn.addEntry(262, hssdk::entryShort, 1, 2);
    const std::string wideFilter = buildSaveFilter(formats.listWritableFormats(wideOwn));
    EXPECT_FALSE(hssdk::FileDialog::hasFilterExtension(wideFilter.c_str(), "jpg")) << wideFilter;
    helioscribe::testing::TyxMessageBoxRecorder boxes(IDOK);
    EXPECT_EQ(Hook(hssdk::fileDialogConfirmed, folder.file("panorama.jpg"),
                   uint64_t(hssdk::FileDialog::findFilterIndex(wideFilter.c_str(), "tif")), &wide, wideFilter),
              hssdk::fileDialogRefuse);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(wideToUtf8(boxes.Boxes()[0].text)
                  .find("\n\njpeg : 70000 x 10 pixels is too large: JPEG readers take at most 65500 pixels a side"),
              std::string::npos)
        << wideToUtf8(boxes.Boxes()[0].text);
}

TEST_F(ImageFilesTest, SaveOptionsCarryTheLayoutOfTheDocument) {
    ImageDoc document;
    hssdk::ImageDirectory& own = document.GetDirectory();
    own.addEntry(256, hssdk::entryShort, 1, 40);
    own.addEntry(258, hssdk::entryShort, 3, 16, 16, 16);
    own.addEntry(339, hssdk::entryShort, 3, 1, 1, 1);
    own.addEntry(262, hssdk::entryShort, 1, 2);
    own.addEntry(259, hssdk::entryShort, 1, 34676);
    own.addEntry(277, hssdk::entryShort, 1, 9);
    own.addEntry(273, hssdk::entryLong, 1, 8);
    own.addEntry(279, hssdk::entryLong, 1, 100);
    own.addEntry(278, hssdk::entryShort, 1, 1);
    own.addEntry(305, hssdk::entryAscii, 1, "camera");

    const hssdk::ImageSaveOptions options = AppFrame::MakeSaveOptions(document);
    EXPECT_EQ(options.getMode(), "w");
    const hssdk::ImageDirectory image = options.getDirectory("image");
    ASSERT_TRUE(image.handle);
    EXPECT_NE(image.handle, own.handle) << "a copy";
    EXPECT_EQ(ImageDoc::getDirectoryTagValue(image, 277), 3);
    EXPECT_EQ(image.find(258).getCount(), 3u);
    EXPECT_EQ(ImageDoc::getDirectoryTagValue(image, 262), 2);
    EXPECT_EQ(ImageDoc::getDirectoryTagValue(image, 256), 40);
    EXPECT_EQ(image.find(305).getString(0), "camera");
    for (uint32_t gone : {259u, 273u, 279u, 278u}) EXPECT_FALSE(image.contains(gone)) << gone;
    EXPECT_TRUE(own.contains(259)) << "the document keeps its own";
    EXPECT_FALSE(options.getDirectory("exif").handle) << "an empty EXIF directory is not passed";

    // LogLuv float keeps its compression.
    own.remove(262);
    own.addEntry(262, hssdk::entryShort, 1, 32844);
    own.remove(339);
    own.addEntry(339, hssdk::entryShort, 3, 3, 3, 3);
    EXPECT_TRUE(AppFrame::MakeSaveOptions(document).getDirectory("image").contains(259));
}

} // namespace
