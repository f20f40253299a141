/*
 * Implements an image format whose pixels are computed instead of stored. publishTestFormat()
 * registers three tables: the factory table creates a QtsFile, openFile fills it from the header
 * line, and readRow derives each row from those fields and testScene(). The QtsFile carries the
 * state from one call to the next, so a successful open has to come before rows or directories are
 * asked for.
 */
#include "TestFormat.h"

#include "hssdk/FormatError.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/NamingServices.h"
#include "hssdk/ServiceBinding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace helioscribe::testing {

namespace {

struct QtsFile {
    int width = 0, height = 0, channels = 0, bits = 0, sampleFormat = 0, dx = 0, dy = 0;
    // A null handle means no directory: exif stays that way unless the header has one of its tags,
    // and the lookup callback then returns null.
    hssdk::ImageDirectory image{nullptr};
    hssdk::ImageDirectory exif{nullptr};
};

hssdk::FormatDescription description{0, "QTS test format", "qts", nullptr, nullptr};

int32_t fail(const char* text) {
    hssdk::FormatError::setMessage(text);
    return 0;
}

int32_t openFile(void* object, const char* name, const char* mode) {
    auto& file = *static_cast<QtsFile*>(object);
    // Logged before the file is touched, so failed opens are listed as well.
    testFormatModes().push_back(mode);
    std::ifstream in(name, std::ios::binary);
    std::string magic, line;
    if (!in || !std::getline(in, line)) return fail("qts : can't open file");
    std::istringstream words(line);
    if (!(words >> magic >> file.width >> file.height >> file.channels >> file.bits >> file.sampleFormat) ||
        magic != "QTS")
        return fail("qts : not a qts file");
    file.image = hssdk::ImageDirectory();
    file.image.addEntry(256, hssdk::entryLong, 1, file.width);
    file.image.addEntry(257, hssdk::entryLong, 1, file.height);
    // Both entries start without values and get one per channel, so a 4-channel file lists four
    // bit depths and four formats.
    hssdk::ImageDirectoryEntry bits(258, hssdk::entryShort, 0), formats(339, hssdk::entryShort, 0);
    for (int c = 0; c < file.channels; ++c) {
        bits.append(file.bits);
        formats.append(file.sampleFormat);
    }
    file.image.add(bits);
    file.image.add(formats);
    for (std::string word; words >> word;) {
        // The directory is made at the first tag that needs it; the handle test keeps a later tag
        // from replacing it and losing the earlier entries.
        if (!file.exif.handle && (word.starts_with("t=") || word.starts_with("N=") || word == "iso"))
            file.exif = hssdk::ImageDirectory();
        if (word.starts_with("t=")) file.exif.addEntry(33434, hssdk::entryRational, 1, std::stod(word.substr(2)));
        if (word.starts_with("N=")) file.exif.addEntry(33437, hssdk::entryRational, 1, std::stod(word.substr(2)));
        if (word == "iso") file.exif.addEntry(34855, hssdk::entryShort, 1, 100);
        if (word.starts_with("shift=")) std::sscanf(word.c_str() + 6, "%d,%d", &file.dx, &file.dy);
    }
    return 1;
}

int32_t readRow(void* object, void* row, int32_t y) {
    auto& file = *static_cast<QtsFile*>(object);
    if (y < 0 || y >= file.height) return fail("qts : no such row");
    auto* bytes = static_cast<uint8_t*>(row);
    for (int x = 0; x < file.width; ++x) {
        // With dx=3, column 3 shows scene column 0, and columns 0 to 2 show the scene at negative
        // x rather than padding.
        const uint8_t grey = testScene(x - file.dx, y - file.dy);
        for (int c = 0; c < file.channels; ++c) {
            const uint8_t value = uint8_t(c < 3 ? grey : 255);
            if (file.bits == 8) {
                bytes[size_t(x) * file.channels + c] = value;
            } else {
                // The factor 257 spreads 8-bit levels over the full 16-bit range: 10 becomes 2570
                // and 255 becomes 65535.
                const uint16_t wide = uint16_t(value * 257);
                std::memcpy(bytes + (size_t(x) * file.channels + c) * 2, &wide, 2);
            }
        }
    }
    return 1;
}

const hssdk::ImageFileFactoryServices factoryTable = {
    [](void*, hssdk::FormatRecord*) -> void* { return new QtsFile; },
    [](void*) { return "qts"; },
    [](void*) -> const hssdk::FormatDescription* { return &description; },
    [](void*, void*) -> int32_t { return 0; },
};

const hssdk::ImageFileServices fileTable = {
    openFile,
    [](void*) -> int32_t { return 1; },
    [](void*) -> int32_t { return 1; },
    [](void*) -> int32_t { return 1; },
    [](void*, const char*, void*) -> int32_t { return 0; },
    [](void* object, const char* name) -> void* {
        auto& file = *static_cast<QtsFile*>(object);
        return std::strcmp(name, "image") == 0 ? file.image.handle : std::strcmp(name, "exif") == 0 ? file.exif.handle : nullptr;
    },
    [](void* object) { delete static_cast<QtsFile*>(object); },
};

const hssdk::LineBasedImageFileServices lineTable = {
    [](void*, void*, const hssdk::ProgressCallbacks*) -> int32_t { return 1; },
    [](void*, void*, const hssdk::ProgressCallbacks*) -> int32_t { return 0; },
    readRow,
    [](void*, const void*, int32_t) -> int32_t { return 0; },
    [](void*) -> int32_t { return 1; },
};

// Only its address is used, as the factory's object; the factory callbacks ignore that argument.
int factoryObject;

} // namespace

void publishTestFormat() {
    hssdk::namingServices->add("helioscribe::format::factory::qts", const_cast<hssdk::ImageFileFactoryServices*>(&factoryTable), &factoryObject);
    hssdk::namingServices->add("helioscribe::format::file::qts", const_cast<hssdk::ImageFileServices*>(&fileTable), nullptr);
    hssdk::namingServices->add("helioscribe::format::linebasedfile::qts", const_cast<hssdk::LineBasedImageFileServices*>(&lineTable), nullptr);
}

std::vector<std::string>& testFormatModes() {
    static std::vector<std::string> modes;
    return modes;
}

uint8_t testScene(int x, int y) {
    // Waves of incommensurate lengths give shapes at every scale without a
    // repeating pattern; blocks of 9 x 7 pixels with hashed levels add sharp edges.
    const int bx = x >= 0 ? x / 9 : (x - 8) / 9, by = y >= 0 ? y / 7 : (y - 6) / 7;
    // Blocks are numbered by floor division: x = -1 and x = -9 both give bx = -1, where plain
    // division would put -1 into block 0. Negative numbers wrap when made unsigned, so the hash is
    // defined for them too.
    uint32_t hash = uint32_t(bx) * 73856093u ^ uint32_t(by) * 19349663u;
    hash ^= hash >> 13;
    hash *= 0x5bd1e995u;
    hash ^= hash >> 15;
    const double level = 120 + 45 * std::sin(0.071 * x + 0.3) + 40 * std::sin(0.053 * y + 1.1) +
                         30 * std::sin(0.031 * (x + y)) + 20 * std::sin(0.017 * (x - 2 * y)) + int(hash % 61) - 30;
    // The waves add at most 135 either way and the block term 30, so the sum could run from -45 to
    // 285; clamping also keeps the conversion to uint8_t defined.
    return uint8_t(std::clamp(level, 10.0, 250.0));
}

} // namespace helioscribe::testing
