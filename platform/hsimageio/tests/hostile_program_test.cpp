// Hostile files as the programs meet them: this test executable is a
// program in a folder with hsimageio.dll and hscore.dll, loaded through the
// real bootstrap. The programs' loader checks and reads a file's header
// and then makes a picture of the size it claims; files whose data is junk
// must be refused before that, and refusing them must cost little memory,
// which a process of its own measures.

#include "hostile_files.h"

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/Exceptions.h"
#include "hssdk/ImageActions.h"
#include "hssdk/FormatError.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace hssdk;

namespace {

class HostileProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        helioscribe::plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        helioscribe::plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
        formats.scan();
    }
    void TearDown() override {
        registry.unloadAll();
        bindServices();
        namingServices = nullptr;
    }

    // The file written into the folder and opened for reading.
    SharedRef<ImageFileProxy> open(const helioscribe::testing::TempFolder& folder, const hostile::File& file) {
        const std::string path = folder.file(file.name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        FormatRecord* record = formats.findByFileName(path.c_str());
        if (!record) throw std::runtime_error("no format reads " + file.name);
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open(path.c_str(), "r");
        return proxy;
    }

    helioscribe::plugin::Registry registry;
    ImageFormatRegistry formats;
};

PROCESS_MEMORY_COUNTERS memoryCounters() {
    PROCESS_MEMORY_COUNTERS counters{};
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

// This process's peak since it started is under `mebibytes` (128 MiB)
// above what it held before.
void expectPeakWithinBound(const PROCESS_MEMORY_COUNTERS& before, size_t mebibytes = 128) {
    const PROCESS_MEMORY_COUNTERS after = memoryCounters();
    EXPECT_LT(after.PeakWorkingSetSize, before.WorkingSetSize + (mebibytes << 20))
        << "peak " << (after.PeakWorkingSetSize >> 20) << " MiB, " << (before.WorkingSetSize >> 20)
        << " MiB before";
}

// Files under 1 MiB whose chunks, strips or tiles are junk sized at their
// coding's largest ratio, or DWA chunks whose own sizes do not fit them,
// or JPEG scans too short for their blocks, each claiming a gigabyte and
// more (hostile_files.h's boundFiles and jpegScanFiles), Radiance and BMP
// files that claim more than they could plausibly hold or lack their data
// (implausibleFiles), a Deflate strip sound for 8 MiB and junk after
// (soundThenJunkFiles), and JPEG and BMP files of scans past an encoder's
// work and codings no ratio bounds or the reader does not decode
// (unboundedCodingFiles): each fails the file's check with its text, so
// the loader never makes its picture, and all of them together take less
// than 128 MiB above what this process held before.
TEST(HostileFiles, AreRefusedAtTheirCheckWithinTheMemoryBound) {
    const DWORD code = helioscribe::testing::runTestInChild("HostileProgramTest.DISABLED_RefusedAtTheCheck", 120000);
    EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
}

// Runs in the process the test above starts, whose peak is its own.
TEST_F(HostileProgramTest, DISABLED_RefusedAtTheCheck) {
    helioscribe::testing::TempFolder folder;
    std::vector<hostile::File> files = hostile::boundFiles();
    for (auto* more : {hostile::jpegScanFiles, hostile::implausibleFiles, hostile::soundThenJunkFiles,
                       hostile::unboundedCodingFiles})
        for (hostile::File& file : more()) files.push_back(std::move(file));
    const PROCESS_MEMORY_COUNTERS before = memoryCounters();
    for (const hostile::File& file : files) {
        SCOPED_TRACE(file.name);
        SharedRef<ImageFileProxy> proxy = open(folder, file);
        const bool passed = proxy->fileServices->check(proxy->file) != 0;
        const std::string message = passed ? "" : FormatError::getMessage();
        EXPECT_FALSE(passed) << "passed its check: the loader would now make its picture";
        EXPECT_NE(message.find(file.refusal), std::string::npos) << message;
        proxy->close();
    }
    expectPeakWithinBound(before);
}

// A TIFF of one Deflate strip claiming 1 GiB whose data inflate soundly to
// 8 MiB and are junk after (hostile_files.h's soundThenJunkFiles) is
// refused at its check having written about its sound part: the room the
// strip claims is reserved, never written, so the peak around the inflate
// stays within 32 MiB of what this process held before.
TEST(HostileFiles, ADeflateStripSoundAndThenJunkCostsItsSoundPart) {
    const DWORD code = helioscribe::testing::runTestInChild("HostileProgramTest.DISABLED_SoundThenJunk", 120000);
    EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
}

// Runs in the process the test above starts, whose peak is its own.
TEST_F(HostileProgramTest, DISABLED_SoundThenJunk) {
    helioscribe::testing::TempFolder folder;
    const hostile::File file = hostile::soundThenJunkFiles().front();
    const PROCESS_MEMORY_COUNTERS before = memoryCounters();
    SharedRef<ImageFileProxy> proxy = open(folder, file);
    EXPECT_EQ(proxy->fileServices->check(proxy->file), 0);
    const std::string message = FormatError::getMessage();
    EXPECT_NE(message.find(file.refusal), std::string::npos) << message;
    proxy->close();
    expectPeakWithinBound(before, 32);
}

// OpenEXR files under 1 MiB claiming 32768 x 32768 whose first chunk is
// sound and whose others are junk (hostile_files.h's soundFirstChunkFiles):
// they pass the check, and reading their rows in order, as the loader
// does, fails at the first row of the second chunk with the decoder's text;
// the bands decoded meanwhile, of eight chunks of 32 MiB, take room only
// for what decodes, all of it within 128 MiB above what this process held
// before.
TEST(HostileFiles, JunkAfterASoundFirstChunkIsRefusedWithinTheMemoryBound) {
    const DWORD code =
        helioscribe::testing::runTestInChild("HostileProgramTest.DISABLED_RefusedAtTheSecondChunk", 120000);
    EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
}

TEST_F(HostileProgramTest, DISABLED_RefusedAtTheSecondChunk) {
    helioscribe::testing::TempFolder folder;
    const std::vector<hostile::File> files = hostile::soundFirstChunkFiles();
    const PROCESS_MEMORY_COUNTERS before = memoryCounters();
    for (const hostile::File& file : files) {
        SCOPED_TRACE(file.name);
        SharedRef<ImageFileProxy> proxy = open(folder, file);
        ASSERT_NE(proxy->fileServices->check(proxy->file), 0) << FormatError::getMessage();
        proxy->read(nullptr);
        std::vector<float> row(32768);
        int32_t failedAt = -1;
        std::string message;
        for (int32_t r = 0; r < 32768 && failedAt < 0; ++r) {
            try {
                proxy->readLines(row.data(), r);
            } catch (const ImageIoException& error) {
                failedAt = r;
                message = error.what();
            }
        }
        EXPECT_EQ(failedAt, 256);
        EXPECT_NE(message.find(file.refusal), std::string::npos) << message;
        proxy->close();
    }
    expectPeakWithinBound(before);
}

// A file that passes its check but claims a picture whose buffers cannot be
// made (32768 x 32768: the display alone takes 4 GiB) is refused by the
// core's loader with the file, the size and why, never with the file's
// name alone.
TEST_F(HostileProgramTest, APictureTooLargeForItsBuffersIsRefusedWithItsReason) {
    helioscribe::testing::TempFolder folder;
    const hostile::File file = hostile::soundFirstChunkFiles().front();
    open(folder, file)->close();
    const std::string path = folder.file(file.name);
    const auto* table = static_cast<const ImageLoadActionServices*>(namingServices->lookup("hssdk::ImageLoadAction"));
    ASSERT_NE(table, nullptr);
    void* action = table->addRef(table->create(path.c_str(), nullptr, nullptr));
    table->execute(action);
    EXPECT_TRUE(table->isFailed(action));
    EXPECT_EQ(table->getErrorCode(action), 6u);
    EXPECT_EQ(std::string(table->getErrorMessage(action)),
              "'" + path + "': 32768 x 32768 pixels: the display buffer (4096 MiB) could not be made");
    table->release(action);
}

// A run-length BMP's rows are decoded one at a time: reading every row of
// a plausible one of 192 MiB of RGB (hostile_files.h's plausibleFiles)
// holds no picture beside the row, where the Imaging Component held it
// three times over (as 32-bit BGR, converted to BGRA, and as rows).
TEST(HostileFiles, RunLengthBmpRowsCostARow) {
    const DWORD code = helioscribe::testing::runTestInChild("HostileProgramTest.DISABLED_RunLengthRows", 120000);
    EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
}

// Runs in the process the test above starts.
TEST_F(HostileProgramTest, DISABLED_RunLengthRows) {
    helioscribe::testing::TempFolder folder;
    const std::string path = folder.file("runs.bmp");
    for (const hostile::File& file : hostile::plausibleFiles())
        if (file.name.find(".bmp") != std::string::npos)
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
    const PROCESS_MEMORY_COUNTERS before = memoryCounters();
    SharedRef<ImageFileProxy> proxy = createImageFileProxy(formats.findByFileName(path.c_str()));
    proxy->open(path.c_str(), "r");
    ASSERT_NE(proxy->fileServices->check(proxy->file), 0) << FormatError::getMessage();
    proxy->read(nullptr);
    ImageDirectory image = proxy->getDirectory("image");
    const int32_t width = image.find(256).getInt(0), height = image.find(257).getInt(0);
    ASSERT_GE(uint64_t(width) * uint64_t(height), uint64_t(8192) * 8192);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y) proxy->readLines(row.data(), y);
    proxy->close();
    const PROCESS_MEMORY_COUNTERS after = memoryCounters();
    EXPECT_LT(after.PeakWorkingSetSize, before.WorkingSetSize + (size_t(64) << 20))
        << "peak " << (after.PeakWorkingSetSize >> 20) << " MiB, " << (before.WorkingSetSize >> 20)
        << " MiB before";
}

} // namespace
