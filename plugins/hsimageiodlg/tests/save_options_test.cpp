// The save-option dialogs' choices against the image-format plug-in's own
// save options and directories: defaults read from an image as the editor
// prepares it for Save As, the write-back after OK, the metadata boxes, the
// TIFF writer's verdict on what the write-back leaves, every choice of the
// three dialogs saved and read back, and the publication of the entries.

#include "ProgramPlugIns.h"
#include "SaveOptionsImage.h"

#include "helioscribe/hsimageiodlg/ExrDlg.h"
#include "helioscribe/hsimageiodlg/JpegDlg.h"
#include "helioscribe/hsimageiodlg/SaveDialogPlugIn.h"
#include "helioscribe/hsimageiodlg/TiffDlg.h"
#include "hssdk/FormatError.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/Image.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace helioscribe::hsimageiodlg;
using namespace saveoptions;

namespace {

// Returns the values of one tag as integers. An absent tag gives an empty list, which is how the
// expectation tables below say that a tag must be gone, so a missing entry and an entry with a
// count of zero compare alike.
Values valuesOf(const hssdk::ImageDirectory& directory, uint32_t tag) {
    Values values;
    const hssdk::ImageDirectoryEntry entry = directory.find(tag);
    for (uint64_t i = 0; entry.handle && i < entry.getCount(); ++i) values.push_back(entry.getInt(i));
    return values;
}

// The tags come back in the order the directory stores them. Nothing is sorted here, so a test can
// check that order itself.
std::vector<uint32_t> tagsOf(const hssdk::ImageDirectory& directory) {
    std::vector<uint32_t> tags;
    for (uint64_t i = 0; i < directory.getCount(); ++i) tags.push_back(directory.getEntryAt(i).getTag());
    return tags;
}

// An absent tag gives the marker "<absent>" instead of an empty string, so a tag that was removed
// can be told from one left behind with an empty text.
std::string textOf(const hssdk::ImageDirectory& directory, uint32_t tag) {
    const hssdk::ImageDirectoryEntry entry = directory.find(tag);
    return entry.handle ? entry.getString(0) : "<absent>";
}

// Changes the directory the options already hold. It must run before the settings are read, since
// the boxes and texts of the dialogs follow from the tags found at that moment.
void addText(hssdk::ImageSaveOptions& options, uint32_t tag, const char* text) {
    imageDirectory(options).addEntry(tag, hssdk::entryAscii, 1, text);
}

using SaveOptionsTest = helioscribe::testing::ProgramPlugIns;

// Each row runs makeOptions and readTiffDefaults with no edit in between, so it pins down what the
// TIFF dialog starts with. An image starts with channels, bits per sample and sample format, where
// 1 is an integer and 3 a float.
TEST_F(SaveOptionsTest, TiffDefaultsFollowTheSamples) {
    const struct {
        const char* what;
        Image image;
        int32_t compression;
        // True for one or three channels of 32-bit floats. The rows with alpha, half floats or
        // 32-bit integers are near misses that must not get the choice.
        bool logLuvOffered;
        bool isFloat;
    } cases[] = {
        {"8-bit RGB", {3, 8, 1}, tiffNone, false, false},
        {"16-bit grey", {1, 16, 1}, tiffNone, false, false},
        {"32-bit float RGB", {3, 32, 3}, tiffLogLuv, true, true},
        {"32-bit float grey", {1, 32, 3}, tiffLogLuv, true, true},
        {"32-bit float RGBA: no LogL(uv)", {4, 32, 3}, tiffNone, false, true},
        {"32-bit float grey and alpha", {2, 32, 3}, tiffNone, false, true},
        {"half-float RGB", {3, 16, 3}, tiffNone, false, true},
        {"32-bit integer RGB", {3, 32, 1}, tiffNone, false, false},
    };
    for (const auto& c : cases) {
        const TiffSaveSettings s = readTiffDefaults(makeOptions(c.image));
        EXPECT_EQ(s.compression, c.compression) << c.what;
        // The offer is a bit mask compared as a whole, so an extra compression fails as surely as
        // a missing one. Storing without compression is not part of it, and addTiffCases relies on
        // this mask to pick its cases.
        EXPECT_EQ(s.offered, uint64_t(tiffZip | tiffPackBits | (c.logLuvOffered ? tiffLogLuv : 0))) << c.what;
        EXPECT_EQ(s.isFloat, c.isFloat) << c.what;
        EXPECT_EQ(s.byteOrder, tiffIntel) << c.what;  // this machine
        EXPECT_EQ(s.segmentation, tiffStrips) << c.what;
        // The depth starts at 32 bits even for integers and half floats. This is why a half-float
        // image written back unchanged comes out with 32 bits per sample in TiffWriteBack.
        EXPECT_EQ(s.bitDepth, tiff32Bit) << c.what;
        EXPECT_FALSE(s.keepExif || s.keepGps || s.keepIcc || s.keepComments) << c.what;
    }

    // Without tag 258 the reader can't tell the sample depth and has to throw. The try block is
    // used because the message is checked as well as the exception type.
    hssdk::ImageSaveOptions noBits = makeOptions({});
    imageDirectory(noBits).remove(258);
    try {
        readTiffDefaults(noBits);
        ADD_FAILURE() << "an image without BitsPerSample was taken";
    } catch (const hssdk::ImageIoException& e) {
        EXPECT_STREQ(e.what(), "TIFF save options : the image has no bits per sample (tag 258)");
    }
    // Options made without makeOptions have no bits per sample to offer either, so they must end
    // in the same exception type and not in defaults.
    EXPECT_THROW(readTiffDefaults(hssdk::ImageSaveOptions()), hssdk::ImageIoException);
}

// Follows the path of the dialog: options are made, defaults read, one choice applied and the
// settings written back. The checks then look at the save mode, whose second letter is i for Intel
// and m for Motorola byte order, and at the directory.
TEST_F(SaveOptionsTest, TiffWriteBack) {
    const Values none;
    struct Case {
        const char* what;
        Image image;
        std::function<void(TiffSaveSettings&)> choose;
        const char* mode;
        // Tags that a row doesn't list aren't checked, so a new rule of the write-back needs its
        // tag added to the rows it touches.
        Tags expected;  // an empty value list: the tag is absent
    };
    // The rows show how values depend on each other. ZIP sets 64 rows per strip and a predictor of
    // 2 for integers but 3 for floats, while Pack Bits drops both tags, even a RowsPerStrip of 7
    // found in the image. Tiles reset a found tile size of 256 to 0, and strips leave it as it
    // was.
    const std::vector<Case> cases = {
        {"8-bit RGB unchanged: the rebuild drops 256, 273 and an old predictor",
         {3, 8, 1, {{256, {4}}, {273, {8}}, {317, {2}}, {305, {1}}}}, [](TiffSaveSettings&) {}, "wi",
         {{259, {1}}, {258, {8, 8, 8}}, {339, {1, 1, 1}}, {262, {2}}, {277, {3}}, {305, {1}}, {256, none},
          {273, none}, {317, none}, {278, none}, {322, none}}},
        {"32-bit float RGB as LogLuv", {3, 32, 3}, [](TiffSaveSettings&) {}, "wi",
         {{262, {32845}}, {259, {34676}}, {65560, {2}}, {258, {16, 16, 16}}, {339, {2, 2, 2}}, {317, none}}},
        {"32-bit float grey as LogL", {1, 32, 3}, [](TiffSaveSettings&) {}, "wi",
         {{262, {32844}}, {259, {34676}}, {65560, {0}}, {258, {16}}, {339, {2}}}},
        {"float RGB, none, half", {3, 32, 3},
         [](TiffSaveSettings& s) {
             // This image defaults to LogLuv, which stores 16-bit samples of format 2 whatever the
             // depth says. It has to be switched off before the chosen depth can show in tag 258.
             s.compression = tiffNone;
             // Half floats also give 16 bits per sample, but they keep sample format 3. Tag 339 is
             // what tells them from the LogLuv row.
             s.bitDepth = tiffHalf;
         },
         "wi", {{259, {1}}, {258, {16, 16, 16}}, {339, {3, 3, 3}}, {65560, none}}},
        {"half-float RGBA at the default depth", {4, 16, 3}, [](TiffSaveSettings&) {}, "wi",
         {{259, {1}}, {258, {32, 32, 32, 32}}}},
        {"float RGB, 24 bit", {3, 32, 3},
         [](TiffSaveSettings& s) {
             // Again LogLuv must go first, or the 24 bits asked for on the next line would not
             // reach the tags.
             s.compression = tiffNone;
             s.bitDepth = tiff24Bit;
         },
         "wi", {{258, {24, 24, 24}}}},
        {"ZIP, integer samples", {3, 8, 1}, [](TiffSaveSettings& s) { s.compression = tiffZip; }, "wi",
         {{259, {32946}}, {278, {64}}, {317, {2}}}},
        {"ZIP, float samples", {3, 32, 3}, [](TiffSaveSettings& s) { s.compression = tiffZip; }, "wi",
         {{259, {32946}}, {278, {64}}, {317, {3}}, {258, {32, 32, 32}}}},
        {"Pack Bits", {1, 16, 1, {{278, {7}}}}, [](TiffSaveSettings& s) { s.compression = tiffPackBits; }, "wi",
         {{259, {32773}}, {278, none}, {317, none}}},
        {"tiles", {3, 8, 1, {{322, {256}}, {323, {256}}}}, [](TiffSaveSettings& s) { s.segmentation = tiffTiles; },
         "wi", {{322, {0}}, {323, {0}}}},
        {"strips keep the tile tags found", {3, 8, 1, {{322, {256}}, {323, {128}}}}, [](TiffSaveSettings&) {}, "wi",
         {{322, {256}}, {323, {128}}}},
        {"Motorola", {3, 8, 1}, [](TiffSaveSettings& s) { s.byteOrder = tiffMotorola; }, "wm", {{259, {1}}}},
    };
    for (const auto& c : cases) {
        hssdk::ImageSaveOptions options = makeOptions(c.image);
        // The settings come from the same options they are written back to, so a row changes just
        // the fields its function touches and leaves the rest at the defaults for that image.
        TiffSaveSettings settings = readTiffDefaults(options);
        c.choose(settings);
        writeTiffSettings(options, settings);
        EXPECT_EQ(options.getMode(), c.mode) << c.what;
        // The directory is fetched after the write-back because the write-back puts a new one into
        // the options. One fetched earlier would still show the old tags.
        const hssdk::ImageDirectory image = imageDirectory(options);
        for (const auto& [tag, values] : c.expected) EXPECT_EQ(valuesOf(image, tag), values) << c.what << ", tag " << tag;
    }
}

// Starts from a directory holding every tag the rebuild knows plus two it doesn't, then checks
// which survive, in what order, and that the entries of the old directory keep their values.
TEST_F(SaveOptionsTest, TiffRebuildKeepsItsTagsInOrderAndLeavesSharedEntriesAlone) {
    Tags all;
    // Tags 258 and 339 are left out because the image's own bits and sample format, passed to
    // makeOptions below, supply them.
    for (uint32_t tag : tiffDirectoryOrder)
        if (tag != 258 && tag != 339) all[tag] = {1};
    // Neither 273 nor 50000 may come through the rebuild. The expected list further down is made
    // from tiffDirectoryOrder alone, so a survivor makes the comparison fail.
    all[273] = {8};
    all[50000] = {9};
    hssdk::ImageSaveOptions options = makeOptions({3, 32, 3, all});
    hssdk::ImageDirectory before = imageDirectory(options);
    // Held from before the write-back, so the checks at the end can see whether the write-back
    // changed this entry in place.
    const hssdk::ImageDirectoryEntry oldBits = before.find(258);
    TiffSaveSettings settings = readTiffDefaults(options);
    settings.compression = tiffNone;
    settings.bitDepth = tiffHalf;
    // Both boxes must be on for the profile and comment tags to stay. With either one cleared, its
    // tags would be removed and the full list expected below would not match.
    settings.keepIcc = settings.keepComments = true;
    writeTiffSettings(options, settings);

    const hssdk::ImageDirectory after = imageDirectory(options);
    // A different handle shows that the options got a newly built directory and that the old one
    // was not edited.
    EXPECT_NE(after.handle, before.handle);
    // RowsPerStrip goes with every compression but ZIP.
    std::vector<uint32_t> expected;
    for (uint32_t tag : tiffDirectoryOrder)
        if (tag != 278) expected.push_back(tag);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tagsOf(after), expected);  // the plug-in orders a directory by tag
    // The entry the options held before may be the document's too.
    EXPECT_EQ(oldBits.getCount(), 3u);
    // The half depth writes 16 for each channel into the new directory. Had it been written into
    // the old entry, this would read 16 and not 32, and any other holder of that entry would see
    // the change.
    EXPECT_EQ(oldBits.getInt(0), 32);
    EXPECT_EQ(valuesOf(after, 258), (Values{16, 16, 16}));
}

