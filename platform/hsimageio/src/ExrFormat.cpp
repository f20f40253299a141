// The OpenEXR format (key "exr", name "OpenEXR", extension "exr") over the
// codec of codec/exr.h. Rows are 32-bit floats, 1 to 4 channels (grey, grey
// and alpha, RGB, RGBA), from the top of the data window.
//
// Tags of the "image" directory, read and written:
//   259 Compression: 1 NONE, 32773 RLE, 32950 ZIPS (one scan line per
//       block), 32946 ZIP (16 scan lines), 32951 PIZ, 32952 PXR24,
//       32953 B44, 32954 B44A. A save without the tag uses ZIP.
//   315 Artist and 270 ImageDescription: the "owner" and "comments"
//       attributes.
// The directory "exr" tag 1 holds the file's sample type, 1 half or 2
// float; a save stores half samples when it is 1, floats otherwise.

#include "Directory.h"
#include "WholeImageFile.h"

#include "codec/exr.h"

#include "hssdk/ImageDirectory.h"

#include <cstring>

namespace hsimageio {
namespace {

namespace exr = codec::exr;

constexpr uint32_t tagCompression = 259;
constexpr uint32_t tagArtist = 315;
constexpr uint32_t tagDescription = 270;
constexpr uint32_t tagSampleType = 1; // in the "exr" directory
constexpr int64_t halfType = 1;
constexpr int64_t floatType = 2;

struct CompressionTag {
    int64_t tag;
    int code;
};
const CompressionTag compressionTags[] = {
    {1, exr::none}, {32773, exr::rle}, {32950, exr::zips}, {32946, exr::zip}, {32951, exr::piz},
    {32952, exr::pxr24}, {32953, exr::b44}, {32954, exr::b44a},
};

void checkWritable(const RowLayout& layout) {
    if (layout.sampleFormat != 3 || layout.bits != 32) throw FormatFailure("exr : can store only 32-bit float samples");
}

std::string textOf(void* directory, uint32_t tag) {
    void* entry = directory ? directoryOf(directory).find(tag) : nullptr;
    if (!entry || entryOf(entry).count() == 0 || entryOf(entry).type() != hssdk::entryAscii) return {};
    return entryOf(entry).getText(0);
}

class ExrFile : public WholeImageFile {
public:
    using WholeImageFile::WholeImageFile;

    RowLayout decode(const std::vector<uint8_t>& bytes) override {
        picture_ = exr::decode(bytes.data(), bytes.size());
        RowLayout layout;
        layout.width = picture_.width;
        layout.height = picture_.height;
        layout.channels = picture_.channels;
        layout.bits = 32;
        layout.sampleFormat = 3;
        return layout;
    }

    void describe(void* image) override {
        for (const CompressionTag& each : compressionTags)
            if (each.code == picture_.compression) addIntegers(image, tagCompression, hssdk::entryShort, {each.tag});
        if (!picture_.owner.empty()) addText(image, tagArtist, picture_.owner);
        if (!picture_.comments.empty()) addText(image, tagDescription, picture_.comments);
        addIntegers(keepNewDirectory("exr"), tagSampleType, hssdk::entryShort,
                    {picture_.half ? halfType : floatType});
    }

    void decodeRow(int64_t row, void* samples) override {
        const size_t count = size_t(picture_.width) * size_t(picture_.channels);
        std::memcpy(samples, picture_.samples.data() + size_t(row) * count, count * sizeof(float));
    }

    std::vector<uint8_t> encode(const RowLayout& layout, const std::vector<uint8_t>& pixels) override {
        void* image = findDirectory("image");
        exr::Picture picture;
        picture.width = layout.width;
        picture.height = layout.height;
        picture.channels = layout.channels;
        picture.half = firstInteger(findDirectory("exr"), tagSampleType, floatType) == halfType;
        const int64_t tag = firstInteger(image, tagCompression, 32946);
        picture.compression = -1;
        for (const CompressionTag& each : compressionTags)
            if (each.tag == tag) picture.compression = each.code;
        if (picture.compression < 0) throw failure("unsupported compression tag value " + std::to_string(tag));
        picture.owner = textOf(image, tagArtist);
        picture.comments = textOf(image, tagDescription);
        picture.samples.resize(pixels.size() / sizeof(float));
        std::memcpy(picture.samples.data(), pixels.data(), pixels.size());
        return exr::encode(picture);
    }

private:
    exr::Picture picture_;
};

const hssdk::FormatDescription description = {0, "OpenEXR", "exr", "exr", nullptr};

WholeImageFormat format("exr", "OpenEXR", &description,
                        [](const WholeImageFormat& format) -> WholeImageFile* { return new ExrFile(format); },
                        checkWritable);

} // namespace
} // namespace hsimageio
