// The Radiance RGBE format (key "hdr", extensions "hdr" and "pic") over the
// codec of codec/radiance.h. Rows are three 32-bit floats per pixel, from
// the top of the picture, whatever orientation the file's resolution line
// names; XYZE files come back as RGB.
//
// Samples are delivered as stored: the header's EXPOSURE (the product of its
// lines) is reported, not divided out, in the directory "radiance" as tag 1
// (DOUBLE), beside the file's orientation as tag 2 (ASCII, e.g. "-Y +X").
// A save writes RGBE run-length coded, rows from the top, with an EXPOSURE
// line when a "radiance" directory set on the file holds tag 1 other than 1.
// Grey images are stored with the grey value in all three channels.

#include "Directory.h"
#include "WholeImageFile.h"

#include "codec/radiance.h"

#include "hssdk/ImageDirectory.h"

namespace hsimageio {
namespace {

namespace radiance = codec::radiance;

constexpr uint32_t tagExposure = 1;    // in the "radiance" directory
constexpr uint32_t tagOrientation = 2; // in the "radiance" directory

void checkWritable(const RowLayout& layout) {
    if (layout.sampleFormat != 3 || layout.bits != 32) throw FormatFailure("hdr : can store only 32-bit float samples");
    if (layout.channels != 1 && layout.channels != 3)
        throw FormatFailure("hdr : can store 1 or 3 channels, not " + std::to_string(layout.channels));
}

class RadianceFile : public WholeImageFile {
public:
    using WholeImageFile::WholeImageFile;

    RowLayout decode(std::vector<uint8_t>& bytes) override {
        picture_ = radiance::decode(bytes.data(), bytes.size());
        RowLayout layout;
        layout.width = picture_.header.width;
        layout.height = picture_.header.height;
        layout.channels = 3;
        layout.bits = 32;
        layout.sampleFormat = 3;
        return layout;
    }

    void describe(void*) override {
        void* own = keepNewDirectory("radiance");
        addReal(own, tagExposure, picture_.header.exposure);
        addText(own, tagOrientation, picture_.header.orientation);
    }

    void decodeRow(int64_t row, void* samples) override {
        radiance::toFloats(picture_, row, static_cast<float*>(samples));
    }

    std::vector<uint8_t> encode(const RowLayout& layout, const std::vector<uint8_t>& pixels) override {
        double exposure = 1;
        if (void* own = findDirectory("radiance")) {
            if (void* entry = directoryOf(own).find(tagExposure); entry && entryOf(entry).count())
                exposure = entryOf(entry).getReal(0);
        }
        const std::string header = radiance::encodeHeader(layout.width, layout.height, exposure);
        std::vector<uint8_t> out(header.begin(), header.end());
        std::vector<float> rgb(size_t(layout.width) * 3);
        const auto* samples = reinterpret_cast<const float*>(pixels.data());
        for (int64_t y = 0; y < layout.height; ++y) {
            const float* row = samples + size_t(y * layout.width * layout.channels);
            if (layout.channels == 3) {
                radiance::encodeRow(row, layout.width, out);
                continue;
            }
            for (int64_t x = 0; x < layout.width; ++x) rgb[x * 3] = rgb[x * 3 + 1] = rgb[x * 3 + 2] = row[x];
            radiance::encodeRow(rgb.data(), layout.width, out);
        }
        return out;
    }

private:
    radiance::Picture picture_;
};

const hssdk::FormatDescription description = {0, "Radiance RGBE", "hdr;pic", "hdr;pic", nullptr};

WholeImageFormat format("hdr", "hdr", &description,
                        [](const WholeImageFormat& format) -> WholeImageFile* { return new RadianceFile(format); },
                        checkWritable);

} // namespace
} // namespace hsimageio