// What the write-back leaves must be what the stand-in's TIFF writer takes,
// once the save has set the size.
TEST_F(SaveOptionsTest, TiffWriterTakesTheWriteBack) {
    // The registry has to be scanned before an extension can be looked up. A missing TIFF record
    // ends the test at once, since the loop goes through its factory.
    hssdk::ImageFormatRegistry registry;
    registry.scan();
    hssdk::FormatRecord* tiff = registry.findByExtension("tif");
    ASSERT_NE(tiff, nullptr);
    const struct {
        const char* what;
        Image image;
        std::function<void(TiffSaveSettings&)> choose;
        // Every row here expects to be accepted. The settings cover integers, both log formats,
        // halves, 24-bit floats, tiles and both byte orders, so a tag combination the writer
        // rejects shows up with its row's name.
        bool taken;
    } cases[] = {
        {"8-bit RGB", {3, 8, 1}, [](TiffSaveSettings&) {}, true},
        {"16-bit grey, ZIP, tiles", {1, 16, 1},
         [](TiffSaveSettings& s) {
             s.compression = tiffZip;
             s.segmentation = tiffTiles;
         },
         true},
        {"LogLuv", {3, 32, 3}, [](TiffSaveSettings&) {}, true},
        {"LogL, Motorola", {1, 32, 3}, [](TiffSaveSettings& s) { s.byteOrder = tiffMotorola; }, true},
        {"float RGBA, Pack Bits, half", {4, 32, 3},
         [](TiffSaveSettings& s) {
             s.compression = tiffPackBits;
             s.bitDepth = tiffHalf;
         },
         true},
        {"float RGB, ZIP", {3, 32, 3}, [](TiffSaveSettings& s) { s.compression = tiffZip; }, true},
        {"float RGB, 24 bit", {3, 32, 3},
         [](TiffSaveSettings& s) {
             s.compression = tiffNone;
             s.bitDepth = tiff24Bit;
         },
         true},
    };
    for (const auto& c : cases) {
        hssdk::ImageSaveOptions options = makeOptions(c.image);
        TiffSaveSettings settings = readTiffDefaults(options);
        c.choose(settings);
        writeTiffSettings(options, settings);
        hssdk::ImageDirectory image = imageDirectory(options);
        // Width and height are added after the write-back because the rebuild drops tag 256. Added
        // earlier, the width would be gone by the time the writer looks at the directory.
        image.addEntry(256, hssdk::entryShort, 1, 4);
        image.addEntry(257, hssdk::entryShort, 1, 3);
        // The result is a number, non-zero when the writer accepts the directory. On a refusal the
        // writer's error message is printed with the row, which tells the tag at fault more
        // directly than the settings do.
        const int32_t taken = tiff->factory->canWrite(tiff->factoryObject, image.handle);
        EXPECT_EQ(taken != 0, c.taken) << c.what << ": " << hssdk::FormatError::getMessage();
    }
}

