// Loads and saves through the core's action tables with the real
// image-format plug-in, both loaded as the programs load them. A host
// progress table stands in for the editor's, so cancellation can be forced.

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/SaveFile.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/TornSaves.h"
#include "helioscribe/testing/HostFiles.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/AppProgress.h"
#include "hssdk/Curve.h"
#include "hssdk/File.h"
#include "hssdk/FormatError.h"
#include "hssdk/Image.h"
#include "hssdk/ImageActions.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/ImageSaveOptions.h"
#include "hssdk/ServiceBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <windows.h>
#include <sddl.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using helioscribe::plugin::loadProgramPlugIns;
using helioscribe::plugin::Registry;
using helioscribe::testing::TempFolder;

// The host's progress objects: cancelled once `cancelAfter` steps were added
// (never for a negative count).
struct TestProgress {
    std::atomic<int> asked{0};  // how often the action asked whether it is cancelled
    float value = 0;
    int added = 0;
    int cancelAfter = -1;
    std::atomic<bool> cancelled{false};
    int count = 0;
    // Runs at every step added, before the cancellation is decided.
    std::function<void()> atStep;
    // Runs on the action's thread whenever it asks whether it is cancelled,
    // before the answer is read.
    std::function<void()> atAsk;
};
TestProgress* progressOf(void* p) { return static_cast<TestProgress*>(p); }

const hssdk::AppProgressServices testProgressTable = {
    [](int32_t) -> void* { return new TestProgress; },
    [](void*) {},
    [](void*) {},
    [](void* p) { progressOf(p)->cancelled = true; },
    [](void*, const char*) {},
    [](void*) -> const char* { return ""; },
    [](void* p) { return progressOf(p)->value; },
    [](void* p, float v) { progressOf(p)->value = v; },
    [](void* p, float v) {
        TestProgress* progress = progressOf(p);
        progress->value += v;
        if (progress->atStep) progress->atStep();
        if (++progress->added == progress->cancelAfter) progress->cancelled = true;
    },
    [](void* p) -> int32_t {
        TestProgress* progress = progressOf(p);
        ++progress->asked;
        if (progress->atAsk) progress->atAsk();
        return progress->cancelled;
    },
    [](void*) -> int32_t { return 1; },
    [](void*, float) -> void* { return nullptr; },
    [](void* p) -> void* {
        ++progressOf(p)->count;
        return p;
    },
    [](void* p) { --progressOf(p)->count; },
};

struct Pixels {
    int32_t width, height;
    uint64_t channels, bits;
    uint32_t format;
    std::vector<uint8_t> bytes;
};

// Samples that differ from row to row and channel to channel.
Pixels makePixels(int32_t width, int32_t height, uint64_t channels, uint64_t bits, uint32_t format) {
    Pixels p{width, height, channels, bits, format, {}};
    const uint64_t count = uint64_t(width) * height * channels;
    p.bytes.resize(count * bits / 8);
    for (uint64_t i = 0; i < count; ++i) {
        if (format == 3) {
            const float v = 0.01f + float(i % 97) * float(1 + i / (uint64_t(width) * channels));
            std::memcpy(&p.bytes[i * 4], &v, 4);
        } else if (bits == 16) {
            const uint16_t v = uint16_t(i * 257 + 3);
            std::memcpy(&p.bytes[i * 2], &v, 2);
        } else {
            p.bytes[i] = uint8_t(i * 7 + 1);
        }
    }
    return p;
}

// A little-endian TIFF made by hand: the bytes after the header, then one
// directory whose entries (in tag order) hold their value or, for more than
// one value, an offset into those bytes.
struct TiffEntry {
    uint16_t tag, type;
    uint32_t count, value;
};
std::string handMadeTiff(const std::string& data, const std::vector<TiffEntry>& entries) {
    auto put = [](std::string& to, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) to += char(value >> (8 * i));
    };
    std::string file = "II*";
    file += '\0';
    put(file, 8 + data.size(), 4);
    file += data;
    put(file, entries.size(), 2);
    for (const TiffEntry& e : entries) {
        put(file, e.tag, 2);
        put(file, e.type, 2);
        put(file, e.count, 4);
        put(file, e.value, 4);
    }
    put(file, 0, 4);
    return file;
}

// The format "forced": the stand-in's TIFF under another extension, whose
// "image" directory the test may change (or withhold) after the read, to
// force the load's failures on a real file.
std::function<void*(void*)> forceImageDirectory;
const hssdk::ImageFileServices* tifFileTable = nullptr;
hssdk::ImageFileFactoryServices forcedFactoryTable;
hssdk::ImageFileServices forcedFileTable;
const hssdk::FormatDescription forcedDescription = {0, "forced", "forced", nullptr, nullptr};
const char* const forcedNames[3] = {"helioscribe::format::factory::forced", "helioscribe::format::file::forced",
                                    "helioscribe::format::linebasedfile::forced"};

void publishForcedFormat(std::function<void*(void*)> force) {
    forceImageDirectory = std::move(force);
    const std::string prefix = "helioscribe::format::";
    tifFileTable = static_cast<const hssdk::ImageFileServices*>(hssdk::lookupServices((prefix + "file::tif").c_str()));
    forcedFactoryTable =
        *static_cast<const hssdk::ImageFileFactoryServices*>(hssdk::lookupServices((prefix + "factory::tif").c_str()));
    forcedFactoryTable.getDescriptions = [](void*) { return &forcedDescription; };
    forcedFileTable = *tifFileTable;
    forcedFileTable.getDirectory = [](void* file, const char* name) {
        void* directory = tifFileTable->getDirectory(file, name);
        return std::strcmp(name, "image") == 0 ? forceImageDirectory(directory) : directory;
    };
    auto* naming = helioscribe::system::NamingService::instance();
    naming->add(forcedNames[0], &forcedFactoryTable, hssdk::lookupServiceObject((prefix + "factory::tif").c_str()));
    naming->add(forcedNames[1], &forcedFileTable);
    naming->add(forcedNames[2], hssdk::lookupServices((prefix + "linebasedfile::tif").c_str()));
}

// The format "failing": the stand-in's TIFF under another extension whose
// row writes fail from row 2 on with a text naming the file it was opened
// with by its full path, as the stand-in's own texts name files.
std::string failingOpened;
const hssdk::ImageFileServices* tifFiles = nullptr;
const hssdk::LineBasedImageFileServices* tifLines = nullptr;
hssdk::ImageFileFactoryServices failingFactoryTable;
hssdk::ImageFileServices failingFileTable;
hssdk::LineBasedImageFileServices failingLineTable;
const hssdk::FormatDescription failingDescription = {0, "failing", "failing", nullptr, nullptr};
const char* const failingNames[3] = {"helioscribe::format::factory::failing", "helioscribe::format::file::failing",
                                     "helioscribe::format::linebasedfile::failing"};

void publishFailingFormat() {
    const std::string prefix = "helioscribe::format::";
    tifFiles = static_cast<const hssdk::ImageFileServices*>(hssdk::lookupServices((prefix + "file::tif").c_str()));
    tifLines = static_cast<const hssdk::LineBasedImageFileServices*>(
        hssdk::lookupServices((prefix + "linebasedfile::tif").c_str()));
    failingFactoryTable =
        *static_cast<const hssdk::ImageFileFactoryServices*>(hssdk::lookupServices((prefix + "factory::tif").c_str()));
    failingFactoryTable.getDescriptions = [](void*) { return &failingDescription; };
    failingFileTable = *tifFiles;
    failingFileTable.open = [](void* file, const char* name, const char* mode) {
        failingOpened = helioscribe::system::fullPath(name);
        return tifFiles->open(file, name, mode);
    };
    failingLineTable = *tifLines;
    failingLineTable.writeLines = [](void* file, const void* row, int32_t number) -> int32_t {
        if (number < 2) return tifLines->writeLines(file, row, number);
        hssdk::formatErrorServices->setMessage(("failing : can't write '" + failingOpened + "': disk full").c_str());
        return 0;
    };
    auto* naming = helioscribe::system::NamingService::instance();
    naming->add(failingNames[0], &failingFactoryTable, hssdk::lookupServiceObject((prefix + "factory::tif").c_str()));
    naming->add(failingNames[1], &failingFileTable);
    naming->add(failingNames[2], &failingLineTable);
}

void withdrawForcedFormat() {
    for (const char* name : forcedNames) helioscribe::system::NamingService::instance()->remove(name);
    for (const char* name : failingNames) helioscribe::system::NamingService::instance()->remove(name);
    forceImageDirectory = nullptr;
}

class ImageActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        helioscribe::system::NamingService::instance()->add(
            "hssdk::AppProgress", const_cast<hssdk::AppProgressServices*>(&testProgressTable));
        loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
        load = static_cast<const hssdk::ImageLoadActionServices*>(
            hssdk::namingServices->lookup("hssdk::ImageLoadAction"));
        save = static_cast<const hssdk::ImageSaveActionServices*>(
            hssdk::namingServices->lookup("hssdk::ImageSaveAction"));
        ASSERT_NE(load, nullptr);
        ASSERT_NE(save, nullptr);
        hssdk::bindImageActionServices();
    }

    void TearDown() override {
        withdrawForcedFormat();
        registry.unloadAll();
        helioscribe::system::NamingService::instance()->remove("hssdk::AppProgress");
        hssdk::bindServices();
        hssdk::bindImageActionServices();
        hssdk::namingServices = nullptr;
    }

    struct Result {
        bool failed, cancelled;
        uint64_t code;
        std::string message;
        hssdk::FileStamp stamp = {};
    };

    // An image of the pixels and save options whose image directory
    // describes them, with the given extra tags.
    struct SaveInput {
        hssdk::Image image;
        hssdk::ImageSaveOptions options;
    };
    static SaveInput saveInput(const Pixels& p, int32_t orientation = 0, int32_t compression = 0,
                               int32_t photometric = 0) {
        hssdk::ImageBuffer buffer(p.width, p.height, p.channels, p.bits, p.format, p.channels >= 3 ? 2 : 1, "source",
                                  nullptr, 0);
        EXPECT_TRUE(hssdk::imageBufferServices->write(buffer.handle, 0, 0, p.width, p.height, p.bytes.data(), 0));
        hssdk::ImageLayer layer;
        layer.addBuffer(buffer, "RGB");
        SaveInput input;
        input.image.addLayer(layer);
        hssdk::ImageDirectory directory;
        hssdk::ImageDirectoryEntry bits(258, hssdk::entryShort, 0), format(339, hssdk::entryShort, 0);
        for (uint64_t c = 0; c < p.channels; ++c) {
            bits.append(int32_t(p.bits));
            format.append(int32_t(p.format));
        }
        directory.add(bits);
        directory.add(format);
        directory.addEntry(262, hssdk::entryShort, 1, photometric ? photometric : p.channels >= 3 ? 2 : 1);
        if (compression) directory.addEntry(259, hssdk::entryShort, 1, compression);
        if (orientation) directory.addEntry(274, hssdk::entryShort, 1, orientation);
        input.options.setDirectory("image", directory);
        return input;
    }

    // Saves the pixels with the given extra tags through the save table.
    Result saveImage(const Pixels& p, const std::string& path, const char* type, int32_t orientation = 0,
                     void* const* curves = nullptr, TestProgress* progress = nullptr, int32_t compression = 0,
                     int32_t photometric = 0) {
        const SaveInput input = saveInput(p, orientation, compression, photometric);
        void* handle = save->create(input.image.handle, curves, nullptr, path.c_str(), type, input.options.handle,
                                    nullptr, nullptr, progress, "Helioscribe test");
        save->addRef(handle);
        save->execute(handle);
        Result r{save->isFailed(handle) != 0, save->isCancelled(handle) != 0, save->getErrorCode(handle),
                 save->getErrorMessage(handle), save->getFileStamp(handle)};
        // As a host that showed the text and the error.
        save->settle(handle, hssdk::TornSaveAnswer::keep);
        save->release(handle);
        return r;
    }

    // Loads into a state the caller keeps (one reference of its own).
    Result loadImage(const std::string& path, hssdk::ImageDocState& state, TestProgress* progress = nullptr) {
        void* handle = load->create(path.c_str(), nullptr, progress);
        load->addRef(handle);
        load->execute(handle);
        Result r{load->isFailed(handle) != 0, load->isCancelled(handle) != 0, load->getErrorCode(handle),
                 load->getErrorMessage(handle)};
        state = hssdk::ImageDocState(load->getDocState(handle));
        load->settle(handle, hssdk::TornSaveAnswer::keep);
        load->release(handle);
        return r;
    }

    // The names of the files in the test folder.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const std::string& path : hssdk::File::list(folder.file("*")))
            if (hssdk::File::getFileName(path)[0] != '.') names.push_back(hssdk::File::getFileName(path));
        return names;
    }

    std::vector<uint8_t> sourceBytes(const hssdk::ImageDocState& state) {
        hssdk::Image image(hssdk::imageDocStateServices->getImage(state.handle));
        hssdk::ImageBuffer buffer = image.getLayer(0).getBuffer(0);
        const auto& table = *hssdk::imageBufferServices;
        std::vector<uint8_t> bytes(table.getBytesPerRow(buffer.handle) * uint64_t(table.getHeight(buffer.handle)));
        EXPECT_TRUE(table.read(buffer.handle, 0, 0, table.getWidth(buffer.handle), table.getHeight(buffer.handle),
                               bytes.data(), 0));
        return bytes;
    }

    static hssdk::ImageDirectory directoryOf(const hssdk::ImageDocState& state) {
        return hssdk::ImageDirectory(hssdk::imageDocStateServices->getDirectory(state.handle));
    }

    static std::vector<int32_t> values(const hssdk::ImageDirectory& directory, uint32_t tag) {
        std::vector<int32_t> result;
        hssdk::ImageDirectoryEntry entry = directory.find(tag);
        for (uint64_t i = 0; entry.handle && i < entry.getCount(); ++i) result.push_back(entry.getInt(i));
        return result;
    }

    Registry registry;
    TempFolder folder;
    const hssdk::ImageLoadActionServices* load = nullptr;
    const hssdk::ImageSaveActionServices* save = nullptr;
};

// Each kind of sample round-trips through a TIFF with the tags that describe
// it; Orientation 4 is stored bottom-up in the file and arrives top-down,
// saying 1.
TEST_F(ImageActionTest, SavedImagesLoadWithTheirTagsAndPixels) {
    struct Case {
        const char* name;
        uint64_t channels, bits;
        uint32_t format;
        int32_t orientation;
        int32_t photometric;
        int32_t width = 37, height = 40;
    } cases[] = {
        {"rgb8", 3, 8, 1, 0, 2},  {"grey16", 1, 16, 1, 0, 1}, {"float", 3, 32, 3, 0, 2},
        {"flipped", 3, 8, 1, 4, 2}, {"rgba8", 4, 8, 1, 1, 2},
        {"wide", 1, 8, 1, 0, 1, 70000, 2},  // a width that needs a LONG
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels p = makePixels(c.width, c.height, c.channels, c.bits, c.format);
        const std::string path = folder.file(std::string(c.name) + ".tif");
        const Result saved = saveImage(p, path, "tif", c.orientation);
        ASSERT_FALSE(saved.failed) << saved.message;
        hssdk::ImageDocState state(nullptr);
        const Result loaded = loadImage(path, state);
        ASSERT_FALSE(loaded.failed) << loaded.message;
        EXPECT_FALSE(loaded.cancelled);
        EXPECT_EQ(sourceBytes(state), p.bytes);
        const hssdk::ImageDirectory directory = directoryOf(state);
        EXPECT_EQ(values(directory, 258), std::vector<int32_t>(c.channels, int32_t(c.bits)));
        EXPECT_EQ(values(directory, 339), std::vector<int32_t>(c.channels, int32_t(c.format)));
        EXPECT_EQ(values(directory, 262), std::vector<int32_t>{c.photometric});
        EXPECT_EQ(values(directory, 274), c.orientation ? std::vector<int32_t>{1} : std::vector<int32_t>{});
        EXPECT_NE(hssdk::imageDocStateServices->getDisplayBuffer(state.handle), nullptr);
        if (c.format != 3) {
            EXPECT_EQ(hssdk::imageDocStateServices->getParam1(state.handle), 0.0);
            EXPECT_EQ(hssdk::imageDocStateServices->getParam3(state.handle), 1.0);
        }
    }
}

// Display values of float images: the range picks the gamma, the sampled
// brightness the exposure; an image without positive luminance stays finite.
TEST_F(ImageActionTest, FloatImagesGetTheirDisplayValues) {
    struct Case {
        float dark, bright;
        double gamma, exposure;
    } cases[] = {
        {0.01f, 5.0f, 2.2, -std::log2(5.0 * 1.1764705882352942)},  // range 500
        {0.5f, 0.5f, 1.0, 0.0},                                     // range 1, mean below 0.8
        {0.0f, 0.0f, 1.0, 0.0},                                     // nothing positive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bright);
        // One dark pixel in a corner that no sample point hits.
        Pixels p = makePixels(20, 20, 1, 32, 3);
        for (size_t i = 0; i < 400; ++i) std::memcpy(&p.bytes[i * 4], i == 0 ? &c.dark : &c.bright, 4);
        const std::string path = folder.file("display.tif");
        ASSERT_FALSE(saveImage(p, path, "tif").failed);
        hssdk::ImageDocState state(nullptr);
        ASSERT_FALSE(loadImage(path, state).failed);
        const double stops = hssdk::imageDocStateServices->getParam1(state.handle);
        EXPECT_TRUE(std::isfinite(stops));
        EXPECT_NEAR(hssdk::imageDocStateServices->getParam3(state.handle), c.gamma, 1e-12);
        EXPECT_NEAR(hssdk::imageDocStateServices->getParam2(state.handle), c.exposure, 1e-6);
    }
}

