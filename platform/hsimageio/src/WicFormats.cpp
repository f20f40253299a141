// JPEG (key "jpeg", name "JPEG", extensions "jpg", "jpeg", "jpe"), PNG (key
// "png") and BMP (key "bmp"): pixels decoded by the Windows Imaging
// Component, written by the codecs of codec/lowrange.h.
//
// JPEG files report the first EXIF block of their APP1 segments: its
// "exif" and "gps" directories, and its picture tags (description, make,
// model, orientation, software, date, artist, copyright) in the "image"
// directory. Orientation (274) is reported as recorded, not applied; an
// EXIF block that cannot be read is left out and the picture loads. A save
// writes the same tags, and the "exif" and "gps" directories set on the
// file, as an EXIF block.
//
// Rows come back as unsigned integers: 8 bits for JPEG, BMP and 8-bit PNG,
// 16 bits for 16-bit PNG; one channel for grey pictures, three for colour,
// four when the file has alpha (grey with alpha comes back as RGBA, which
// is what the decoders offer). A grey picture saved as JPEG comes back as
// RGB: the encoder always writes three components.
//
// Saving: PNG stores 1 to 4 channels of 8 or 16 bits; BMP 1, 3 or 4
// channels of 8 bits; JPEG 1 or 3 channels of 8 bits at the quality of the
// "image" directory's tag 65537 (1 to 100; 70 without the tag, as the save
// dialog starts).

#include "Directory.h"
#include "DirectoryFields.h"
#include "WholeImageFile.h"

#include "codec/jpeg_exif.h"
#include "codec/lowrange.h"

#include "helioscribe/system/CountedRef.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace hsimageio {
namespace {

constexpr uint32_t tagJpegQuality = 65537;
constexpr int64_t defaultJpegQuality = 70;

// COM on the calling thread for the span of one decode; a thread that runs
// COM already (in any model) keeps it as it is.
class ComScope {
public:
    ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComScope() {
        if (initialised_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_;
};

template <typename T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (pointer_) pointer_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** out() { return &pointer_; }
    T* operator->() const { return pointer_; }
    T* get() const { return pointer_; }

private:
    T* pointer_ = nullptr;
};

// The layout a source pixel format is delivered in: 16-bit sources keep 16
// bits, alpha is kept, grey stays grey. Sources already in `format` are
// copied as they are; every other one goes through 32-bit BGRA, the one
// target Wine's converter reaches from every source (it refuses 16-bit
// targets and fails to copy grey into BGR).
struct Target {
    GUID format;
    int channels;
    int bits;
};

const Target targets[] = {
    {GUID_WICPixelFormat8bppGray, 1, 8},   {GUID_WICPixelFormat16bppGray, 1, 16},
    {GUID_WICPixelFormat24bppBGR, 3, 8},   {GUID_WICPixelFormat32bppBGRA, 4, 8},
    {GUID_WICPixelFormat48bppRGB, 3, 16},  {GUID_WICPixelFormat64bppRGBA, 4, 16},
};

bool isBgr(const Target& target) { return target.bits == 8 && target.channels >= 3; }

Target targetFor(const GUID& source, IWICImagingFactory* factory, IWICBitmapFrameDecode* frame) {
    for (const Target& target : targets)
        if (source == target.format) return target;
    if (source == GUID_WICPixelFormatBlackWhite || source == GUID_WICPixelFormat2bppGray ||
        source == GUID_WICPixelFormat4bppGray)
        return targets[0];
    if (source == GUID_WICPixelFormat1bppIndexed || source == GUID_WICPixelFormat2bppIndexed ||
        source == GUID_WICPixelFormat4bppIndexed || source == GUID_WICPixelFormat8bppIndexed) {
        // Wine's palettes do not say they are grey: the colours are
        // looked at here.
        Com<IWICPalette> palette;
        WICColor colours[256];
        UINT count = 0;
        if (FAILED(factory->CreatePalette(palette.out())) || FAILED(frame->CopyPalette(palette.get())) ||
            FAILED(palette->GetColors(256, colours, &count)))
            return targets[3];
        bool grey = true, alpha = false;
        for (UINT i = 0; i < count; ++i) {
            const WICColor c = colours[i];
            grey = grey && (c & 0xff) == ((c >> 8) & 0xff) && (c & 0xff) == ((c >> 16) & 0xff);
            alpha = alpha || (c >> 24) != 0xff;
        }
        return alpha ? targets[3] : grey ? targets[0] : targets[2];
    }
    Com<IWICComponentInfo> info;
    Com<IWICPixelFormatInfo2> pixelInfo;
    BOOL alpha = FALSE;
    if (SUCCEEDED(factory->CreateComponentInfo(source, info.out())) &&
        SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo2, reinterpret_cast<void**>(pixelInfo.out()))))
        pixelInfo->SupportsTransparency(&alpha);
    return alpha ? targets[3] : targets[2];
}

class WicFile : public WholeImageFile {
public:
    using WholeImageFile::WholeImageFile;