// Checks that presentMetadata switches on a box when there is data for it, and that clearing one
// box removes its data and nothing else, for the TIFF and JPEG write-backs alike.
TEST_F(SaveOptionsTest, MetadataBoxesAndTheirRemoval) {
    // The last value asks for an exif directory without entries. It exists, but it must not switch
    // the exif box on.
    hssdk::ImageSaveOptions bare = makeOptions({3, 8, 1, {}, 0});
    const MetadataChoices none = presentMetadata(bare);
    EXPECT_FALSE(none.keepExif || none.keepGps || none.keepIcc || none.keepComments) << "an empty exif is no data";

    // Builds fresh options with exif, GPS, an ICC profile in tag 34675 and a comment in tag 270. A
    // new set is needed for each case because the write-back removes data from the options it is
    // given.
    const auto full = [] {
        hssdk::ImageSaveOptions options = makeOptions({3, 8, 1, {{34675, {1, 2}}}, 2, 1});
        addText(options, 270, "a comment");
        return options;
    };
    hssdk::ImageSaveOptions options = full();
    const MetadataChoices all = presentMetadata(options);
    EXPECT_TRUE(all.keepExif && all.keepGps && all.keepIcc && all.keepComments);

    // The first row keeps everything and each later row clears a single box, so a removal that
    // takes a neighbour's data with it fails in one of the other three columns.
    const struct {
        MetadataChoices keep;
        bool exif, gps, icc, comments;
    } cases[] = {
        {{true, true, true, true}, true, true, true, true},
        {{false, true, true, true}, false, true, true, true},
        {{true, false, true, true}, true, false, true, true},
        {{true, true, false, true}, true, true, false, true},
        {{true, true, true, false}, true, true, true, false},
    };
    for (const auto& c : cases) {
        for (int format = 0; format < 2; ++format) {
            hssdk::ImageSaveOptions o = full();
            if (format == 0) {
                TiffSaveSettings s = readTiffDefaults(o);
                // The cast assigns just the four boxes that both settings types inherit.
                // Compression, depth or quality stay as they were read.
                static_cast<MetadataChoices&>(s) = c.keep;
                writeTiffSettings(o, s);
            } else {
                JpegSaveSettings s = readJpegSettings(o);
                static_cast<MetadataChoices&>(s) = c.keep;
                writeJpegSettings(o, s);
            }
            const MetadataChoices left = presentMetadata(o);
            const char* what = format == 0 ? "TIFF" : "JPEG";
            // Exif and GPS are looked up by name because presentMetadata treats an empty directory
            // as no data. A cleared box must remove the directory itself, not merely empty it.
            EXPECT_EQ(o.getDirectory("exif").handle != nullptr, c.exif) << what;
            EXPECT_EQ(o.getDirectory("gps").handle != nullptr, c.gps) << what;
            EXPECT_EQ(left.keepIcc, c.icc) << what;
            EXPECT_EQ(left.keepComments, c.comments) << what;
        }
    }
}