TEST_F(ImageActionTest, LoadFailuresGiveTheirCodeAndText) {
    folder.write("broken.tif", "II*\0garbage");
    struct Case {
        std::string path;
        uint64_t code;
        std::string message;
    } cases[] = {
        {folder.file("picture.unknownext"), 2, "unknownext"},
        {folder.file("noextension"), 2, ""},
        {folder.file("missing.tif"), 1, ""},
        {folder.file("broken.tif"), 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        hssdk::ImageDocState state(nullptr);
        TestProgress progress;
        const Result r = loadImage(c.path, state, &progress);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.code, c.code);
        if (c.code == 2) EXPECT_EQ(r.message, c.message);
        else EXPECT_FALSE(r.message.empty());
        // A failed load with a progress object reports itself cancelled too.
        EXPECT_TRUE(r.cancelled);
    }
}

// The side file is named by the last extension, for saving and loading alike.
TEST_F(ImageActionTest, SideCurvesFollowTheImageWithItsLastExtension) {
    const double values[3][3] = {{0, 0.5, 1}, {0, 0.25, 1}, {0, 0.75, 1}};
    void* curves[3];
    for (int c = 0; c < 3; ++c)
        curves[c] = hssdk::curveServices->addRef(hssdk::discreteCurveServices->createFromValues(values[c], 3));
    const Pixels p = makePixels(8, 8, 3, 8, 1);
    const std::string path = folder.file("shot.final.tif");
    ASSERT_FALSE(saveImage(p, path, "tif", 0, curves).failed);
    EXPECT_TRUE(hssdk::File::exists(folder.file("shot.final.crv")));
    EXPECT_FALSE(hssdk::File::exists(folder.file("shot.crv")));
    hssdk::ImageDocState state(nullptr);
    ASSERT_FALSE(loadImage(path, state).failed);
    for (int c = 0; c < 3; ++c) {
        void* curve = hssdk::imageDocStateServices->getCurve(state.handle, c);
        ASSERT_NE(curve, nullptr);
        EXPECT_DOUBLE_EQ(hssdk::curveServices->evaluate(curve, 0.5), values[c][1]);
    }
    for (void* curve : curves) hssdk::curveServices->release(curve);
}

// An existing image and its side file are replaced only by a complete save;
// a failed or cancelled one leaves both as they were and no file behind.
TEST_F(ImageActionTest, SaveOverAnExistingFileReplacesItOnlyOnSuccess) {
    const double values[2] = {0, 1};
    void* curves[3] = {hssdk::curveServices->addRef(hssdk::discreteCurveServices->createFromValues(values, 2)),
                       nullptr, nullptr};
    const std::string path = folder.file("keep.tif");
    folder.write("keep.tif", "old image");
    folder.write("keep.crv", "old curves");

    // A compression the writer refuses fails the save once the new file exists.
    const Result refused = saveImage(makePixels(40, 40, 3, 8, 1), path, "tif", 0, curves, nullptr, 7);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(refused.code, 1u);
    TestProgress cancelling;
    cancelling.cancelAfter = 1;
    const Result cancelled = saveImage(makePixels(40, 80, 3, 8, 1), path, "tif", 0, curves, &cancelling);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.failed);
    EXPECT_EQ(folder.read("keep.tif"), "old image");
    EXPECT_EQ(folder.read("keep.crv"), "old curves");
    EXPECT_EQ(files(), (std::vector<std::string>{"keep.crv", "keep.tif"}));

    ASSERT_FALSE(saveImage(makePixels(40, 40, 3, 8, 1), path, "tif", 0, curves).failed);
    EXPECT_NE(folder.read("keep.tif"), "old image");
    EXPECT_NE(folder.read("keep.crv"), "old curves");
    EXPECT_EQ(files(), (std::vector<std::string>{"keep.crv", "keep.tif"}));
    hssdk::curveServices->release(curves[0]);
}

// A save killed at any moment leaves its scratch file and its mark, which
// no process holds once it has ended: the next save of that target removes
// what such saves left, whatever process now has the id the mark names, and
// leaves what a save that runs (its mark held) has there.
TEST_F(ImageActionTest, ASaveRemovesWhatAKilledSaveOfItsTargetLeft) {
    const std::string path = folder.file("big.tif");
    folder.write("big.tif", "old image");
    const auto mark = [&](int n) {
        return "helioscribe save\nprocess " + std::to_string(GetCurrentProcessId()) + " 1 HERE\ntarget " + path +
               "\nscratch ~~helio~" + std::to_string(n) + "~big.tif\n";
    };
    folder.write("~~helio~1~big.tif.lock", "");  // killed before it named its scratch file
    folder.write("~~helio~1~big.tif", "");
    folder.write("~~helio~2~big.tif.lock", mark(2));
    folder.write("~~helio~2~big.tif", "the whole new picture");
    folder.write("~~helio~3~big.tif.lock", mark(3));
    folder.write("~~helio~3~big.tif", "a running save's picture");
    HANDLE running = CreateFileW(helioscribe::system::utf8ToWide(folder.file("~~helio~3~big.tif.lock")).c_str(),
                                 GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    ASSERT_FALSE(saveImage(makePixels(40, 40, 3, 8, 1), path, "tif", 0).failed);
    CloseHandle(running);
    EXPECT_NE(folder.read("big.tif"), "old image");
    std::vector<std::string> left = files();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"big.tif", "~~helio~3~big.tif", "~~helio~3~big.tif.lock"}));
}

// A load of a file that a save left torn reads nothing: it ends cancelled,
// telling in its text of the copies kept, and holds the save until the host
// settles it. Answered with putBack, the old copy's bytes go back into the
// file itself, which its second name shows too, and the save is settled; a
// put back that cannot be done (another program holds the file) says why
// and settles nothing: the next load tells again. Settled, the file loads.
TEST_F(ImageActionTest, ALoadOfATornFileReadsNothingUntilTheSaveIsSettled) {
    const std::string path = folder.file("torn.tif");
    ASSERT_FALSE(saveImage(makePixels(8, 8, 3, 8, 1), path, "tif", 0).failed);
    const std::string before = folder.read("torn.tif");
    ASSERT_TRUE(CreateHardLinkW(helioscribe::system::utf8ToWide(folder.file("second.tif")).c_str(),
                                helioscribe::system::utf8ToWide(path).c_str(), nullptr));
    const helioscribe::testing::TornSaveFiles kept =
        helioscribe::testing::tearSave(path, std::string(before.size() + 64, 'n'), before.size() / 2);
    ASSERT_FALSE(kept.old.empty()) << "the save did not end torn";
    struct Told {
        std::string text;
        bool cancelled;
        hssdk::TornFileState state;
        std::string failure;
    };
    // The load's text and what its put back answered, the file held by
    // another program meanwhile or not.
    const auto loadAndPutBack = [&](bool held) {
        void* handle = load->create(path.c_str(), nullptr, nullptr);
        load->addRef(handle);
        load->execute(handle);
        Told told{load->getText(handle), load->isCancelled(handle) != 0, load->tornFileState(handle), ""};
        HANDLE file = held ? CreateFileW(helioscribe::system::utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, 0, nullptr)
                           : INVALID_HANDLE_VALUE;
        told.failure = load->settle(handle, hssdk::TornSaveAnswer::putBack);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        load->release(handle);
        return told;
    };
    const Told first = loadAndPutBack(true);
    EXPECT_NE(first.text.find("its old copy '" + kept.old + "'"), std::string::npos) << first.text;
    EXPECT_TRUE(first.cancelled) << "the torn file was read";
    EXPECT_EQ(first.state, hssdk::TornFileState::torn);
    EXPECT_EQ(first.failure.rfind("Could not put back what '" + path + "' held before: ", 0), 0u) << first.failure;
    // While a program holds the torn save to tell it, a load elsewhere
    // reads nothing and says why.
    {
        void* telling = load->addRef(load->create(path.c_str(), nullptr, nullptr));
        load->execute(telling);
        ASSERT_NE(std::string(load->getText(telling)), "");
        void* other = load->addRef(load->create(path.c_str(), nullptr, nullptr));
        load->execute(other);
        EXPECT_TRUE(load->isFailed(other)) << "the torn file was read while its warning was up";
        EXPECT_EQ(std::string(load->getErrorMessage(other)),
                  "'" + path + "' is not opened now: a save of it stopped midway, and a warning about what it left "
                  "is waiting for an answer. Open it again once that warning is answered.");
        EXPECT_EQ(std::string(load->getText(other)), "");
        load->release(other);
        load->release(telling);
    }
    // Held by a program that tells nothing (a scanner), the stopped save's
    // mark keeps the file unread all the same, and the load says who holds it.
    {
        HANDLE scanner = CreateFileW(helioscribe::system::utf8ToWide(kept.scratch + ".lock").c_str(), GENERIC_READ,
                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
        void* other = load->addRef(load->create(path.c_str(), nullptr, nullptr));
        load->execute(other);
        CloseHandle(scanner);
        EXPECT_TRUE(load->isFailed(other)) << "the torn file was read";
        EXPECT_EQ(std::string(load->getErrorMessage(other)),
                  "'" + path + "' is not opened now: a save of it stopped midway, and another program holds the "
                  "files that save left. Open it again once that program has let them go.");
        load->release(other);
    }
    const Told again = loadAndPutBack(false);
    EXPECT_FALSE(again.text.empty()) << "not told again after a put back that failed";
    EXPECT_EQ(again.failure, "");
    EXPECT_TRUE(folder.read("torn.tif") == before);
    EXPECT_TRUE(folder.read("second.tif") == before);
    hssdk::ImageDocState state;
    const Result settled = loadImage(path, state);
    EXPECT_FALSE(settled.failed || settled.cancelled) << settled.message;
    std::vector<std::string> left = files();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"second.tif", "torn.tif", helioscribe::system::fileName(kept.scratch),
                                              helioscribe::system::fileName(kept.old)}));
}