    RowLayout decode(const std::vector<uint8_t>& bytes) override {
        if (bytes.empty() || bytes.size() > std::numeric_limits<DWORD>::max())
            throw failure("'" + path() + "' is not a picture this format can read");
        ComScope com;
        Com<IWICImagingFactory> factory;
        check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(factory.out())),
              "can't start the imaging component");
        Com<IWICStream> stream;
        check(factory->CreateStream(stream.out()), "can't start the imaging component");
        check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), DWORD(bytes.size())),
              "can't start the imaging component");
        Com<IWICBitmapDecoder> decoder;
        check(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out()),
              "'" + path() + "' is not a picture this format can read");
        GUID container{};
        check(decoder->GetContainerFormat(&container), "can't read '" + path() + "'");
        if (container != containerFormat())
            throw failure("'" + path() + "' holds another format than its name says");
        Com<IWICBitmapFrameDecode> frame;
        check(decoder->GetFrame(0, frame.out()), "'" + path() + "' holds no picture");
        UINT width = 0, height = 0;
        check(frame->GetSize(&width, &height), "can't read '" + path() + "'");
        if (width == 0 || height == 0 || width > uint32_t(std::numeric_limits<int32_t>::max()) ||
            height > uint32_t(std::numeric_limits<int32_t>::max()))
            throw failure("bad picture size " + std::to_string(width) + " x " + std::to_string(height));
        WICPixelFormatGUID source{};
        check(frame->GetPixelFormat(&source), "can't read '" + path() + "'");
        const Target target = targetFor(source, factory.get(), frame.get());

        RowLayout layout;
        layout.width = width;
        layout.height = height;
        layout.channels = target.channels;
        layout.bits = target.bits;
        const uint64_t rowBytes = layout.rowBytes();
        // WIC copies with 32-bit strides and buffer sizes.
        if (rowBytes > std::numeric_limits<UINT>::max() || rowBytes * height > std::numeric_limits<UINT>::max())
            throw failure(std::to_string(width) + " x " + std::to_string(height) + " is too large to decode");

        pixels_.assign(size_t(rowBytes * height), 0);
        if (source == target.format) {
            check(frame->CopyPixels(nullptr, UINT(rowBytes), UINT(pixels_.size()), pixels_.data()),
                  "can't decode '" + path() + "'");
            if (isBgr(target))
                for (size_t at = 0; at < pixels_.size(); at += size_t(target.channels))
                    std::swap(pixels_[at], pixels_[at + 2]);
        } else {
            if (uint64_t(width) * 4 * height > std::numeric_limits<UINT>::max())
                throw failure(std::to_string(width) + " x " + std::to_string(height) + " is too large to decode");
            Com<IWICFormatConverter> converter;
            check(factory->CreateFormatConverter(converter.out()), "can't start the imaging component");
            check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                        0.0, WICBitmapPaletteTypeCustom),
                  "can't convert the pixels of '" + path() + "'");
            std::vector<uint8_t> bgra(size_t(width) * 4 * height);
            check(converter->CopyPixels(nullptr, width * 4, UINT(bgra.size()), bgra.data()),
                  "can't decode '" + path() + "'");
            static const int order[4][4] = {{0}, {}, {2, 1, 0}, {2, 1, 0, 3}}; // from B, G, R, A
            const size_t channels = size_t(target.channels);
            for (size_t pixel = 0, count = size_t(width) * height; pixel < count; ++pixel)
                for (size_t c = 0; c < channels; ++c)
                    pixels_[pixel * channels + c] = bgra[pixel * 4 + size_t(order[channels - 1][c])];
        }
        layout_ = layout;
        return layout;
    }

    void decodeRow(int64_t row, void* samples) override {
        const size_t bytes = size_t(layout_.rowBytes());
        std::memcpy(samples, pixels_.data() + size_t(row) * bytes, bytes);
    }

protected:
    virtual GUID containerFormat() const = 0;

    static codec::IntegerPicture pictureOf(const RowLayout& layout, const std::vector<uint8_t>& pixels) {
        codec::IntegerPicture picture;
        picture.width = layout.width;
        picture.height = layout.height;
        picture.channels = layout.channels;
        picture.bits = layout.bits;
        picture.pixels = pixels.data();
        return picture;
    }

private:
    void check(HRESULT result, const std::string& fault) const {
        if (FAILED(result)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
            throw failure(fault + " (" + code + ")");
        }
    }

    RowLayout layout_;
    std::vector<uint8_t> pixels_;
};

void requireIntegers(const RowLayout& layout, const char* area, bool sixteen) {
    if (layout.sampleFormat != 1 || !(layout.bits == 8 || (sixteen && layout.bits == 16)))
        throw FormatFailure(std::string(area) + " : can store only " + (sixteen ? "8- or 16-bit" : "8-bit") +
                            " integer samples");
}

void requireChannels(const RowLayout& layout, const char* area, std::initializer_list<int> allowed) {
    if (std::find(allowed.begin(), allowed.end(), layout.channels) == allowed.end())
        throw FormatFailure(std::string(area) + " : can't store " + std::to_string(layout.channels) + " channels");
}

// --- PNG ---------------------------------------------------------------------------