// The dialog works with a list index and the file with a tag value. The test goes through both
// translations and then through values that have no place in the list.
TEST_F(SaveOptionsTest, ExrCompressionBothWays) {
    for (int32_t index = 0; index < 8; ++index) {
        hssdk::ImageSaveOptions options = makeOptions({3, 32, 3, {{259, {exrCompressions[index].tagValue}}}});
        ExrSaveSettings settings = readExrSettings(options);
        // Index to tag to index must return the same number. If two list entries shared a tag
        // value, the later one would be read as the earlier and fail here.
        EXPECT_EQ(settings.compression, index) << exrCompressions[index].text;
        writeExrSettings(options, settings);
        EXPECT_EQ(valuesOf(imageDirectory(options), 259), Values{exrCompressions[index].tagValue});
    }
    // A missing tag, or a value such as 5 that belongs to TIFF, selects index 0, and the
    // write-back then stores the tag for index 0 in its place. The PIZ row shows that a known
    // value is still found, at index 4.
    const struct {
        const char* what;
        Tags tags;
        int32_t index;
    } opened[] = {
        {"no Compression tag", {}, 0},
        {"a TIFF compression", {{259, {5}}}, 0},
        {"PIZ", {{259, {32951}}}, 4},
    };
    for (const auto& c : opened) {
        hssdk::ImageSaveOptions options = makeOptions({3, 32, 3, c.tags});
        ExrSaveSettings settings = readExrSettings(options);
        EXPECT_EQ(settings.compression, c.index) << c.what;
        writeExrSettings(options, settings);
        EXPECT_EQ(valuesOf(imageDirectory(options), 259), Values{exrCompressionTag(c.index)}) << c.what;
    }
    // Covers the index just below the list, the first one past its eight entries and one far
    // beyond. Each gives the tag value 1 instead of reading outside the table.
    for (int32_t index : {-1, 8, 100}) EXPECT_EQ(exrCompressionTag(index), 1) << index;
}

