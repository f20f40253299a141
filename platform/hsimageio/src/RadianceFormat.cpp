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

#include "codec/workers.h"
#include "Directory.h"
#include "WholeImageFile.h"

#include "codec/radiance.h"

#include "hssdk/ImageDirectory.h"

#include <algorithm>
#include <memory>
#include <vector>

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

    // Rows are coded as they come: a band's rows in groups, side by side on
    // the workers for a large picture, written in order. Groups of up to 32
    // rows, fewer where a band would pass bandBytes.
    int64_t bandRows(const RowLayout& layout) const override { return bandGroups * groupRowsOf(layout); }

    void startEncoding(const RowLayout& layout, FileOutput& out) override {
        double exposure = 1;
        if (void* own = findDirectory("radiance")) {
            if (void* entry = directoryOf(own).find(tagExposure); entry && entryOf(entry).count())
                exposure = entryOf(entry).getReal(0);
        }
        const std::string header = radiance::encodeHeader(layout.width, layout.height, exposure);
        for (std::vector<uint8_t>& coded : coded_)
            if (coded.capacity() == 0) coded = codec::takeVector();
        out_ = &out;
        offset_ = 0;
        write(header.data(), header.size());
        layout_ = layout;
        groupRows_ = groupRowsOf(layout);
        shared_ = uint64_t(layout.width) * uint64_t(layout.height) >= sharedPixels;
    }

    void encodeBand(int64_t first, int64_t rows, const uint8_t* samples) override {
        const size_t rowFloats = size_t(layout_.width) * size_t(layout_.channels);
        const int64_t groupRows = groupRows_;
        const size_t groups = size_t((rows + groupRows - 1) / groupRows);
        auto job = [&](size_t group) {
            std::vector<uint8_t>& coded = coded_[group];
            std::vector<float>& rgb = rgb_[group];
            coded.clear();
            const int64_t from = int64_t(group) * groupRows, to = std::min(rows, from + groupRows);
            for (int64_t y = from; y < to; ++y) {
                const float* row = reinterpret_cast<const float*>(samples) + size_t(y) * rowFloats;
                if (layout_.channels == 3) {
                    radiance::encodeRow(row, layout_.width, coded);
                    continue;
                }
                rgb.resize(size_t(layout_.width) * 3);
                for (int64_t x = 0; x < layout_.width; ++x) rgb[x * 3] = rgb[x * 3 + 1] = rgb[x * 3 + 2] = row[x];
                radiance::encodeRow(rgb.data(), layout_.width, coded);
            }
        };
        if (shared_ && groups > 1) {
            if (!workers_) workers_ = std::make_unique<codec::Workers>();
            workers_->run(groups, job);
        } else {
            for (size_t group = 0; group < groups; ++group) job(group);
        }
        for (size_t group = 0; group < groups; ++group) write(coded_[group].data(), coded_[group].size());
    }

    void finishEncoding() override { out_ = nullptr; }

    ~RadianceFile() override {
        for (std::vector<uint8_t>& coded : coded_) codec::giveVector(std::move(coded));
    }

private:
    static constexpr int64_t bandGroups = 8;
    static constexpr uint64_t bandBytes = uint64_t(16) << 20;
    static int64_t groupRowsOf(const RowLayout& layout) {
        return std::clamp<int64_t>(int64_t(bandBytes / (std::max<uint64_t>(1, layout.rowBytes()) * bandGroups)), 1, 32);
    }
    // Pictures this large are coded on threads.
    static constexpr uint64_t sharedPixels = uint64_t(1) << 18;

    void write(const void* data, size_t size) {
        out_->write(offset_, data, size);
        offset_ += size;
    }

    radiance::Picture picture_;
    RowLayout layout_;
    FileOutput* out_ = nullptr;
    uint64_t offset_ = 0;
    bool shared_ = false;
    int64_t groupRows_ = 32;
    // Each group's coded rows and grey rows made RGB, kept from band to band.
    std::vector<uint8_t> coded_[bandGroups];
    std::vector<float> rgb_[bandGroups];
    std::unique_ptr<codec::Workers> workers_;
};

const hssdk::FormatDescription description = {0, "Radiance RGBE", "hdr;pic", "hdr;pic", nullptr};

WholeImageFormat format("hdr", "hdr", &description,
                        [](const WholeImageFormat& format) -> WholeImageFile* { return new RadianceFile(format); },
                        checkWritable);

} // namespace
} // namespace hsimageio
