#pragma once
// The image-format plug-in loaded as the programs load it: a copy of the DLL
// in a fresh folder, found by the pattern "hsimageio*" through the real
// registry, bound against this host's naming service, and used through the
// SDK clients. The host registers its own FormatError and Allocator tables,
// standing in for the core plug-in's.

#include "helioscribe/plugin/HostNamingServices.h"
#include "helioscribe/plugin/Registry.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FormatErrorStandIn.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/Allocator.h"
#include "hssdk/FormatError.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace hsimageio_testing {

using namespace hssdk;
using helioscribe::plugin::Registry;
using helioscribe::system::NamingService;
using helioscribe::testing::TempFolder;
using helioscribe::testing::formatMessage;
using helioscribe::testing::hostFormatError;

inline int liveBlocks = 0;
inline const hssdk::AllocatorServices hostAllocator = {
    [](uint64_t size) -> void* {
        void* block = size ? std::malloc(size) : nullptr;
        if (block) ++liveBlocks;
        return block;
    },
    [](void* block) {
        if (block) --liveBlocks;
        std::free(block);
    },
};

inline std::string slashes(std::string path, char to) {
    for (char& c : path)
        if (c == '/' || c == '\\') c = to;
    return path;
}

class ImageIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        formatMessage.clear();
        liveBlocks = 0;
        NamingService::instance()->add("hssdk::FormatError", const_cast<FormatErrorServices*>(&hostFormatError));
        NamingService::instance()->add("hssdk::Allocator", const_cast<AllocatorServices*>(&hostAllocator));
        const std::string source =
            slashes(helioscribe::testing::executableDirectory() + "/" HSIMAGEIO_FROM_TESTS "/hsimageio.dll", '\\');
        ASSERT_TRUE(CopyFileW(helioscribe::system::utf8ToWide(source).c_str(),
                              helioscribe::system::utf8ToWide(folder.file("hsimageio.dll")).c_str(), FALSE))
            << source;
    }

    void TearDown() override {
        registry.unloadAll();
        NamingService::instance()->remove("hssdk::FormatError");
        NamingService::instance()->remove("hssdk::Allocator");
        bindServices();
    }

    // What the programs' bootstrap does: load, let the DLLs bind again, bind
    // the program's own SDK copy.
    void load() {
        registry.loadPlugIns(slashes(folder.path() + "/hsimageio*.dll", '/').c_str(), "1.0", nullptr, nullptr);
        registry.updateServices();
        namingServices = helioscribe::plugin::namingServicesTable();
        bindServices();
    }

    TempFolder folder;
    Registry registry;
};

// An image directory as the save action hands it to a format: channels
// samples of bits and sample format (1 unsigned, 3 float) each; a width of
// 0 leaves the size out.
inline ImageDirectory sampleImage(int width, int height, int channels, int bitsPerSample, int sampleFormat) {
    ImageDirectory image;
    if (width > 0) {
        image.addEntry(256, entryShort, 1, width);
        image.addEntry(257, entryShort, 1, height);
    }
    ImageDirectoryEntry bits(258, entryShort, 0), formats(339, entryShort, 0);
    for (int c = 0; c < channels; ++c) {
        bits.append(bitsPerSample);
        formats.append(sampleFormat);
    }
    image.add(bits);
    image.add(formats);
    image.addEntry(262, entryShort, 1, channels >= 3 ? 2 : 1);
    return image;
}

inline ImageDirectory floatImage(int width, int height, int channels) { return sampleImage(width, height, channels, 32, 3); }

} // namespace hsimageio_testing