class PngFile : public WicFile {
public:
    using WicFile::WicFile;
    std::vector<uint8_t> encode(const RowLayout& layout, const std::vector<uint8_t>& pixels) override {
        return codec::encodePng(pictureOf(layout, pixels));
    }

private:
    GUID containerFormat() const override { return GUID_ContainerFormatPng; }
};

const hssdk::FormatDescription pngDescription = {0, "Portable Network Graphics", "png", nullptr, nullptr};
WholeImageFormat png(
    "png", "png", &pngDescription, [](const WholeImageFormat& format) -> WholeImageFile* { return new PngFile(format); },
    [](const RowLayout& layout) { requireIntegers(layout, "png", true); });

// --- BMP ---------------------------------------------------------------------------

class BmpFile : public WicFile {
public:
    using WicFile::WicFile;
    std::vector<uint8_t> encode(const RowLayout& layout, const std::vector<uint8_t>& pixels) override {
        return codec::encodeBmp(pictureOf(layout, pixels));
    }

private:
    GUID containerFormat() const override { return GUID_ContainerFormatBmp; }
};

const hssdk::FormatDescription bmpDescription = {0, "Windows Bitmap", "bmp;dib", nullptr, nullptr};
WholeImageFormat bmp(
    "bmp", "bmp", &bmpDescription, [](const WholeImageFormat& format) -> WholeImageFile* { return new BmpFile(format); },
    [](const RowLayout& layout) {
        requireIntegers(layout, "bmp", false);
        requireChannels(layout, "bmp", {1, 3, 4});
    });

// --- JPEG --------------------------------------------------------------------------

// Tags of the first EXIF directory that describe the picture rather than
// the EXIF block's own thumbnail or layout; they join the "image" directory.
const uint16_t describingTags[] = {270, 271, 272, 274, 305, 306, 315, 33432};

class JpegFile : public WicFile {
public:
    using WicFile::WicFile;

    RowLayout decode(const std::vector<uint8_t>& bytes) override {
        const RowLayout layout = WicFile::decode(bytes);
        // Broken EXIF data costs the metadata, not the picture.
        try {
            metadata_ = codec::readJpegMetadata(bytes.data(), bytes.size());
        } catch (const codec::CodecError&) {
            metadata_ = {};
        }
        return layout;
    }

    // The orientation is reported as the camera recorded it, not applied.
    void describe(void* image) override {
        codec::FieldList describing;
        for (uint16_t tag : describingTags)
            if (const codec::Field* field = codec::findField(metadata_.image, tag)) describing.push_back(*field);
        void* fields = helioscribe::system::addRefCountedHandle(directoryFromFields(describing));
        try {
            for (uint64_t i = 0; i < directoryOf(fields).count(); ++i)
                directoryOf(image).add(directoryOf(fields).at(i));
        } catch (...) {
            helioscribe::system::releaseCountedHandle(fields);
            throw;
        }
        helioscribe::system::releaseCountedHandle(fields);
        if (metadata_.hasExif) keepNewDirectory("exif", directoryFromFields(metadata_.exif));
        if (metadata_.hasGps) keepNewDirectory("gps", directoryFromFields(metadata_.gps));
    }

    std::vector<uint8_t> encode(const RowLayout& layout, const std::vector<uint8_t>& pixels) override {
        const int64_t quality = firstInteger(findDirectory("image"), tagJpegQuality, defaultJpegQuality);
        if (quality < 1 || quality > 100) throw failure("bad quality " + std::to_string(quality));
        return codec::encodeJpeg(pictureOf(layout, pixels), int(quality), exifBlock());
    }

private:
    GUID containerFormat() const override { return GUID_ContainerFormatJpeg; }

    // The picture tags of the "image" directory and the "exif" and "gps"
    // directories set on the file, as an APP1 payload; empty without any.
    std::vector<uint8_t> exifBlock() const {
        codec::FieldList image;
        const codec::FieldList all = fieldsOfDirectory(findDirectory("image"));
        for (uint16_t tag : describingTags)
            if (const codec::Field* field = codec::findField(all, tag)) image.push_back(*field);
        void* exif = findDirectory("exif");
        void* gps = findDirectory("gps");
        if (image.empty() && !exif && !gps) return {};
        const codec::FieldList exifFields = exif ? fieldsOfDirectory(exif) : codec::FieldList();
        const codec::FieldList gpsFields = gps ? fieldsOfDirectory(gps) : codec::FieldList();
        return codec::encodeExifBlock(image, exif ? &exifFields : nullptr, gps ? &gpsFields : nullptr);
    }

    codec::Metadata metadata_;
};

const hssdk::FormatDescription jpegDescription = {0, "JPEG", "jpg;jpeg;jpe", nullptr, nullptr};
WholeImageFormat jpeg(
    "jpeg", "JPEG", &jpegDescription,
    [](const WholeImageFormat& format) -> WholeImageFile* { return new JpegFile(format); },
    [](const RowLayout& layout) {
        requireIntegers(layout, "jpeg", false);
        requireChannels(layout, "jpeg", {1, 3});
    });

} // namespace
} // namespace hsimageio