// The warning of a load is looked at again when the host's box about it
// comes up (examineTorn): a file written whole since the load found it
// torn is told as written since, offering no put back.
TEST_F(ImageActionTest, ALoadsWarningIsLookedAtAgainWhenItsBoxComesUp) {
    const std::string path = folder.file("torn.tif");
    ASSERT_FALSE(saveImage(makePixels(8, 8, 3, 8, 1), path, "tif", 0).failed);
    const std::string before = folder.read("torn.tif");
    ASSERT_TRUE(CreateHardLinkW(helioscribe::system::utf8ToWide(folder.file("second.tif")).c_str(),
                                helioscribe::system::utf8ToWide(path).c_str(), nullptr));
    ASSERT_FALSE(helioscribe::testing::tearSave(path, std::string(before.size() + 64, 'n'), before.size() / 2)
                     .old.empty());
    void* handle = load->addRef(load->create(path.c_str(), nullptr, nullptr));
    load->execute(handle);
    EXPECT_EQ(load->tornFileState(handle), hssdk::TornFileState::torn);
    ASSERT_TRUE(helioscribe::testing::writeFileBytes(path, "a whole picture written since"));
    load->examineTorn(handle);
    EXPECT_EQ(load->tornFileState(handle), hssdk::TornFileState::writtenSince);
    EXPECT_NE(std::string(load->getText(handle)).find("has been written since the save stopped"), std::string::npos)
        << load->getText(handle);
    load->settle(handle, hssdk::TornSaveAnswer::keep);
    load->release(handle);
}

namespace {

// Whether the save's scratch file for the name is written and closed: the
// save puts it in place next.
bool scratchWritten(const TempFolder& folder, const std::string& name) {
    for (const std::string& path : hssdk::File::list(folder.file("~~helio~*~" + name))) {
        HANDLE file = CreateFileW(helioscribe::system::utf8ToWide(path).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        LARGE_INTEGER size{};
        const bool written = GetFileSizeEx(file, &size) && size.QuadPart > 0;
        CloseHandle(file);
        if (written) return true;
    }
    return false;
}

} // namespace

// A load of a file that another program has open to write into it (here a
// save of this process stopped while it copies the file's old data, as
// another editor's save may be) or holds against readers a moment waits for
// it, and then reads what the file holds: never fails with the system's
// reason for the sharing. One held longer than the load waits says so in
// the load's own words.
TEST_F(ImageActionTest, ALoadWaitsForAProgramThatHasItsFileOpenAMoment) {
    const std::string path = folder.file("photo.tif");
    const Pixels old = makePixels(16, 16, 3, 8, 1);
    Pixels fresh = old;
    for (uint8_t& sample : fresh.bytes) sample = uint8_t(255 - sample);
    ASSERT_FALSE(saveImage(fresh, folder.file("fresh.tif"), "tif").failed);
    const std::string freshBytes = folder.read("fresh.tif");
    const struct {
        const char* what;
        bool saving;   // else held by a program alone
        bool letGo;    // once the load waits
    } cases[] = {
        {"a save copying its old data", true, true},
        {"a program holding it alone a moment", false, true},
        {"a program holding it alone for good", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(saveImage(old, path, "tif").failed);
        if (!helioscribe::system::fileExists(folder.file("second.tif"))) {
            ASSERT_TRUE(CreateHardLinkW(helioscribe::system::utf8ToWide(folder.file("second.tif")).c_str(),
                                        helioscribe::system::utf8ToWide(path).c_str(), nullptr));
        }
        std::unique_ptr<helioscribe::testing::SaveHeldWhileCopying> save;
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.saving) {
            save = std::make_unique<helioscribe::testing::SaveHeldWhileCopying>(path, freshBytes);
            ASSERT_TRUE(save->stopped());
        } else {
            holder = CreateFileW(helioscribe::system::utf8ToWide(path).c_str(), GENERIC_READ, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }
        // Let go once the load has come back to the file a few times: from
        // the load's own wait, so that it happens while the load waits,
        // however busy the machine (a thread of the test could be kept from
        // running until the load gave up).
        TestProgress progress;
        progress.atAsk = [&] {
            if (!c.letGo || progress.asked != 3) return;
            if (save) save->finish();
            if (holder != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(holder, INVALID_HANDLE_VALUE));
        };
        hssdk::ImageDocState state;
        const Result loaded = loadImage(path, state, &progress);
        save.reset();
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        if (!c.letGo) {
            EXPECT_TRUE(loaded.failed);
            EXPECT_EQ(loaded.message, "'" + path + "' is not opened now: another program holds it. Open it again "
                                      "once that program has let it go.");
            continue;
        }
        ASSERT_FALSE(loaded.failed || loaded.cancelled) << loaded.message;
        EXPECT_EQ(sourceBytes(state), c.saving ? fresh.bytes : old.bytes);
    }
}

// A save whose file another program holds against writers a moment (a
// reader) waits for it, a few seconds at most, and then puts its picture in
// place; cancelled while it waits, it ends cancelled, the file as it was
// and nothing of the save's left beside it.
TEST_F(ImageActionTest, ASaveWaitsForAProgramThatHoldsItsFileAMoment) {
    const std::string path = folder.file("photo.tif");
    const Pixels old = makePixels(16, 16, 3, 8, 1);
    Pixels fresh = old;
    for (uint8_t& sample : fresh.bytes) sample = uint8_t(255 - sample);
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled while it waits" : "let go while it waits");
        ASSERT_FALSE(saveImage(old, path, "tif").failed);
        const std::string oldBytes = folder.read("photo.tif");
        HANDLE holder = CreateFileW(helioscribe::system::utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        // Once the scratch file is written, the save's looks while it waits
        // for the file are counted; at the third, from the save's own wait
        // (so while it waits, however busy the machine), it is cancelled or
        // the file let go.
        TestProgress progress;
        int waiting = 0;
        progress.atAsk = [&] {
            if (waiting < 0 || !scratchWritten(folder, "photo.tif") || ++waiting < 3) return;
            waiting = -1;
            if (cancel)
                progress.cancelled = true;
            else
                CloseHandle(std::exchange(holder, INVALID_HANDLE_VALUE));
        };
        const Result saved = saveImage(fresh, path, "tif", 0, nullptr, &progress);
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        EXPECT_FALSE(saved.failed) << saved.message;
        EXPECT_EQ(saved.cancelled, cancel);
        EXPECT_EQ(files(), (std::vector<std::string>{"photo.tif"}));
        if (cancel) {
            EXPECT_TRUE(folder.read("photo.tif") == oldBytes);
            continue;
        }
        hssdk::ImageDocState state;
        ASSERT_FALSE(loadImage(path, state).failed);
        EXPECT_EQ(sourceBytes(state), fresh.bytes);
    }
}

// A save to a new name writes a scratch file beside it, marked as this
// process's while the save runs, and puts it in place only once complete:
// a cancelled or failed save leaves what another program saved under that
// name meanwhile, and nothing of its own.
TEST_F(ImageActionTest, AFailedOrCancelledSaveLeavesWhatAnotherProgramSavedMeanwhile) {
    publishFailingFormat();
    const std::string mark = ".lock";
    struct Case {
        const char* what;
        const char* name;
        const char* type;
        int cancelAfter;
    } cases[] = {
        {"cancelled", "new.tif", "tif", 1},
        {"failed", "new.failing", "failing", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> midway;
        TestProgress progress;
        progress.cancelAfter = c.cancelAfter;
        progress.atStep = [&] {
            if (!midway.empty()) return;
            midway = files();
            folder.write(c.name, "another program's picture");
        };
        const Result r = saveImage(makePixels(30, 100, 3, 8, 1), folder.file(c.name), c.type, 0, nullptr, &progress);
        EXPECT_EQ(r.cancelled, c.cancelAfter > 0);
        EXPECT_EQ(r.failed, c.cancelAfter < 0);
        const std::string scratch = std::string("~~helio~1~") + c.name;
        EXPECT_NE(std::find(midway.begin(), midway.end(), scratch), midway.end());
        EXPECT_NE(std::find(midway.begin(), midway.end(), scratch + mark), midway.end());
        EXPECT_EQ(std::find(midway.begin(), midway.end(), c.name), midway.end());
        EXPECT_EQ(folder.read(c.name), "another program's picture");
        EXPECT_EQ(files(), std::vector<std::string>{c.name});
        DeleteFileW(helioscribe::system::utf8ToWide(folder.file(c.name)).c_str());
    }
}

// A replaced file keeps what it was beyond its data: a read-only one is
// refused with code 2 and stays; a hidden one stays hidden; one whose
// access rules a new file would not get keeps them; every name of a file
// with a second hard link shows the new picture.
TEST_F(ImageActionTest, ReplacingAFileKeepsItsAttributesRulesAndNames) {
    const std::string path = folder.file("photo.tif");
    const std::wstring wide = helioscribe::system::utf8ToWide(path);
    const auto security = [](const std::string& file) {
        DWORD size = 0;
        const std::wstring name = helioscribe::system::utf8ToWide(file);
        GetFileSecurityW(name.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
        std::vector<BYTE> sd(size);
        if (size && !GetFileSecurityW(name.c_str(), DACL_SECURITY_INFORMATION, sd.data(), size, &size)) sd.clear();
        wchar_t* text = nullptr;
        std::string result;
        if (!sd.empty() &&
            ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                 &text, nullptr)) {
            result = helioscribe::system::wideToUtf8(text);
            LocalFree(text);
        }
        return result;
    };
    const auto userSid = [] {
        HANDLE token = nullptr;
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
        BYTE buffer[256];
        DWORD size = sizeof buffer;
        std::string text;
        wchar_t* sid = nullptr;
        if (GetTokenInformation(token, TokenUser, buffer, size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
            text = helioscribe::system::wideToUtf8(sid);
            LocalFree(sid);
        }
        CloseHandle(token);
        return text;
    };
    auto saved = [&](const std::string& file) {
        const std::string bytes = folder.read(file);
        return bytes.size() > 4 && (bytes.compare(0, 2, "II") == 0 || bytes.compare(0, 2, "MM") == 0);
    };

    {
        SCOPED_TRACE("read-only");
        folder.write("photo.tif", "old image");
        ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
        const Result r = saveImage(makePixels(16, 16, 3, 8, 1), path, "tif");
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.code, 2u);
        EXPECT_EQ(r.message, path);
        EXPECT_TRUE(folder.read("photo.tif") == "old image") << "replaced";
        EXPECT_EQ(files(), std::vector<std::string>{"photo.tif"});
        EXPECT_TRUE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(wide.c_str());
    }
    // Which file a name stands for: a file that keeps nothing special takes
    // the new file in one step, so a kill leaves the old one or the new one.
    const auto identity = [&] {
        HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        BY_HANDLE_FILE_INFORMATION information{};
        GetFileInformationByHandle(file, &information);
        CloseHandle(file);
        return (uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    };
    {
        SCOPED_TRACE("hidden");
        folder.write("photo.tif", "old image");
        ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
        const uint64_t before = identity();
        ASSERT_FALSE(saveImage(makePixels(16, 16, 3, 8, 1), path, "tif").failed);
        EXPECT_TRUE(saved("photo.tif"));
        EXPECT_NE(identity(), before) << "written into the old file";
        EXPECT_TRUE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN);
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(wide.c_str());
    }
    {
        SCOPED_TRACE("open to its owner alone");
        folder.write("photo.tif", "old image");
        const std::string sid = userSid();
        ASSERT_FALSE(sid.empty());
        PSECURITY_DESCRIPTOR own = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            helioscribe::system::utf8ToWide("D:(A;;FA;;;" + sid + ")").c_str(), SDDL_REVISION_1, &own, nullptr));
        ASSERT_TRUE(SetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, own));
        LocalFree(own);
        const std::string before = security(path);
        folder.write("fresh.tif", "");
        ASSERT_NE(before, security(folder.file("fresh.tif")));
        DeleteFileW(helioscribe::system::utf8ToWide(folder.file("fresh.tif")).c_str());
        ASSERT_FALSE(saveImage(makePixels(16, 16, 3, 8, 1), path, "tif").failed);
        EXPECT_TRUE(saved("photo.tif"));
        EXPECT_EQ(security(path), before);
        EXPECT_EQ(files(), std::vector<std::string>{"photo.tif"});
        DeleteFileW(wide.c_str());
    }
    {
        SCOPED_TRACE("hard link");
        folder.write("photo.tif", "old image");
        ASSERT_TRUE(CreateHardLinkW(helioscribe::system::utf8ToWide(folder.file("other.tif")).c_str(), wide.c_str(),
                                    nullptr));
        ASSERT_FALSE(saveImage(makePixels(16, 16, 3, 8, 1), path, "tif").failed);
        EXPECT_TRUE(saved("photo.tif"));
        EXPECT_TRUE(folder.read("other.tif") == folder.read("photo.tif")) << "the second name keeps the old data";
        std::vector<std::string> left = files();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"other.tif", "photo.tif"}));
        DeleteFileW(wide.c_str());
        DeleteFileW(helioscribe::system::utf8ToWide(folder.file("other.tif")).c_str());
    }
}

