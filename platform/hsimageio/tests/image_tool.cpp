// A helper program of the cross-checks against other programs' readers and
// writers (crosscheck.sh): it reads and writes image files through the
// image-format plug-in beside it, as the programs do.
//
//   image_tool copy IN OUT [float|8bit] [TAG=VALUE | DIR.TAG=VALUE]...
//       reads IN and saves its pixels as OUT, in the format of OUT's
//       extension; "float" turns integer samples into floats of 0 to 1,
//       "8bit" 16-bit samples into 8-bit ones; TAG=VALUE sets an integer
//       tag of the "image" directory, DIR.TAG=VALUE one of the directory
//       DIR ("exr.1=1" asks for half samples).
//   image_tool compare A B TOLERANCE
//       succeeds when both have the same size and channels and every
//       sample, as a float (integers scaled to 0 to 1), lies within
//       TOLERANCE of the other: times the largest sample of its pixel in A
//       (at least 1/1000) when A holds floats, absolutely otherwise.
//
// Exit code 0 on success, 1 with a line on standard error otherwise.

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "hssdk/FormatError.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/ServiceBinding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace hssdk;

namespace {

struct Picture {
    int width = 0, height = 0, channels = 0, bits = 0, sampleFormat = 1;
    std::vector<float> samples; // as floats, integers scaled to 0 to 1
    std::vector<uint8_t> raw;   // rows as read
};

// The number std::stoul, std::stoi or std::stof reads from the text (given
// as `read`); a text they cannot read fails with its name, not theirs.
template <typename Read>
auto number(const std::string& text, const std::string& what, Read read) {
    try {
        return read(text);
    } catch (const std::logic_error&) {
        throw std::runtime_error(what + " '" + text + "' is not a number");
    }
}

SharedRef<ImageFileProxy> proxyFor(ImageFormatRegistry& formats, const std::string& path) {
    FormatRecord* record = formats.findByFileName(path.c_str());
    if (!record) throw std::runtime_error("no format for '" + path + "'");
    return createImageFileProxy(record);
}

Picture load(ImageFormatRegistry& formats, const std::string& path) {
    SharedRef<ImageFileProxy> proxy = proxyFor(formats, path);
    proxy->open(path.c_str(), "r");
    if (!proxy->fileServices->check(proxy->file)) throw ImageIoException(FormatError::getMessage());
    proxy->read(nullptr);
    ImageDirectory image = proxy->getDirectory("image");
    Picture picture;
    picture.width = image.find(256).getInt(0);
    picture.height = image.find(257).getInt(0);
    // The rows as the format delivers them, whatever the file's own sample
    // tags say (LogL and LogLuv, halves, palettes), as the load action
    // takes them.
    const DeliveredSamples delivered = deliveredSamples(image);
    if (delivered.mixed) throw std::runtime_error("'" + path + "' has channels of different samples");
    picture.channels = int(delivered.channels);
    picture.bits = delivered.bitsPerSample;
    picture.sampleFormat = delivered.sampleFormat == 3 ? 3 : 1;
    if (picture.bits != 8 && picture.bits != 16 && !(picture.bits == 32 && picture.sampleFormat == 3))
        throw std::runtime_error("'" + path + "' has samples of " + std::to_string(picture.bits) + " bits");
    const size_t rowBytes = size_t(picture.width) * picture.channels * (picture.bits / 8);
    picture.raw.resize(rowBytes * picture.height);
    for (int y = 0; y < picture.height; ++y) proxy->readLines(picture.raw.data() + y * rowBytes, y);
    const size_t count = size_t(picture.width) * picture.height * picture.channels;
    picture.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (picture.bits == 32) {
            std::memcpy(&picture.samples[i], picture.raw.data() + i * 4, 4);
        } else if (picture.bits == 16) {
            uint16_t value;
            std::memcpy(&value, picture.raw.data() + i * 2, 2);
            picture.samples[i] = value / 65535.0f;
        } else {
            picture.samples[i] = picture.raw[i] / 255.0f;
        }
    }
    return picture;
}