// A text tag is written when its box is on and its text isn't empty, and is otherwise removed. The
// rows break each condition in turn, and the part after the loop does the same for the exif box.
TEST_F(SaveOptionsTest, ExrOwnerCommentAndExif) {
    struct Texts {
        // Null and an empty string differ here: null leaves the tag out altogether, which is what
        // makes the box start cleared.
        const char* owner;  // null: no tag
        const char* comment;
    };
    const struct {
        const char* what;
        Texts before;
        std::function<void(ExrSaveSettings&)> edit;
        std::string owner, comment;  // "<absent>": no tag
    } cases[] = {
        {"kept", {"Ann", "sunset"}, [](ExrSaveSettings&) {}, "Ann", "sunset"},
        {"texts cleared", {"Ann", "sunset"},
         [](ExrSaveSettings& s) {
             s.owner.clear();
             s.comment.clear();
         },
         "<absent>", "<absent>"},
        {"boxes cleared", {"Ann", "sunset"},
         [](ExrSaveSettings& s) {
             s.ownerOn = false;
             s.commentOn = false;
         },
         "<absent>", "<absent>"},
        {"boxes checked on an image without tags", {nullptr, nullptr},
         [](ExrSaveSettings& s) {
             s.ownerOn = s.commentOn = true;
             s.owner = "Bob";
             s.comment = "dawn";
         },
         "Bob", "dawn"},
        {"texts typed with the boxes cleared", {nullptr, nullptr},
         [](ExrSaveSettings& s) {
             s.owner = "Bob";
             s.comment = "dawn";
         },
         "<absent>", "<absent>"},
    };
    for (const auto& c : cases) {
        // The exif directory gets one entry so that its box starts checked. Every row can then
        // show that editing the texts leaves exif alone.
        hssdk::ImageSaveOptions options = makeOptions({3, 32, 3, {}, 1});
        if (c.before.owner) addText(options, 315, c.before.owner);
        if (c.before.comment) addText(options, 270, c.before.comment);
        ExrSaveSettings settings = readExrSettings(options);
        // The boxes follow the presence of tags 315 and 270. Without the owner tag the text is
        // empty, not the "<absent>" marker, which belongs to textOf.
        EXPECT_EQ(settings.ownerOn, c.before.owner != nullptr) << c.what;
        EXPECT_EQ(settings.commentOn, c.before.comment != nullptr) << c.what;
        EXPECT_EQ(settings.owner, c.before.owner ? c.before.owner : "") << c.what;
        EXPECT_TRUE(settings.keepExif) << c.what;
        c.edit(settings);
        writeExrSettings(options, settings);
        // Read from the options again after the write-back, so a cleared box or text must have
        // removed a tag that was there before as well as refrained from adding one.
        EXPECT_EQ(textOf(imageDirectory(options), 315), c.owner) << c.what;
        EXPECT_EQ(textOf(imageDirectory(options), 270), c.comment) << c.what;
        EXPECT_NE(options.getDirectory("exif").handle, nullptr) << c.what;
    }

    hssdk::ImageSaveOptions withExif = makeOptions({3, 32, 3, {}, 1});
    ExrSaveSettings settings = readExrSettings(withExif);
    // Clearing the box alone must remove the directory.
    settings.keepExif = false;
    writeExrSettings(withExif, settings);
    EXPECT_EQ(withExif.getDirectory("exif").handle, nullptr);

    // With no exif to begin with, the box starts cleared and the write-back must not create an
    // empty directory.
    hssdk::ImageSaveOptions withoutExif = makeOptions({3, 32, 3});
    settings = readExrSettings(withoutExif);
    EXPECT_FALSE(settings.keepExif);
    writeExrSettings(withoutExif, settings);
    EXPECT_EQ(withoutExif.getDirectory("exif").handle, nullptr);
}

// The first part covers quality read from tag 65537, the second covers numbers entered in the
// dialog. They treat bad input differently: a stored value out of range becomes 70, while an
// entered one is refused and the current quality stays.
TEST_F(SaveOptionsTest, JpegQuality) {
    const struct {
        const char* what;
        Tags tags;
        int32_t quality;
    } opened[] = {
        {"no tag", {}, 70},
        {"a stored quality", {{65537, {85}}}, 85},
        {"the lowest", {{65537, {0}}}, 0},
        {"beyond the slider: the default", {{65537, {150}}}, 70},
    };
    for (const auto& c : opened) {
        hssdk::ImageSaveOptions options = makeOptions({3, 8, 1, c.tags});
        JpegSaveSettings settings = readJpegSettings(options);
        EXPECT_EQ(settings.quality, c.quality) << c.what;
        writeJpegSettings(options, settings);
        // The write-back stores the quality the dialog shows. A stored 150 is therefore replaced
        // by 70 in the options, and a missing tag is added.
        EXPECT_EQ(valuesOf(imageDirectory(options), 65537), Values{c.quality}) << c.what;
    }

    // Typed or slid numbers, one after the other.
    const struct {
        // The row order matters because one settings object runs through all of them. After 150 is
        // refused the quality is still the initial 70. 85.9 is cut to 85, and 100.5 is then
        // refused, though cutting it would give 100, so the range is checked before the fraction
        // is dropped.
        double number;
        bool taken;
        int32_t quality;
    } typed[] = {
        {150, false, 70}, {15, true, 15}, {85.9, true, 85}, {100.5, false, 85},
        {-1, false, 85},  {0, true, 0},   {100, true, 100},
    };
    JpegSaveSettings settings;
    for (const auto& t : typed) {
        EXPECT_EQ(takeJpegQuality(settings, t.number), t.taken) << t.number;
        EXPECT_EQ(settings.quality, t.quality) << t.number;
    }
}

// --- Every choice saved and read back -----------------------------------------------