// A symbolic link stays a link to the file it names, which holds the new
// picture; a link to a missing file gets that file made; a link that leads
// round in a circle is refused with a text that says so, leaving nothing.
TEST_F(ImageActionTest, SymbolicLinksLeadTheSaveToTheFileTheyName) {
    const std::string path = folder.file("photo.tif");
    ASSERT_TRUE(CreateDirectoryW(helioscribe::system::utf8ToWide(folder.file("real")).c_str(), nullptr));
    folder.write("real\\photo.tif", "old image");
    if (!helioscribe::testing::makeLinkTo("real/photo.tif", path) ||
        !helioscribe::testing::makeLinkTo("real/new.tif", folder.file("dangling.tif")) ||
        !helioscribe::testing::makeLinkTo("loop.tif", folder.file("loop.tif")))
        GTEST_SKIP() << "no symbolic links can be made here";
    const auto saved = [&](const std::string& file) {
        const std::string bytes = folder.read(file);
        return bytes.size() > 4 && bytes.compare(0, 2, "II") == 0;
    };
    ASSERT_FALSE(saveImage(makePixels(16, 16, 3, 8, 1), path, "tif").failed);
    EXPECT_TRUE(saved("real\\photo.tif"));
    EXPECT_EQ(helioscribe::system::saveTarget(path), folder.file("real\\photo.tif"));

    ASSERT_FALSE(saveImage(makePixels(16, 16, 3, 8, 1), folder.file("dangling.tif"), "tif").failed);
    EXPECT_TRUE(saved("real\\new.tif"));
    EXPECT_EQ(helioscribe::system::saveTarget(folder.file("dangling.tif")), folder.file("real\\new.tif"));

    const Result loop = saveImage(makePixels(16, 16, 3, 8, 1), folder.file("loop.tif"), "tif");
    EXPECT_TRUE(loop.failed);
    EXPECT_EQ(loop.code, 1u);
    EXPECT_EQ(loop.message, "can't save '" + folder.file("loop.tif") + "': Too many levels of links.");

    std::vector<std::string> left = files();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dangling.tif", "photo.tif", "real"}));
    left = hssdk::File::list(folder.file("real\\*.tif"));
    EXPECT_EQ(left.size(), 2u);
}

// A target that a save must write into (here one with a second name) and
// that another program holds (a viewer that reads it, another save writing
// into it) refuses the save with code 2, and nothing of the save is left.
TEST_F(ImageActionTest, AHeldTargetRefusesTheSaveAndNothingIsLeft) {
    const std::string path = folder.file("photo.tif");
    folder.write("photo.tif", "old image");
    ASSERT_TRUE(CreateHardLinkW(helioscribe::system::utf8ToWide(folder.file("other.tif")).c_str(),
                                helioscribe::system::utf8ToWide(path).c_str(), nullptr));
    const struct {
        const char* what;
        DWORD access;
    } holders[] = {{"a viewer", GENERIC_READ}, {"another save", GENERIC_READ | GENERIC_WRITE}};
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.what);
        HANDLE held = CreateFileW(helioscribe::system::utf8ToWide(path).c_str(), holder.access, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const Result r = saveImage(makePixels(16, 16, 3, 8, 1), path, "tif");
        CloseHandle(held);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.code, 2u);
        EXPECT_EQ(r.message, path);
        EXPECT_EQ(folder.read("photo.tif"), "old image");
        std::vector<std::string> left = files();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"other.tif", "photo.tif"}));
    }
}