void copy(ImageFormatRegistry& formats, const std::vector<std::string>& arguments) {
    Picture picture = load(formats, arguments[0]);
    const std::string& out = arguments[1];
    std::map<std::string, ImageDirectory> directories;
    std::vector<uint8_t> rows = picture.raw;
    for (size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "float" && picture.bits != 32) {
            rows.resize(picture.samples.size() * 4);
            std::memcpy(rows.data(), picture.samples.data(), rows.size());
            picture.bits = 32;
            picture.sampleFormat = 3;
        } else if (argument == "8bit" && picture.bits == 16) {
            rows.resize(picture.samples.size());
            for (size_t s = 0; s < rows.size(); ++s) rows[s] = uint8_t(std::lround(picture.samples[s] * 255));
            picture.bits = 8;
        } else if (argument.find('=') != std::string::npos) {
            const size_t equals = argument.find('='), dot = argument.find('.');
            const bool named = dot != std::string::npos && dot < equals;
            const std::string name = named ? argument.substr(0, dot) : "image";
            const size_t tagAt = named ? dot + 1 : 0;
            const std::string tagText = argument.substr(tagAt, equals - tagAt);
            const uint32_t tag =
                uint32_t(number(tagText, "the tag", [](const std::string& text) { return std::stoul(text); }));
            const int value = number(argument.substr(equals + 1), "the value of tag " + tagText,
                                     [](const std::string& text) { return std::stoi(text); });
            directories[name].addEntry(tag, entryLong, 1, value);
        } else {
            throw std::runtime_error("unknown argument '" + argument + "'");
        }
    }
    ImageDirectory& image = directories["image"];
    image.addEntry(256, entryLong, 1, picture.width);
    image.addEntry(257, entryLong, 1, picture.height);
    ImageDirectoryEntry bits(258, entryShort, 0), formatsEntry(339, entryShort, 0);
    for (int c = 0; c < picture.channels; ++c) {
        bits.append(picture.bits);
        formatsEntry.append(picture.sampleFormat);
    }
    image.add(bits);
    image.add(formatsEntry);
    image.addEntry(262, entryShort, 1, picture.channels >= 3 ? 2 : 1);

    SharedRef<ImageFileProxy> proxy = proxyFor(formats, out);
    proxy->open(out.c_str(), "w");
    for (auto& [name, directory] : directories)
        if (!proxy->fileServices->setDirectory(proxy->file, name.c_str(), directory.handle))
            throw ImageIoException(FormatError::getMessage());
    proxy->write(nullptr);
    const size_t rowBytes = size_t(picture.width) * picture.channels * (picture.bits / 8);
    for (int y = 0; y < picture.height; ++y) proxy->writeLines(rows.data() + y * rowBytes, y);
    if (!proxy->fileServices->close(proxy->file)) throw ImageIoException(FormatError::getMessage());
}

void compare(ImageFormatRegistry& formats, const std::vector<std::string>& arguments) {
    const Picture a = load(formats, arguments[0]), b = load(formats, arguments[1]);
    const float tolerance =
        number(arguments[2], "the tolerance", [](const std::string& text) { return std::stof(text); });
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        throw std::runtime_error("the sizes differ: " + std::to_string(a.width) + " x " + std::to_string(a.height) +
                                 " x " + std::to_string(a.channels) + " and " + std::to_string(b.width) + " x " +
                                 std::to_string(b.height) + " x " + std::to_string(b.channels));
    const size_t pixels = size_t(a.width) * a.height, channels = size_t(a.channels);
    for (size_t p = 0; p < pixels; ++p) {
        const float* pa = a.samples.data() + p * channels;
        const float* pb = b.samples.data() + p * channels;
        const float largest = a.bits == 32 ? std::max(0.001f, *std::max_element(pa, pa + channels)) : 1.0f;
        for (size_t c = 0; c < channels; ++c)
            if (!(std::fabs(pa[c] - pb[c]) <= tolerance * largest))
                throw std::runtime_error("pixel " + std::to_string(p % a.width) + "," + std::to_string(p / a.width) +
                                         " channel " + std::to_string(c) + ": " + std::to_string(pa[c]) + " and " +
                                         std::to_string(pb[c]));
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool copying = !arguments.empty() && arguments[0] == "copy" && arguments.size() >= 3;
    const bool comparing = !arguments.empty() && arguments[0] == "compare" && arguments.size() == 4;
    if (!copying && !comparing) {
        std::fprintf(stderr, "usage: image_tool copy IN OUT [options] | image_tool compare A B TOLERANCE\n");
        return 1;
    }
    arguments.erase(arguments.begin());
    helioscribe::plugin::Registry registry;
    int result = 0;
    try {
        helioscribe::plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        helioscribe::plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
        ImageFormatRegistry formats;
        formats.scan();
        if (copying)
            copy(formats, arguments);
        else
            compare(formats, arguments);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "image_tool: %s\n", e.what());
        result = 1;
    } catch (...) {
        std::fprintf(stderr, "image_tool: failed with an exception of an unknown kind\n");
        result = 1;
    }
    registry.unloadAll();
    return result;
}