// A sample of a buffer as a number: integers as they are, halves and
// floats as their value.
double sampleAt(const std::vector<uint8_t>& bytes, size_t index, uint64_t bits, uint64_t format) {
    // The index counts samples, not bytes, so wider samples scale it by their size. They are
    // copied out with memcpy because the byte vector promises no alignment or type for them.
    if (bits == 8) return bytes[index];
    if (bits == 16) {
        uint16_t v;
        std::memcpy(&v, &bytes[index * 2], 2);
        if (format != 3) return v;
        // A half has one sign bit, five exponent bits and ten mantissa bits. For 0x3C00 the
        // exponent is 15 and the mantissa 0, giving 1024 times 2 to the power of -10, which is 1.
        // Exponent 0 has no hidden leading bit, and 31 is returned as infinity whatever the
        // mantissa holds.
        const int exponent = v >> 10 & 31, mantissa = v & 1023;
        const double magnitude = exponent == 0    ? std::ldexp(double(mantissa), -24)
                                 : exponent == 31 ? INFINITY
                                                  : std::ldexp(double(mantissa + 1024), exponent - 25);
        return v & 0x8000 ? -magnitude : magnitude;
    }
    // Every depth other than 8 and 16 is read as four bytes per sample, so a picture must hold its
    // samples in one of these three widths.
    uint32_t v;
    std::memcpy(&v, &bytes[index * 4], 4);
    if (format != 3) return v;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// Pixels are interleaved and rows follow each other without padding. The index arithmetic depends
// on this, and both pictureOf functions fill the bytes to match.
struct Picture {
    int32_t width = 0, height = 0;
    uint64_t channels = 0, bits = 0, format = 0;
    std::vector<uint8_t> bytes;
    // In a picture 37 wide with three channels, channel 1 of the pixel at x 2, y 1 is sample (37 +
    // 2) * 3 + 1 = 118. The coordinates aren't checked.
    double at(int32_t x, int32_t y, uint64_t c) const {
        return sampleAt(bytes, (size_t(y) * size_t(width) + size_t(x)) * channels + c, bits, format);
    }
};

// A smooth picture of the image's samples: floats over several octaves,
// integers over most of their range.
Picture pictureOf(const Image& image, int32_t width, int32_t height) {
    Picture p{width, height, uint64_t(image.channels), uint64_t(image.bits), uint64_t(image.sampleFormat), {}};
    p.bytes.resize(size_t(width) * size_t(height) * p.channels * p.bits / 8);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (uint64_t c = 0; c < p.channels; ++c) {
                // Each channel is shifted by 0.1 so that swapped channels are noticed. At 37 by 21
                // the position part stays below 0.963, and the fourth channel reaches about 1.263.
                const double t = (double(x) / width + double(y) / height) / 2 + 0.1 * double(c);
                const size_t i = (size_t(y) * size_t(width) + size_t(x)) * p.channels + c;
                if (p.format == 3) {
                    // Four bytes are written per sample, so float images must have 32 bits here.
                    // Values run from 0.02 to roughly 126, well inside the normal range of a half,
                    // which lets the half and 24-bit cases use a tolerance relative to the sample.
                    const float v = float(0.02 * std::exp2(10 * t));
                    std::memcpy(&p.bytes[i * 4], &v, 4);
                } else if (p.bits == 16) {
                    // The largest t of about 1.263 gives some 65130, just under the limit of
                    // 65535. A steeper slope, more channels or a much larger picture would
                    // overflow and wrap around.
                    const uint16_t v = uint16_t(2000 + 50000 * t);
                    std::memcpy(&p.bytes[i * 2], &v, 2);
                } else {
                    // The 8-bit images have at most three channels, so t stays below 1.163 and the
                    // value below 230.
                    p.bytes[i] = uint8_t(20 + 180 * t);
                }
            }
    return p;
}

// The first layer's first buffer of a document state.
Picture pictureOf(const hssdk::ImageDocState& state) {
    const hssdk::Image image(hssdk::imageDocStateServices->getImage(state.handle));
    const hssdk::ImageBuffer buffer = image.getLayer(0).getBuffer(0);
    const hssdk::ImageBufferServices& table = *hssdk::imageBufferServices;
    Picture p{table.getWidth(buffer.handle), table.getHeight(buffer.handle), table.getChannels(buffer.handle),
              table.getBitsPerSample(buffer.handle), table.getSampleFormat(buffer.handle), {}};
    p.bytes.resize(table.getBytesPerRow(buffer.handle) * size_t(p.height));
    // A failed read leaves the bytes empty. The caller has to test for that before it calls at,
    // which would index into an empty vector.
    if (!table.read(buffer.handle, 0, 0, p.width, p.height, p.bytes.data(), 0)) p.bytes.clear();
    return p;
}

// How far a read-back picture may be from the saved one, per sample: a
// part of the sample, a part of the pixel's largest channel, or a mean of
// steps for the lossy JPEG.
struct Allowed {
    // With all three fields at 0 the picture must come back exactly.
    double ofSample = 0;
    double ofPixel = 0;
    // Above 0, this replaces the per-sample check by an average over the whole picture, in units
    // of one 8-bit level.
    double meanSteps = 0;
};

struct SaveCase {
    std::string what;
    const char* extension;
    Image image;
    std::function<void(hssdk::ImageSaveOptions&)> choose;  // the dialog's write-back
    Allowed allowed;
    Tags tagsBack;  // tags the file must bring back with these first values
    std::map<uint32_t, std::string> textsBack;
};

// The choices of the TIFF dialog: every compression it offers the image,
// with every depth, layout and byte order.
void addTiffCases(std::vector<SaveCase>& cases) {
    const Image images[] = {{3, 8, 1}, {1, 16, 1}, {4, 16, 1}, {3, 32, 3}, {1, 32, 3}, {4, 32, 3}};
    for (const Image& source : images)
        for (TiffCompression compression : {tiffNone, tiffLzw, tiffZip, tiffLogLuv, tiffPackBits})
            for (TiffBitDepth depth : {tiffHalf, tiff24Bit, tiff32Bit})
                for (TiffSegmentation layout : {tiffStrips, tiffTiles})
                    for (TiffByteOrder order : {tiffIntel, tiffMotorola}) {
                        // The offer is asked for from the same function the dialog uses, so the
                        // cases follow it when it changes. Storing without compression has no bit
                        // in the mask and is let through first.
                        if (compression != tiffNone &&
                            !(readTiffDefaults(makeOptions(source)).offered & uint64_t(compression)))
                            continue;
                        // The depth is a choice for floats stored as floats only.
                        const bool floats = source.sampleFormat == 3;
                        // Other images would yield the same file for all three depths, so one is
                        // enough. A float RGB source gives 3 compressions times 3 depths times 4
                        // layouts and orders, plus 4 for LogLuv, or 40 cases.
                        if ((!floats || compression == tiffLogLuv) && depth != tiff32Bit) continue;
                        Allowed allowed;
                        // LogLuv stores brightness and colour apart, so an error in one spills
                        // over all channels and is measured against the pixel's largest. A half
                        // keeps 10 mantissa bits and a 24-bit float 16, so cutting a sample short
                        // loses less than 1/1024 or 1/65536 of it.
                        if (compression == tiffLogLuv) allowed.ofPixel = 0.05;
                        else if (floats && depth == tiffHalf) allowed.ofSample = 1.0 / 1024;
                        else if (floats && depth == tiff24Bit) allowed.ofSample = 1.0 / 65536;
                        cases.push_back({"TIFF " + std::to_string(source.channels) + " x " +
                                             std::to_string(source.bits) + " bits, compression " +
                                             std::to_string(compression) + ", depth " + std::to_string(depth) +
                                             ", layout " + std::to_string(layout) + ", order " + std::to_string(order),
                                         "tif", source,
                                         [=](hssdk::ImageSaveOptions& options) {
                                             // This runs long after the loops have ended, on
                                             // options made for the case. The loop variables are
                                             // captured by value, as references to them would be
                                             // dangling by then.
                                             TiffSaveSettings settings = readTiffDefaults(options);
                                             settings.compression = compression;
                                             settings.bitDepth = depth;
                                             settings.segmentation = layout;
                                             settings.byteOrder = order;
                                             writeTiffSettings(options, settings);
                                         },
                                         allowed, {}, {}});
                    }
}

// The choices of the OpenEXR dialog: every compression of its list, with
// the owner and the comment, on grey, RGB and RGBA.
void addExrCases(std::vector<SaveCase>& cases) {
    for (int channels : {1, 3, 4})
        for (int32_t index = 0; index < int32_t(std::size(exrCompressions)); ++index) {
            const int32_t tag = exrCompressions[index].tagValue;
            Allowed allowed;
            // The other compressions keep a tolerance of 0, so their 32-bit floats must come back
            // unchanged.
            if (tag == 32952) allowed.ofSample = 1.0 / 32768;  // PXR24 keeps 24 bits of a float
            cases.push_back({"OpenEXR " + std::to_string(channels) + " channels, " + exrCompressions[index].text, "exr",
                             Image{channels, 32, 3},
                             [=](hssdk::ImageSaveOptions& options) {
                                 ExrSaveSettings settings = readExrSettings(options);
                                 // The dialog's list index is stored here, while the tag expected
                                 // back from the file is the table's value for it.
                                 settings.compression = index;
                                 settings.ownerOn = settings.commentOn = true;
                                 settings.owner = "Ann";
                                 settings.comment = "the courtyard at dusk";
                                 writeExrSettings(options, settings);
                             },
                             allowed, {{259, {tag}}}, {{315, "Ann"}, {270, "the courtyard at dusk"}}});
        }
}

// The choices of the JPEG dialog: the ends of its quality range and some
// between, on grey and RGB.
void addJpegCases(std::vector<SaveCase>& cases) {
    for (int channels : {1, 3})
        for (int32_t quality : {0, 1, 35, 70, 100}) {
            Allowed allowed;
            // Gives 2 steps for qualities 70 and 100, 8 for 35 and 24 for 0 and 1. The bounds are
            // upper limits for this smooth picture, and harsher content would need larger ones.
            allowed.meanSteps = quality >= 70 ? 2 : quality >= 35 ? 8 : 24;
            cases.push_back({"JPEG " + std::to_string(channels) + " channels, quality " + std::to_string(quality), "jpg",
                             Image{channels, 8, 1},
                             [=](hssdk::ImageSaveOptions& options) {
                                 JpegSaveSettings settings = readJpegSettings(options);
                                 // The quality goes through the same check as a number typed into
                                 // the dialog. If it were refused, the assertion would leave this
                                 // function before the write-back and mark the test as failed.
                                 ASSERT_TRUE(takeJpegQuality(settings, quality));
                                 writeJpegSettings(options, settings);
                             },
                             allowed, {}, {}});
        }
}

// Every choice the three dialogs offer, written back into save options as
// the editor makes them for Save As, saved by the save action the editor
// runs and read back by the load action it opens files with.
TEST_F(SaveOptionsTest, EveryChoiceOfTheDialogsIsSavedAndReadBack) {
    std::vector<SaveCase> cases;
    addTiffCases(cases);
    addExrCases(cases);
    addJpegCases(cases);
    hssdk::bindImageActionServices();
    hssdk::ImageFormatRegistry registry;
    registry.scan();
    helioscribe::testing::TempFolder folder;
    const int32_t width = 37, height = 21;  // more than one strip, tile and block
    // An assertion that fails in here returns from this function alone, so the remaining cases
    // still run.
    const auto saveAndReadBack = [&](const SaveCase& c) {
        const Picture saved = pictureOf(c.image, width, height);
        hssdk::ImageBuffer buffer(width, height, saved.channels, saved.bits, uint32_t(saved.format),
                                  c.image.channels >= 3 ? 2 : 1, "source", nullptr, 0);
        ASSERT_TRUE(hssdk::imageBufferServices->write(buffer.handle, 0, 0, width, height, saved.bytes.data(), 0));
        hssdk::ImageLayer layer;
        layer.addBuffer(buffer, "RGB");
        hssdk::Image image;
        image.addLayer(layer);
        hssdk::ImageSaveOptions options = makeOptions(c.image);
        // The mode is set before the write-back so that the TIFF choice can replace it with its
        // byte-order form. Set afterwards, it would wipe out the Motorola cases.
        options.setMode("w");
        c.choose(options);
        // Cases with the same extension share one file name, so each save overwrites the file of
        // the case before it.
        const std::string path = folder.file(std::string("choice.") + c.extension);
        hssdk::FormatRecord* record = registry.findByExtension(c.extension);
        ASSERT_NE(record, nullptr);
        {
            // The inner block ends the save action before the load action opens the same path, so
            // nothing of the save still holds the file at that point.
            hssdk::ImageSaveAction save(image, nullptr, record->createFile(), path.c_str(), c.extension, options,
                                        nullptr, nullptr, nullptr, "Helioscribe test");
            save.execute();
            ASSERT_FALSE(save.isFailed()) << save.getErrorMessage();
        }
        hssdk::ImageLoadAction load(path.c_str(), nullptr, nullptr);
        load.execute();
        ASSERT_FALSE(load.isFailed()) << load.getErrorMessage();
        const hssdk::ImageDocState state = load.getDocState();
        const hssdk::ImageDirectory back(hssdk::imageDocStateServices->getDirectory(state.handle));
        // The tags are taken from the loaded document, not from the options, so they prove that
        // the values went through the file.
        for (const auto& [tag, values] : c.tagsBack) EXPECT_EQ(valuesOf(back, tag), values) << "tag " << tag;
        for (const auto& [tag, text] : c.textsBack) EXPECT_EQ(textOf(back, tag), text) << "tag " << tag;

        const Picture read = pictureOf(state);
        ASSERT_EQ(read.width, width);
        ASSERT_EQ(read.height, height);
        ASSERT_FALSE(read.bytes.empty());
        // Grey may come back as RGB with equal channels; alpha stays alpha.
        ASSERT_TRUE(read.channels == saved.channels || (saved.channels == 1 && read.channels == 3))
            << read.channels << " channels";
        double worst = 0, sum = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                double largest = 0;
                // The largest channel comes from the saved picture and includes alpha. It is the
                // yardstick for the LogLuv tolerance.
                for (uint64_t s = 0; s < saved.channels; ++s) largest = std::max(largest, std::fabs(saved.at(x, y, s)));
                for (uint64_t r = 0; r < read.channels; ++r) {
                    // A grey picture that comes back as RGB is compared three times with its
                    // single channel, which also proves that the three are equal within the
                    // tolerance.
                    const double want = saved.at(x, y, saved.channels == 1 ? 0 : r), got = read.at(x, y, r);
                    const double off = std::fabs(got - want);
                    sum += off;
                    // The sum is updated before this line, so the lossy cases skip just the
                    // per-sample bound.
                    if (c.allowed.meanSteps > 0) continue;
                    const double bound = std::max(c.allowed.ofSample * std::fabs(want), c.allowed.ofPixel * largest);
                    // Keeps the largest excess over the bound, starting from 0. For a half-float
                    // sample of 10 the bound is 10/1024, about 0.0098: an error of 0.005 leaves
                    // the value alone, one of 0.02 raises it to about 0.01 and fails the case.
                    worst = std::max(worst, off - bound);
                }
            }
        EXPECT_LE(worst, 0.0) << "a sample is further off than the choice allows";
        if (c.allowed.meanSteps > 0) {
            // The mean is taken over the channels read back. For RGB that is 37 * 21 * 3 = 2331
            // samples, so a limit of 2 steps allows a total error of 4662.
            EXPECT_LE(sum / double(size_t(width) * size_t(height) * read.channels), c.allowed.meanSteps);
        }
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        saveAndReadBack(c);
    }
}