// A disk that fills while the picture is written into its target (one with
// a second name): where the old picture can be put back, the save fails with
// the disk named full and nothing left; where it cannot, the target is
// torn, the save fails with code 3 naming where the saved picture and the
// old one are kept, and both stay. That is told once, not again by the next
// open of the file.
TEST_F(ImageActionTest, ADiskFullWhileWritingIntoTheTargetKeepsBothPicturesWhole) {
    using FillDisk = void (*)(int64_t, int32_t);
    const auto fillDisk = reinterpret_cast<FillDisk>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"hscore.dll"), "fillDiskForTargetWrites")));
    ASSERT_NE(fillDisk, nullptr);
    const std::string path = folder.file("photo.tif");
    const Pixels old = makePixels(64, 64, 3, 8, 1);
    Pixels fresh = old;
    for (uint8_t& sample : fresh.bytes) sample = uint8_t(255 - sample);
    ASSERT_FALSE(saveImage(old, path, "tif").failed);
    const std::string oldBytes = folder.read("photo.tif");
    ASSERT_TRUE(CreateHardLinkW(helioscribe::system::utf8ToWide(folder.file("other.tif")).c_str(),
                                helioscribe::system::utf8ToWide(path).c_str(), nullptr));

    fillDisk(1000, 0);
    const Result putBack = saveImage(fresh, path, "tif");
    // The file written into and put back: the save says how it is now, so
    // that a window's record of its file follows.
    const bool putBackStamped = putBack.stamp.known && !helioscribe::system::changedSince(path, putBack.stamp);
    fillDisk(1000, 1);
    const Result torn = saveImage(fresh, path, "tif");
    fillDisk(-1, 0);

    EXPECT_TRUE(putBack.failed);
    EXPECT_EQ(putBack.code, 1u);
    EXPECT_EQ(putBack.message, "save error: can't save '" + path + "': The disk is full.");
    EXPECT_TRUE(putBackStamped) << "the file as the failed save left it unknown";
    EXPECT_TRUE(torn.failed);
    EXPECT_EQ(torn.code, 3u);
    const std::string saved = folder.file("~~helio~1~photo.tif"), before = folder.file("~~helio~2~photo.tif");
    EXPECT_EQ(torn.message.rfind("save error: '" + path + "' could not be written completely (The disk is full.) and "
                                 "may be incomplete; ",
                                 0),
              0u)
        << torn.message;
    for (const std::string& kept : {saved, before})
        EXPECT_NE(torn.message.find("'" + kept + "'"), std::string::npos) << kept << " in " << torn.message;
    EXPECT_TRUE(folder.read("photo.tif") != oldBytes) << "not torn";
    EXPECT_TRUE(folder.read("~~helio~2~photo.tif") == oldBytes);
    hssdk::ImageDocState state;
    ASSERT_FALSE(loadImage(saved, state).failed);
    EXPECT_EQ(sourceBytes(state), fresh.bytes);
    std::vector<std::string> left = files();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other.tif", "photo.tif", "~~helio~1~photo.tif", "~~helio~2~photo.tif"}));
    void* handle = load->create(path.c_str(), nullptr, nullptr);
    load->addRef(handle);
    load->execute(handle);
    EXPECT_STREQ(load->getText(handle), "");
    load->release(handle);
}

// Every name the file system takes saves; where no scratch file can be made
// beside the target, the text names the folder and the reason.
TEST_F(ImageActionTest, EveryNameTheFileSystemTakesSaves) {
    std::string cjk;
    for (int i = 0; i < 80; ++i) cjk += "\xE6\x97\xA5";
    for (const std::string& name : {std::string(246, 'a') + ".tif", cjk + ".tif"}) {
        ASSERT_FALSE(saveImage(makePixels(8, 8, 3, 8, 1), folder.file(name), "tif").failed);
        const Result again = saveImage(makePixels(8, 8, 3, 8, 1), folder.file(name), "tif");
        EXPECT_FALSE(again.failed) << again.message;
        EXPECT_EQ(files(), std::vector<std::string>{name});
        DeleteFileW(helioscribe::system::utf8ToWide(folder.file(name)).c_str());
    }
    const Result nowhere = saveImage(makePixels(8, 8, 3, 8, 1), folder.file("missing\\" + std::string(250, 'b')), "tif");
    EXPECT_TRUE(nowhere.failed);
    EXPECT_EQ(nowhere.message, "can't create temp file in '" + folder.file("missing") + "': " +
                                   helioscribe::system::errorReason(ERROR_PATH_NOT_FOUND));
}

TEST_F(ImageActionTest, CancelledSaveOfANewFileLeavesNothing) {
    TestProgress cancelling;
    cancelling.cancelAfter = 2;
    const Result r = saveImage(makePixels(30, 100, 1, 8, 1), folder.file("new.tif"), "tif", 0, nullptr, &cancelling);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(files(), std::vector<std::string>{});
    EXPECT_EQ(cancelling.count, 0);
}

TEST_F(ImageActionTest, SaveFailuresGiveTheirText) {
    const Result unknown = saveImage(makePixels(4, 4, 1, 8, 1), folder.file("a.zzz"), "zzz");
    EXPECT_TRUE(unknown.failed);
    EXPECT_EQ(unknown.code, 1u);
    EXPECT_EQ(unknown.message, "File factory not found!");
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// A failing plug-in names the file it was handed. Over an existing target
// that is a file of the save's own beside it; the message names the target
// the user chose instead, also when it was given relative to the current
// folder.
TEST_F(ImageActionTest, SaveFailuresNameTheTargetNotTheSavesOwnFile) {
    publishFailingFormat();
    struct Case {
        const char* what;
        std::string target;
        std::string named;
    } cases[] = {
        {"an existing target", folder.file("old.failing"), folder.file("old.failing")},
        {"a new target", folder.file("new.failing"), folder.file("new.failing")},
        {"an existing target, relative", "old.failing", folder.file("old.failing")},
    };
    wchar_t current[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, current), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("old.failing", "old image");
        ASSERT_TRUE(SetCurrentDirectoryW(helioscribe::system::utf8ToWide(folder.path()).c_str()));
        const Result r = saveImage(makePixels(8, 6, 3, 8, 1), c.target, "failing");
        SetCurrentDirectoryW(current);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.message, "failing : can't write '" + c.named + "': disk full");
        EXPECT_EQ(folder.read("old.failing"), "old image");
        EXPECT_EQ(files(), std::vector<std::string>{"old.failing"});
    }
}

// Saving as JPEG adds Orientation 1 only where the directory has none, so
// an image that came with one saves again.
TEST_F(ImageActionTest, JpegSavesWithAndWithoutOrientation) {
    for (int32_t orientation : {0, 1, 6}) {
        SCOPED_TRACE(orientation);
        const Result r = saveImage(makePixels(16, 16, 3, 8, 1), folder.file("photo.jpg"), "jpg", orientation);
        EXPECT_FALSE(r.failed) << r.message;
    }
}

