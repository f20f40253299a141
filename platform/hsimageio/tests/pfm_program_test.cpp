// The PFM format as the programs use it: this test executable is a program
// in a folder with hsimageio.dll and hscore.dll, loaded through the real
// bootstrap. One process saves an image through the format registry's
// proxy, the way the save action drives it; a second process (this program
// again, running only the reading test) loads it and compares every sample
// bit for bit.

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/FormatError.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/ImageSaveOptions.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using helioscribe::plugin::loadProgramPlugIns;
using helioscribe::plugin::Registry;
using namespace hssdk;

namespace {

constexpr int width = 7, height = 4, channels = 3;
const wchar_t* const checkVariable = L"HELIO_PFM_CHECK";

// Row r, top first: ordinary values and the bit patterns a float conversion
// would not keep (NaN payloads, -0, infinities, denormals).
std::vector<uint32_t> row(int r) {
    std::vector<uint32_t> samples;
    for (int i = 0; i < width * channels; ++i) {
        const uint32_t patterns[] = {0x7fc12345u, 0x80000000u, 0xff800000u, 0x00000003u, 0x3f800000u + r};
        float value = float(r * 100 + i) / 3.0f;
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        samples.push_back(i % 4 == 3 ? patterns[(r + i) % 5] : bits);
    }
    return samples;
}

class PfmProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
        formats.scan();
    }
    void TearDown() override {
        registry.unloadAll();
        bindServices();
        namingServices = nullptr;
    }

    Registry registry;
    ImageFormatRegistry formats;
};

TEST_F(PfmProgramTest, AFileSavedHereIsReadBackBitExactByAnotherProcess) {
    helioscribe::testing::TempFolder folder;
    const std::string path = folder.file("Sky \xC3\xBC" "ber.PFM");

    FormatRecord* record = formats.findByFileName(path.c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->getName(), "pfm");
    EXPECT_EQ(formats.findByFileName("C:\\images\\no-extension"), nullptr);
    EXPECT_EQ(formats.findByFileName(nullptr), nullptr);

    // As the save action: the image directory and the open mode come from
    // the save options.
    ImageSaveOptions options;
    ImageDirectory image;
    image.addEntry(256, entryShort, 1, width);
    image.addEntry(257, entryShort, 1, height);
    image.addEntry(258, entryShort, 3, 32, 32, 32);
    image.addEntry(339, entryShort, 3, 3, 3, 3);
    image.addEntry(262, entryShort, 1, 2);
    options.setDirectory("image", image);
    const auto writable = formats.listWritableFormats(options.getDirectory("image"));
    ASSERT_TRUE(std::any_of(writable.begin(), writable.end(), [](const FormatDescription* description) {
        return std::string(description->name) == "Portable Float Map";
    }));
    {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        ASSERT_TRUE(dynamic_cast<LineBasedImageFileProxy*>(proxy.get()));
        proxy->open(path.c_str(), options.getMode().c_str());
        ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", options.getDirectory("image").handle), 0);
        proxy->write(nullptr);
        for (int r = 0; r < height; ++r) proxy->writeLines(row(r).data(), r);
        proxy->close();
    }

    const std::string marker = path + ".checked";
    ASSERT_TRUE(SetEnvironmentVariableW(checkVariable, helioscribe::system::utf8ToWide(path).c_str()));
    wchar_t program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(program) +
                           L"\" --gtest_color=no --gtest_filter=PfmProgramTest.ReadsTheFileOfTheCheckVariable";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started =
        helioscribe::testing::startProcess(program, command.data(), FALSE, 0, nullptr, &startup, &process);
    SetEnvironmentVariableW(checkVariable, nullptr);
    ASSERT_TRUE(started);
    const DWORD waited = WaitForSingleObject(process.hProcess, 120000);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the reading process did not end";
    EXPECT_EQ(exitCode, 0u) << helioscribe::testing::exitStatus(exitCode);
    EXPECT_EQ(GetFileAttributesW(helioscribe::system::utf8ToWide(marker).c_str()) != INVALID_FILE_ATTRIBUTES, true)
        << "the reading process did not confirm the samples";
}

TEST_F(PfmProgramTest, PlugInFailuresReachTheProgramThroughTheCoresFormatError) {
    // The core replaces any host table of that name with its own; without
    // one every failure of the format plug-in would come back as a bare
    // fallback text.
    ASSERT_NE(formatErrorServices, nullptr);
    EXPECT_EQ(formatErrorServices, lookupServices("hssdk::FormatError"));

    helioscribe::testing::TempFolder folder;
    const std::string missing = folder.file("missing\\none.pfm");
    FormatRecord* record = formats.findByFileName(missing.c_str());
    ASSERT_NE(record, nullptr);
    SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
    try {
        proxy->open(missing.c_str(), "r");
        FAIL() << "opening a missing file succeeded";
    } catch (const ImageIoException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("pfm : can't open '", 0), 0u) << e.what();
        EXPECT_STREQ(FormatError::getMessage(), e.what());
    }
}

// Runs only in the process the test above starts.
TEST_F(PfmProgramTest, ReadsTheFileOfTheCheckVariable) {
    wchar_t value[MAX_PATH * 2];
    if (!GetEnvironmentVariableW(checkVariable, value, MAX_PATH * 2)) GTEST_SKIP() << "started by the saving test only";
    const std::string path = helioscribe::system::wideToUtf8(value);

    FormatRecord* record = formats.findByFileName(path.c_str());
    ASSERT_NE(record, nullptr);
    SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
    proxy->open(path.c_str(), "r");
    ASSERT_NE(proxy->fileServices->check(proxy->file), 0) << FormatError::getMessage();
    proxy->read(nullptr);
    ImageDirectory image = proxy->getDirectory("image");
    ASSERT_EQ(image.find(256).getInt(0), width);
    ASSERT_EQ(image.find(257).getInt(0), height);
    ASSERT_EQ(image.find(258).getCount(), uint64_t(channels));
    EXPECT_EQ(image.find(262).getInt(0), 2);
    bool same = true;
    for (int r = 0; r < height; ++r) {
        std::vector<uint32_t> got(width * channels);
        proxy->readLines(got.data(), r);
        EXPECT_EQ(got, row(r)) << "row " << r;
        same = same && got == row(r);
    }
    proxy->close();
    if (same) {
        HANDLE marker = CreateFileW(helioscribe::system::utf8ToWide(path + ".checked").c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(marker, INVALID_HANDLE_VALUE);
        CloseHandle(marker);
    }
}

} // namespace