// The two entry functions are told apart by address and are not called here. Their bodies return
// different results, which keeps them from being merged into one function with a single address.
int64_t firstEntry(void*, void*) { return saveDialogOk; }
int64_t otherEntry(void*, void*) { return saveDialogCancel; }

// Objects of the plug-in kind live as long as their module.
SaveDialogPlugIn tiffPlugIn("Tiff Dialog", tiffSaveDialogName, firstEntry);
SaveDialogPlugIn exrPlugIn("OpenEXR Dialog", exrSaveDialogName, firstEntry);
SaveDialogPlugIn jpegPlugIn("Jpeg Dialog", jpegSaveDialogName, firstEntry);

// Runs the life of the entries through the naming services: init publishes a name, exit withdraws
// it, and a name that already belongs to someone else must survive both calls.
TEST_F(SaveOptionsTest, EntriesArePublishedAndOnlyTheirOwnWithdrawn) {
    SaveDialogPlugIn* plugIns[] = {&tiffPlugIn, &exrPlugIn, &jpegPlugIn};
    const char* names[] = {tiffSaveDialogName, exrSaveDialogName, jpegSaveDialogName};
    for (SaveDialogPlugIn* plugIn : plugIns) {
        EXPECT_STREQ(plugIn->kind(), "class");
        EXPECT_EQ(plugIn->init(), 1);
    }
    for (const char* name : names) {
        EXPECT_EQ(hssdk::namingServices->lookup(name), reinterpret_cast<void*>(&firstEntry)) << name;
        // The entry is published as a bare function, so looking for an object under the same name
        // finds nothing.
        EXPECT_EQ(hssdk::namingServices->lookupObject(name), nullptr) << name;
    }
    for (SaveDialogPlugIn* plugIn : plugIns) EXPECT_EQ(plugIn->exit(), 1);
    for (const char* name : names) EXPECT_EQ(hssdk::namingServices->lookup(name), nullptr) << name;

    // A name another module registered first stays that module's.
    ASSERT_EQ(hssdk::namingServices->add(tiffSaveDialogName, reinterpret_cast<void*>(&otherEntry), nullptr), 1);
    // Init reports success even though the name is taken. A caller can't tell from the result
    // whether the plug-in's own entry is the one published.
    EXPECT_EQ(tiffPlugIn.init(), 1);
    // Exit has to notice that the name holds another function and leave it alone. Removing by name
    // without that check would take away the other module's entry.
    EXPECT_EQ(tiffPlugIn.exit(), 1);
    EXPECT_EQ(hssdk::namingServices->lookup(tiffSaveDialogName), reinterpret_cast<void*>(&otherEntry));
    // The naming services outlive this test, so the borrowed name is removed to keep it from
    // affecting a later one.
    hssdk::namingServices->remove(tiffSaveDialogName);
}

} // namespace