// A side longer than the JPEG readers take (65500) is refused before
// anything is written: the old file stays, nothing is left beside it, and
// the text says why; 65500 itself is written.
TEST_F(ImageActionTest, JpegsLongerThanTheReadersTakeAreRefusedBeforeAnythingIsWritten) {
    folder.write("wide.jpg", "old image");
    struct Case {
        int32_t width, height;
    } cases[] = {{65501, 1}, {1, 65535}, {65535, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Result r = saveImage(makePixels(c.width, c.height, 3, 8, 1), folder.file("wide.jpg"), "jpg");
        EXPECT_TRUE(r.failed);
        EXPECT_NE(r.message.find("at most 65500 pixels a side"), std::string::npos) << r.message;
        EXPECT_TRUE(folder.read("wide.jpg") == "old image") << "the old file was replaced";
        EXPECT_EQ(files(), std::vector<std::string>{"wide.jpg"});
    }
    const Result widest = saveImage(makePixels(65500, 2, 1, 8, 1), folder.file("wide.jpg"), "jpg");
    EXPECT_FALSE(widest.failed) << widest.message;
    hssdk::ImageDocState state;
    const Result loaded = loadImage(folder.file("wide.jpg"), state);
    EXPECT_FALSE(loaded.failed) << loaded.message;
}

TEST_F(ImageActionTest, FormatErrorTextIsPerThread) {
    const auto* table =
        static_cast<const hssdk::FormatErrorServices*>(hssdk::namingServices->lookup("hssdk::FormatError"));
    ASSERT_NE(table, nullptr);
    table->setMessage("main fault");
    table->setMessage(nullptr);
    std::string seen, own;
    std::thread other([&] {
        seen = table->getMessage();
        table->setMessage("other fault");
        own = table->getMessage();
    });
    other.join();
    EXPECT_EQ(seen, "");
    EXPECT_EQ(own, "other fault");
    EXPECT_STREQ(table->getMessage(), "main fault");
}

// Palette indices arrive as 16-bit RGB, LogL and LogLuv as 32-bit float
// grey and RGB; the directory then describes the rows as delivered.
TEST_F(ImageActionTest, PaletteAndLogFilesArriveWidened) {
    // 4 x 2 pixels of 8-bit indices, with an 8-bit alpha after each in the
    // second case, at offset 8; the colour map (red, green, blue, 256
    // values each) after them. A file with alpha and without ExtraSamples
    // gets ExtraSamples 1.
    const std::string indices = {0, 1, 2, 3, char(250), char(251), char(252), char(255)};
    std::string colourMap;
    auto mapValue = [](int c, int i) { return uint16_t(c == 0 ? i * 256 : c == 1 ? 65535 - i : i * 3); };
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            const uint16_t v = mapValue(c, i);
            colourMap += char(v & 0xff);
            colourMap += char(v >> 8);
        }
    hssdk::ImageDocState state(nullptr);
    hssdk::ImageDirectory directory;
    for (uint32_t samples : {1u, 2u}) {
        SCOPED_TRACE(samples);
        std::string pixels;
        for (char index : indices) {
            pixels += index;
            if (samples == 2) pixels += char(index + 7);
        }
        const uint32_t mapOffset = 8 + uint32_t(pixels.size());
        const uint32_t bits = samples == 2 ? 8 | 8 << 16 : 8;  // two SHORTs fit in the entry
        folder.write("palette.tif", handMadeTiff(pixels + colourMap, {{256, 3, 1, 4},
                                                                     {257, 3, 1, 2},
                                                                     {258, 3, samples, bits},
                                                                     {259, 3, 1, 1},
                                                                     {262, 3, 1, 3},
                                                                     {273, 4, 1, 8},
                                                                     {277, 3, 1, samples},
                                                                     {278, 3, 1, 2},
                                                                     {279, 4, 1, uint32_t(pixels.size())},
                                                                     {320, 3, 768, mapOffset}}));
        // Two rows: the progress step of an image below 32 rows stays finite.
        TestProgress progress;
        const Result palette = loadImage(folder.file("palette.tif"), state, &progress);
        ASSERT_FALSE(palette.failed) << palette.message;
        EXPECT_FALSE(palette.cancelled);
        EXPECT_TRUE(std::isfinite(progress.value));
        directory = directoryOf(state);
        const size_t channels = samples + 2;
        EXPECT_EQ(values(directory, 258), std::vector<int32_t>(channels, 16));
        EXPECT_EQ(values(directory, 339), std::vector<int32_t>(channels, 1));
        EXPECT_EQ(values(directory, 262), std::vector<int32_t>{2});
        EXPECT_EQ(values(directory, 338), samples == 2 ? std::vector<int32_t>{1} : std::vector<int32_t>{});
        std::vector<uint16_t> expected;
        for (char index : indices) {
            for (int c = 0; c < 3; ++c) expected.push_back(mapValue(c, uint8_t(index)));
            if (samples == 2) expected.push_back(uint16_t(uint8_t(index + 7) * 257));
        }
        const std::vector<uint8_t> bytes = sourceBytes(state);
        ASSERT_EQ(bytes.size(), expected.size() * 2);
        EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), bytes.size()), 0);
        EXPECT_EQ(hssdk::imageDocStateServices->getParam3(state.handle), 1.0);
    }

    // Grey values from 0.05 to about 3000, each channel alike, so that LogLuv
    // keeps them to its precision.
    struct Case {
        const char* name;
        uint64_t channels;
        int32_t photometric, loadedPhotometric;
    } cases[] = {{"logl", 1, 32844, 1}, {"logluv", 3, 32845, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels p = makePixels(40, 40, c.channels, 32, 3);
        for (uint64_t i = 0; i < 1600; ++i)
            for (uint64_t k = 0; k < c.channels; ++k) {
                const float v = 0.05f * std::pow(1.1f, float(i % 97));
                std::memcpy(&p.bytes[(i * c.channels + k) * 4], &v, 4);
            }
        const std::string path = folder.file(std::string(c.name) + ".tif");
        ASSERT_FALSE(saveImage(p, path, "tif", 0, nullptr, nullptr, 34676, c.photometric).failed);
        const Result loaded = loadImage(path, state);
        ASSERT_FALSE(loaded.failed) << loaded.message;
        directory = directoryOf(state);
        EXPECT_EQ(values(directory, 258), std::vector<int32_t>(c.channels, 32));
        EXPECT_EQ(values(directory, 339), std::vector<int32_t>(c.channels, 3));
        EXPECT_EQ(values(directory, 262), std::vector<int32_t>{c.loadedPhotometric});
        const std::vector<uint8_t> got = sourceBytes(state);
        ASSERT_EQ(got.size(), p.bytes.size());
        for (size_t i = 0; i < got.size(); i += 4) {
            float want, have;
            std::memcpy(&want, &p.bytes[i], 4);
            std::memcpy(&have, &got[i], 4);
            ASSERT_NEAR(have, want, want * 0.02f) << "sample " << i / 4;
        }
        EXPECT_NEAR(hssdk::imageDocStateServices->getParam1(state.handle), std::log2(0.05 * std::pow(1.1, 96) / 0.05),
                    0.05);
    }
}

// Each failure of a read file, forced on a real file through the "forced"
// format: the code and the file name (or the reason; a buffer that could
// not be made gives the file, its size and the buffer) as the message. No
// failure hands over an image or a display, keeps a reference to the
// progress object or leaves a spill file behind, and the file loads as it
// was afterwards.
TEST_F(ImageActionTest, LoadFailuresAfterTheReadGiveTheirCodeAndTheFileName) {
    const std::string path = folder.file("image.forced");
    const Pixels pixels = makePixels(37, 40, 3, 8, 1);
    ASSERT_FALSE(saveImage(pixels, path, "tif").failed);
    auto replaceEntry = [](void* handle, uint32_t tag, std::vector<int32_t> entryValues) {
        hssdk::ImageDirectory directory(handle);
        directory.remove(tag);
        hssdk::ImageDirectoryEntry entry(tag, hssdk::entryShort, 0);
        for (int32_t v : entryValues) entry.append(v);
        directory.add(entry);
        return handle;
    };
    auto unchanged = [](void* d) { return d; };
    // The core's own switch for a source buffer that cannot take the rows.
    using FailWrites = void (*)(int32_t);
    const auto failWrites = reinterpret_cast<FailWrites>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"hscore.dll"), "failImageBufferWrites")));
    ASSERT_NE(failWrites, nullptr);
    struct Case {
        const char* name;
        std::function<void*(void*)> force;
        uint64_t code;
        std::string message;  // the file name when empty; after it for a buffer
        // A spill-file source whose writes fail.
        bool writesFail = false;
    } cases[] = {
        {"no PhotometricInterpretation",
         [](void* d) {
             hssdk::ImageDirectory(d).remove(262);
             return d;
         },
         1, "Mandatory directory entry missing!\n"},
        {"channels of different depths", [&](void* d) { return replaceEntry(d, 258, {8, 16, 8}); }, 3},
        {"channels of different formats", [&](void* d) { return replaceEntry(d, 339, {1, 3, 1}); }, 3},
        {"no image directory", [](void*) -> void* { return nullptr; }, 4},
        {"memory exhausted while storing the rows", unchanged, 5, "", true},
        {"no display buffer",
         [](void* d) {
             hssdk::ImageDirectory directory(d);
             for (uint32_t tag : {256u, 257u}) {
                 directory.remove(tag);
                 directory.addEntry(tag, hssdk::entryLong, 1, 400000);
             }
             return d;
         },
         6, "': 400000 x 400000 pixels: the display buffer (610352 MiB) could not be made"},
        {"no source buffer (five channels)",
         [&](void* d) {
             replaceEntry(d, 258, {8, 8, 8, 8, 8});
             return replaceEntry(d, 339, {1, 1, 1, 1, 1});
         },
         7, "': 37 x 40 pixels: the buffer of 5 x 8-bit samples (7400 bytes) could not be made"},
    };
    // Spill files go to the test's folder, where one left behind shows.
    const std::string temp = helioscribe::system::getEnvironment("TMP");
    helioscribe::system::putEnvironment(("TMP=" + folder.path()).c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publishForcedFormat(c.force);
        if (c.writesFail) {
            helioscribe::system::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=0");
            failWrites(1);
        }
        hssdk::ImageDocState state(nullptr);
        TestProgress progress;
        const Result r = loadImage(path, state, &progress);
        failWrites(0);
        helioscribe::system::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=");
        withdrawForcedFormat();
        EXPECT_TRUE(r.failed);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message.empty() ? path : c.code >= 6 ? "'" + path + c.message : c.message);
        EXPECT_EQ(hssdk::imageServices->getLayerCount(hssdk::imageDocStateServices->getImage(state.handle)), 0);
        EXPECT_EQ(hssdk::imageDocStateServices->getDisplayBuffer(state.handle), nullptr);
        EXPECT_EQ(progress.count, 0);
        EXPECT_EQ(files(), std::vector<std::string>{"image.forced"});
    }
    helioscribe::system::putEnvironment(("TMP=" + temp).c_str());

    publishForcedFormat(unchanged);
    hssdk::ImageDocState state(nullptr);
    const Result r = loadImage(path, state);
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(sourceBytes(state), pixels.bytes);
}

// A load cancelled while reading keeps the rows read so far, with the
// neutral display values and no curves, and reports no failure.
TEST_F(ImageActionTest, CancelledLoadKeepsTheRowsReadSoFar) {
    const double values[2] = {0, 1};
    void* curve = hssdk::curveServices->addRef(hssdk::discreteCurveServices->createFromValues(values, 2));
    void* curves[3] = {curve, curve, curve};
    const Pixels p = makePixels(20, 100, 1, 32, 3);
    const std::string path = folder.file("partly.tif");
    ASSERT_FALSE(saveImage(p, path, "tif", 0, curves).failed);
    hssdk::curveServices->release(curve);

    TestProgress cancelling;
    cancelling.cancelAfter = 2;  // at line 32
    hssdk::ImageDocState state(nullptr);
    const Result r = loadImage(path, state, &cancelling);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.code, 0u);
    const std::vector<uint8_t> bytes = sourceBytes(state);
    ASSERT_EQ(bytes.size(), p.bytes.size());
    const size_t rowBytes = 20 * 4;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 33 * rowBytes),
              std::vector<uint8_t>(p.bytes.begin(), p.bytes.begin() + 33 * rowBytes));
    EXPECT_EQ(hssdk::imageDocStateServices->getParam1(state.handle), 0.0);
    EXPECT_EQ(hssdk::imageDocStateServices->getParam2(state.handle), 0.0);
    EXPECT_EQ(hssdk::imageDocStateServices->getParam3(state.handle), 1.0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(hssdk::imageDocStateServices->getCurve(state.handle, c), nullptr);
    EXPECT_EQ(cancelling.count, 0);
}

// The rows share what the read left of the task: a read that reported more
// than its share leaves them nothing to add, never a step back.
TEST_F(ImageActionTest, RowsAddNothingOnceTheReadPassedTheWholeTask) {
    const std::string path = folder.file("rows.tif");
    ASSERT_FALSE(saveImage(makePixels(20, 100, 1, 32, 3), path, "tif").failed);
    TestProgress passed;
    passed.value = 1.25f;
    float least = passed.value;
    passed.atStep = [&] { least = std::min(least, passed.value); };
    hssdk::ImageDocState state(nullptr);
    ASSERT_FALSE(loadImage(path, state, &passed).failed);
    EXPECT_GE(passed.added, 3);
    EXPECT_EQ(least, 1.25f);
}

// A JPEG is decoded at the load's read, reporting the bytes its decoder
// takes: a cancel while it decodes stops the decoder there, and the load
// ends cancelled, not failed, before any buffer of the picture is made.
TEST_F(ImageActionTest, ACancelWhileAJpegDecodesEndsTheLoadBeforeItsPicture) {
    const std::string path = folder.file("photo.jpg");
    ASSERT_FALSE(saveImage(makePixels(640, 480, 3, 8, 1), path, "jpg").failed);
    TestProgress whole;
    hssdk::ImageDocState loaded(nullptr);
    ASSERT_FALSE(loadImage(path, loaded, &whole).failed);
    // 15 steps of 32 rows, and the decode's reports before them.
    EXPECT_GT(whole.added, 15 + 10);

    TestProgress cancelling;
    cancelling.cancelAfter = 2;
    hssdk::ImageDocState state(nullptr);
    const Result r = loadImage(path, state, &cancelling);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.failed) << r.message;
    EXPECT_EQ(cancelling.added, 2);
    EXPECT_LT(cancelling.value, 0.1f);
    EXPECT_EQ(hssdk::imageServices->getLayerCount(hssdk::imageDocStateServices->getImage(state.handle)), 0);
    EXPECT_EQ(hssdk::imageDocStateServices->getDisplayBuffer(state.handle), nullptr);
    EXPECT_EQ(cancelling.count, 0);
}

// With HELIO_MAX_BUFFER_MEM_USAGE=0 the source is a spill file, filled in
// bands and measured line by line: the same pixels and display values as
// in memory, also bottom-up and with a last band shorter than the others.
TEST_F(ImageActionTest, SpillFileSourceLoadsLikeAnInMemoryOne) {
    struct Case {
        int32_t orientation;
        uint64_t channels;
    } cases[] = {{1, 1}, {4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const Pixels p = makePixels(600, 300, c.channels, 32, 3);
        const std::string path = folder.file("spill.tif");
        ASSERT_FALSE(saveImage(p, path, "tif", c.orientation).failed);
        hssdk::ImageDocState inMemory(nullptr), spilled(nullptr);
        ASSERT_FALSE(loadImage(path, inMemory).failed);
        helioscribe::system::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=0");
        const Result r = loadImage(path, spilled);
        helioscribe::system::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=");
        ASSERT_FALSE(r.failed) << r.message;
        hssdk::Image image(hssdk::imageDocStateServices->getImage(spilled.handle));
        EXPECT_STREQ(hssdk::imageBufferServices->getTypeName(image.getLayer(0).getBuffer(0).handle), "memmapped");
        EXPECT_EQ(sourceBytes(spilled), p.bytes);
        const auto& table = *hssdk::imageDocStateServices;
        EXPECT_NEAR(table.getParam1(spilled.handle), table.getParam1(inMemory.handle), 1e-9);
        EXPECT_EQ(table.getParam2(spilled.handle), table.getParam2(inMemory.handle));
        EXPECT_EQ(table.getParam3(spilled.handle), table.getParam3(inMemory.handle));
    }
}

// An existing target that cannot be replaced (another program holds it
// open) fails the save with code 2 and its name; the old file and its side
// file stay, and no temporary file is left.
TEST_F(ImageActionTest, SaveThatCannotReplaceTheTargetFailsWithCode2) {
    const double values[2] = {0, 1};
    void* curves[3] = {hssdk::curveServices->addRef(hssdk::discreteCurveServices->createFromValues(values, 2)),
                       nullptr, nullptr};
    folder.write("held.tif", "old image");
    folder.write("held.crv", "old curves");
    const std::string path = folder.file("held.tif");
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Result r = saveImage(makePixels(16, 16, 3, 8, 1), path, "tif", 0, curves);
    CloseHandle(held);
    hssdk::curveServices->release(curves[0]);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.code, 2u);
    EXPECT_EQ(r.message, path);
    EXPECT_EQ(folder.read("held.tif"), "old image");
    EXPECT_EQ(folder.read("held.crv"), "old curves");
    EXPECT_EQ(files(), (std::vector<std::string>{"held.crv", "held.tif"}));
}

// The SDK's clients over the two tables: a save and a load through them,
// each action released with its client, and a failure read through them.
TEST_F(ImageActionTest, SdkClientsRunLoadsAndSavesThroughTheTables) {
    const Pixels p = makePixels(9, 7, 3, 16, 1);
    const SaveInput input = saveInput(p);
    const double values[2] = {0, 1};
    hssdk::Curve curve(hssdk::discreteCurveServices->createFromValues(values, 2));
    const hssdk::Curve curves[3] = {curve, curve, curve};
    const std::string path = folder.file("client.tif");
    TestProgress progress;
    {
        hssdk::ImageSaveAction saving(input.image, curves, nullptr, path.c_str(), "tif", input.options, nullptr,
                                      nullptr, &progress, "client");
        saving.execute();
        EXPECT_FALSE(saving.isFailed()) << saving.getErrorMessage();
        EXPECT_FALSE(saving.isCancelled());
        EXPECT_EQ(saving.getErrorCode(), 0);
        EXPECT_STREQ(saving.getText(), "");
    }
    EXPECT_EQ(progress.count, 0);
    EXPECT_TRUE(hssdk::File::exists(folder.file("client.crv")));

    hssdk::ImageDocState state(nullptr);
    {
        hssdk::ImageLoadAction loading(path.c_str(), nullptr, &progress);
        EXPECT_STREQ(loading.getName(), "image load action");
        EXPECT_STREQ(loading.getUndoName(), "");
        loading.execute();
        EXPECT_FALSE(loading.isFailed()) << loading.getErrorMessage();
        state = loading.getDocState();
    }
    EXPECT_EQ(progress.count, 0);
    EXPECT_EQ(sourceBytes(state), p.bytes);
    EXPECT_NE(hssdk::imageDocStateServices->getCurve(state.handle, 2), nullptr);

    hssdk::ImageLoadAction missing(folder.file("nothing.xyz").c_str(), nullptr, nullptr);
    missing.execute();
    EXPECT_TRUE(missing.isFailed());
    EXPECT_EQ(missing.getErrorCode(), 2);
    EXPECT_STREQ(missing.getErrorMessage(), "xyz");
}

} // namespace
