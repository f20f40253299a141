// JPEG (key "jpeg", name "JPEG", extensions "jpg", "jpeg", "jpe"), PNG (key
// "png") and BMP (key "bmp"): pixels decoded by the Windows Imaging
// Component (run-length BMPs by codec/bmp_runs.h, 16-bit bit fields with
// alpha by codec/bmp_bit_fields.h), written by the codecs of
// codec/lowrange.h.
//
// JPEG files report the first EXIF block of their APP1 segments: its
// "exif" and "gps" directories, and its picture tags (description, make,
// model, orientation, software, date, artist, copyright) in the "image"
// directory. Orientation (274) is reported as recorded, not applied; an
// EXIF block that cannot be read is left out and the picture loads. A save
// writes the same tags, and the "exif" and "gps" directories set on the
// file, as an EXIF block.
//
// Reading looks at the file's own header first (codec/picture_header.h):
// its size and rows are known, and a picture that cannot be held is refused,
// before the Imaging Component is given the file, since the component
// decodes a whole JPEG or PNG as soon as it is. The pixels are decoded at
// the first row asked for, or at the read when the caller hands it a
// progress object: the component takes the file through a stream of ours
// (ReadingStream.h), which reports how much of it the decoder has read as
// 90% of the task, and stops the decoder at its next read once the caller
// cancels: a JPEG of many scans can take minutes to decode, and the editor
// shows it going and stops it on Cancel. Such a decode runs on a thread of
// its own (DecodeThread.h), which the read leaves behind at a cancel: the
// last pass of Wine's decoder of a progressive JPEG reads nothing and takes
// seconds on a large picture. The rows are copied from the component in
// bands, the cancel looked at between them.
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

#include "DecodeThread.h"
#include "Directory.h"
#include "DirectoryFields.h"
#include "ReadingStream.h"
#include "WholeImageFile.h"

#include "codec/bmp_bit_fields.h"
#include "codec/bmp_runs.h"
#include "codec/inks.h"
#include "codec/jpeg_exif.h"
#include "codec/jpeg_scan_end.h"
#include "codec/lowrange.h"
#include "codec/picture_header.h"

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Memory.h"
#include "hssdk/App.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace hsimageio {
namespace {

constexpr uint32_t tagJpegQuality = 65537;
constexpr int64_t defaultJpegQuality = 70;
// The share of a read's progress that the component's decode takes: the
// rows' copies after it cost little beside it.
constexpr float decodeShare = 0.9f;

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

// Palettes as the Imaging Component reads them (0xAARRGGBB): any colour
// that is not opaque makes RGBA, greys alone make grey, others RGB.
Target paletteTarget(const WICColor* colours, size_t count) {
    bool grey = true, alpha = false;
    for (size_t i = 0; i < count; ++i) {
        const WICColor c = colours[i];
        grey = grey && (c & 0xff) == ((c >> 8) & 0xff) && (c & 0xff) == ((c >> 16) & 0xff);
        alpha = alpha || (c >> 24) != 0xff;
    }
    return alpha ? targets[3] : grey ? targets[0] : targets[2];
}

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
        return paletteTarget(colours, count);
    }
    Com<IWICComponentInfo> info;
    Com<IWICPixelFormatInfo2> pixelInfo;
    BOOL alpha = FALSE;
    if (SUCCEEDED(factory->CreateComponentInfo(source, info.out())) &&
        SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo2, reinterpret_cast<void**>(pixelInfo.out()))))
        pixelInfo->SupportsTransparency(&alpha);
    return alpha ? targets[3] : targets[2];
}

// What the Imaging Component will make of a file, foreseen from the file's
// own header before the component is given it: the picture's size, the
// rows it delivers, the bytes per pixel the decoder holds while it decodes,
// and whether the rows are reached through 32-bit BGRA.
struct Foreseen {
    int64_t width = 0;
    int64_t height = 0;
    Target target{};
    int decoderBytes = 0;
    bool converts = false;
};

// The format of these three whose signature the bytes start with, or
// GUID_NULL.
GUID containerOf(const std::vector<uint8_t>& bytes) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), png, 8) == 0) return GUID_ContainerFormatPng;
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return GUID_ContainerFormatJpeg;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return GUID_ContainerFormatBmp;
    return GUID_NULL;
}

// The component's view of a file: decoder and first frame. Wine's decoders
// of JPEG and PNG decode the whole picture when the decoder is made.
struct WicPicture {
    ComScope com;  // first in, last out
    Com<IWICImagingFactory> factory;
    Com<ReadingStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    GUID source{};
};

// A file's decode by the component, apart from its file object so that a
// decode the read left behind can end on its own: the file's name, the
// area of its failures and the format its bytes must hold. Copied into
// such a decode; used by one thread at a time.
class WicDecoder {
public:
    WicDecoder(std::string path, std::string area, const GUID& container)
        : path_(std::move(path)), area_(std::move(area)), container_(container) {}

    FormatFailure failure(const std::string& fault) const { return FormatFailure(area_ + " : " + fault); }

    void check(HRESULT result, const std::string& fault) const {
        if (FAILED(result)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
            throw failure(fault + " (" + code + ")");
        }
    }

    // Hands the bytes to the component, its reads reported to the progress
    // object (may be null) as the decode's share.
    void openPicture(WicPicture& picture, const std::vector<uint8_t>& bytes,
                     const ReadProgress* progress = nullptr) const {
        check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(picture.factory.out())),
              "can't start the imaging component");
        *picture.stream.out() = new ReadingStream(bytes.data(), bytes.size(), progress, decodeShare);
        check(picture.factory->CreateDecoderFromStream(picture.stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                       picture.decoder.out()),
              "'" + path_ + "' is not a picture this format can read");
        GUID container{};
        check(picture.decoder->GetContainerFormat(&container), "can't read '" + path_ + "'");
        if (container != container_) throw failure("'" + path_ + "' holds another format than its name says");
        check(picture.decoder->GetFrame(0, picture.frame.out()), "'" + path_ + "' holds no picture");
        check(picture.frame->GetPixelFormat(&picture.source), "can't read '" + path_ + "'");
    }

    // The rows of the layout foreseen, decoded from the bytes; reports go to
    // the progress object (may be null). Empty once it is cancelled: the
    // rows come in bands (the system's decoder decodes there; Wine's has
    // decoded already), and the cancel is looked at between them.
    std::vector<uint8_t> pixels(const std::vector<uint8_t>& bytes, const RowLayout& layout,
                                const ReadProgress* progress) const {
        WicPicture picture;
        openPicture(picture, bytes, progress);
        UINT width = 0, height = 0;
        check(picture.frame->GetSize(&width, &height), "can't read '" + path_ + "'");
        const Target target = targetFor(picture.source, picture.factory.get(), picture.frame.get());
        if (int64_t(width) != layout.width || int64_t(height) != layout.height ||
            target.channels != layout.channels || target.bits != layout.bits)
            throw failure("'" + path_ + "' decodes as " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels of " + std::to_string(target.channels) + " x " + std::to_string(target.bits) +
                          " bits, not as its header says");
        const uint64_t rowBytes = layout.rowBytes();
        // WIC copies with 32-bit strides and buffer sizes.
        if (rowBytes > std::numeric_limits<UINT>::max() || rowBytes * height > std::numeric_limits<UINT>::max())
            throw failure(std::to_string(width) + " x " + std::to_string(height) + " is too large to decode");
        const bool direct = picture.source == target.format;
        const bool inks = !direct && picture.source == GUID_WICPixelFormat32bppCMYK && target.channels == 3 &&
                          target.bits == 8;
        if (!direct && uint64_t(width) * 4 * height > std::numeric_limits<UINT>::max())
            throw failure(std::to_string(width) + " x " + std::to_string(height) + " is too large to decode");
        if (progress && progress->cancelled()) return {};

        Com<IWICFormatConverter> converter;
        IWICBitmapSource* source = picture.frame.get();
        if (!direct && !inks) {
            check(picture.factory->CreateFormatConverter(converter.out()), "can't start the imaging component");
            check(converter->Initialize(picture.frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                        nullptr, 0.0, WICBitmapPaletteTypeCustom),
                  "can't convert the pixels of '" + path_ + "'");
            source = converter.get();
        }
        std::vector<uint8_t> pixels(size_t(rowBytes * height), 0);
        // Rows of about 4 MiB a band; 32-bit ones (inks, BGRA) go through a
        // band of their own before they take their place.
        const UINT copiedBytes = direct ? UINT(rowBytes) : width * 4;
        const UINT bandRows = std::max<UINT>(1, UINT((uint64_t(4) << 20) / copiedBytes));
        std::vector<uint8_t> band(direct ? 0 : size_t(copiedBytes) * std::min(bandRows, height));
        static const int order[4][4] = {{0}, {}, {2, 1, 0}, {2, 1, 0, 3}}; // from B, G, R, A
        const size_t channels = size_t(target.channels);
        for (UINT first = 0; first < height; first += bandRows) {
            if (progress && progress->cancelled()) return {};
            const UINT rows = std::min(bandRows, height - first);
            const WICRect rect{0, INT(first), INT(width), INT(rows)};
            uint8_t* const to = pixels.data() + size_t(first) * size_t(rowBytes);
            const size_t count = size_t(width) * rows;
            uint8_t* const into = direct ? to : band.data();
            check(source->CopyPixels(&rect, copiedBytes, copiedBytes * rows, into), "can't decode '" + path_ + "'");
            if (direct) {
                if (isBgr(target))
                    for (size_t at = 0; at < count * channels; at += channels) std::swap(to[at], to[at + 2]);
            } else if (inks) {
                // Inks as decoded (the decoder undoes Adobe's inverted ones),
                // to RGB as the TIFF reader's CMYK.
                codec::inksToRgb(band.data(), 4, to, count);
            } else {
                for (size_t pixel = 0; pixel < count; ++pixel)
                    for (size_t c = 0; c < channels; ++c)
                        to[pixel * channels + c] = band[pixel * 4 + size_t(order[channels - 1][c])];
            }
        }
        return pixels;
    }

private:
    std::string path_;
    std::string area_;
    GUID container_;
};

// Reading: validate() reads the header, refuses a picture that cannot be
// held, and foresees the rows; the component decodes the pixels at the first
// row asked for, so that opening a file, reading its directories and
// comparing its size cost no decoding. Rows come in the layout foreseen, or
// the first row fails.
class WicFile : public WholeImageFile {
public:
    using WholeImageFile::WholeImageFile;

    RowLayout decode(std::vector<uint8_t>& bytes) override {
        if (bytes.empty() || bytes.size() > std::numeric_limits<DWORD>::max())
            throw failure("'" + path() + "' is not a picture this format can read");
        const GUID named = containerFormat();
        if (const GUID held = containerOf(bytes); held != GUID_NULL && held != named)
            throw failure("'" + path() + "' holds another format than its name says");
        Foreseen foreseen;
        try {
            foreseen = foresee(bytes);
        } catch (const codec::CodecError& error) {
            // The codec's text without its own "area : ".
            std::string text = error.what();
            if (const size_t area = text.find(" : "); area != std::string::npos) text.erase(0, area + 3);
            throw failure("'" + path() + "': " + text);
        }
        requireDecodable(foreseen);
        layout_ = RowLayout();
        layout_.width = foreseen.width;
        layout_.height = foreseen.height;
        layout_.channels = foreseen.target.channels;
        layout_.bits = foreseen.target.bits;
        forDecoder(bytes);
        encoded_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        pixels_ = {};
        return layout_;
    }

    void decodeRow(int64_t row, void* samples) override {
        if (pixels_.empty()) {
            // A decode that failed took the bytes with it: so do later rows.
            if (!encoded_) throw failure("'" + path() + "' could not be decoded");
            decodePixels(nullptr);
        }
        const size_t bytes = size_t(layout_.rowBytes());
        std::memcpy(samples, pixels_.data() + size_t(row) * bytes, bytes);
    }

    void decodeAhead(const ReadProgress& progress) override {
        if (pixels_.empty() && encoded_) decodePixels(&progress);
    }

protected:
    virtual GUID containerFormat() const = 0;
    virtual Foreseen foresee(const std::vector<uint8_t>& bytes) = 0;
    // Makes a copy of the file's bytes, after foresee() looked at them,
    // what the component must be given to decode the picture foreseen.
    virtual void forDecoder(std::vector<uint8_t>& bytes) const {}
    // Called once the component decoded the pixels.
    virtual void decoded() {}

    // The file's bytes, from decode() until the component decodes them.
    const std::vector<uint8_t>& encoded() const { return *encoded_; }

    // The decode of this file's bytes, as a copy.
    WicDecoder decoder() const { return WicDecoder(path(), area(), containerFormat()); }

    // Rows are coded as they come, band by band, by the codec's writer of
    // the format, straight into the file.
    void startEncoding(const RowLayout& layout, FileOutput& out) override {
        writer_.reset();
        codec::IntegerPicture shape;
        shape.width = layout.width;
        shape.height = layout.height;
        shape.channels = layout.channels;
        shape.bits = layout.bits;
        writer_ = writerOf(shape, [&out](uint64_t offset, const void* data, uint64_t size) {
            out.write(offset, data, size);
        });
    }
    int64_t bandRows(const RowLayout&) const override { return writer_->bandRows(); }
    void encodeBand(int64_t first, int64_t rows, const uint8_t* samples) override {
        writer_->encodeRows(first, rows, samples);
    }
    void finishEncoding() override {
        writer_->finish();
        writer_.reset();
    }
    void abandonEncoding() override { writer_.reset(); }

    virtual std::unique_ptr<codec::BandWriter> writerOf(const codec::IntegerPicture& shape, codec::WriteAt write) = 0;

    // The component keeps its buffers' sizes in 32 bits (Wine's JPEG decoder
    // faults when a picture's bytes pass them, before anyone can look at its
    // size), and the pictures of a file, the decoder's and ours, must fit in
    // the machine's memory.
    void requireDecodable(const Foreseen& foreseen) const {
        const std::string size = std::to_string(foreseen.width) + " x " + std::to_string(foreseen.height);
        if (foreseen.width <= 0 || foreseen.height <= 0 || foreseen.width > std::numeric_limits<int32_t>::max() ||
            foreseen.height > std::numeric_limits<int32_t>::max())
            throw failure("bad picture size " + size);
        const uint64_t pixels = uint64_t(foreseen.width) * uint64_t(foreseen.height);
        const uint64_t rowsBytes = uint64_t(foreseen.target.channels * foreseen.target.bits / 8);
        const uint64_t converted = foreseen.converts ? 4 : 0;
        const uint64_t widest = std::max({uint64_t(foreseen.decoderBytes), rowsBytes, converted});
        if (pixels > std::numeric_limits<UINT>::max() / widest)
            throw failure("'" + path() + "' is " + size + " pixels: too large to decode");
        const uint64_t needed = pixels * (uint64_t(foreseen.decoderBytes) + rowsBytes + converted);
        const uint64_t machine = helioscribe::system::physicalMemory();
        constexpr uint64_t mebibyte = 1 << 20;
        if (machine != 0 && needed > machine)
            throw failure("'" + path() + "' is " + size + " pixels: decoding needs " +
                          std::to_string(needed / mebibyte) + " MiB, more than the machine's " +
                          std::to_string(machine / mebibyte) + " MiB of memory");
    }

private:
    // Decodes the bytes, reporting to the progress object (may be null). A
    // decode the caller stopped keeps the bytes, so that rows asked for
    // later are decoded then. With a progress object the decode runs on a
    // thread of its own, holding the bytes and a copy of the decoder, and a
    // cancel ends the wait for it at once: its rows are dropped when it
    // ends.
    void decodePixels(const ReadProgress* progress) {
        std::shared_ptr<const std::vector<uint8_t>> bytes = std::move(encoded_);
        encoded_.reset();
        const WicDecoder decoding = decoder();
        const RowLayout layout = layout_;
        try {
            if (!progress) {
                pixels_ = decoding.pixels(*bytes, layout, nullptr);
            } else {
                auto rows = std::make_shared<std::vector<uint8_t>>();
                const bool ended = decodeOnThread(
                    [decoding, layout, bytes, rows](const ReadProgress& relay) {
                        *rows = decoding.pixels(*bytes, layout, &relay);
                    },
                    *progress);
                if (!ended || rows->empty()) {
                    // Cancelled: a later read decodes the bytes again.
                    encoded_ = std::move(bytes);
                    return;
                }
                pixels_ = std::move(*rows);
            }
        } catch (const FormatFailure&) {
            if (!progress || !progress->cancelled()) throw;
            encoded_ = std::move(bytes);
            return;
        }
        decoded();
    }

    RowLayout layout_;
    // The file's bytes until the pixels are decoded, shared with a decode
    // the read left behind.
    std::shared_ptr<const std::vector<uint8_t>> encoded_;
    std::vector<uint8_t> pixels_;
    std::unique_ptr<codec::BandWriter> writer_;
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
    std::unique_ptr<codec::BandWriter> writerOf(const codec::IntegerPicture& shape,
                                                codec::WriteAt write) override {
        return codec::pngWriter(shape, std::move(write));
    }

private:
    GUID containerFormat() const override { return GUID_ContainerFormatPng; }

    // As Wine's decoder delivers each colour type: a transparent colour
    // (tRNS) of grey or RGB adds alpha, through a palette for 8-bit grey;
    // grey of fewer than 8 bits and palettes go through BGRA.
    Foreseen foresee(const std::vector<uint8_t>& bytes) override {
        const codec::PngHeader header = codec::readPngHeader(bytes.data(), bytes.size());
        const bool deep = header.bitDepth == 16;
        Foreseen foreseen{header.width, header.height};
        auto take = [&](const Target& target, int decoderBytes, bool converts) {
            foreseen.target = target;
            foreseen.decoderBytes = decoderBytes;
            foreseen.converts = converts;
        };
        switch (header.colourType) {
        case 0:
            if (header.transparency)
                deep ? take(targets[5], 8, false) : take(targets[3], 1, true);
            else
                deep ? take(targets[1], 2, false) : take(targets[0], 1, header.bitDepth < 8);
            break;
        case 2:
            if (header.transparency)
                deep ? take(targets[5], 8, false) : take(targets[3], 4, false);
            else
                deep ? take(targets[4], 6, false) : take(targets[2], 3, false);
            break;
        case 3: take(paletteTarget(header.palette.data(), header.palette.size()), 1, true); break;
        default: deep ? take(targets[5], 8, false) : take(targets[3], 4, false); break;
        }
        return foreseen;
    }
};

const hssdk::FormatDescription pngDescription = {0, "Portable Network Graphics", "png", "png", nullptr};
WholeImageFormat png(
    "png", "png", &pngDescription, [](const WholeImageFormat& format) -> WholeImageFile* { return new PngFile(format); },
    [](const RowLayout& layout) { requireIntegers(layout, "png", true); });

// --- BMP ---------------------------------------------------------------------------

class BmpFile : public WicFile {
public:
    using WicFile::WicFile;
    std::unique_ptr<codec::BandWriter> writerOf(const codec::IntegerPicture& shape,
                                                codec::WriteAt write) override {
        return codec::bmpWriter(shape, std::move(write));
    }

private:
    GUID containerFormat() const override { return GUID_ContainerFormatBmp; }

    // Run-length pictures (as RGB, as the component delivers them) and
    // 16-bit bit fields with alpha (as RGBA) are decoded here, row by row
    // as they are asked for: the component would hold a run-length picture
    // as 32-bit BGR and convert it whole again, and has no conversion from
    // 16-bit pixels with alpha.
    void decodeRow(int64_t row, void* samples) override {
        auto* out = static_cast<uint8_t*>(samples);
        if (runs_) return runs_->row(encoded().data(), row, out);
        if (fields_) return fields_->row(encoded().data(), row, out);
        WicFile::decodeRow(row, samples);
    }
    void decodeAhead(const ReadProgress& progress) override {
        if (!runs_ && !fields_) WicFile::decodeAhead(progress);
    }

    // The component reads the other BMPs' pixels only at the first copy, so
    // its decoder tells the rows at once; it holds them as stored.
    Foreseen foresee(const std::vector<uint8_t>& bytes) override {
        runs_.reset();
        fields_.reset();
        padding_ = 0;
        const codec::BmpHeader header = codec::readBmpHeader(bytes.data(), bytes.size());
        if (header.runLength()) {
            runs_ = std::make_unique<codec::BmpRunRows>(bytes.data(), bytes.size(), header);
            return {header.width, header.height, targets[2], 0, false};
        }
        if (header.alphaBitFields16()) {
            fields_ = std::make_unique<codec::BmpBitFieldRows>(header);
            return {header.width, header.height, targets[3], 0, false};
        }
        Foreseen foreseen{header.width, header.height, targets[0], std::max(1, header.bitCount / 8), false};
        requireDecodable(foreseen);
        const uint64_t rowBytes = (uint64_t(header.width) * uint64_t(header.bitCount) + 31) / 32 * 4;
        const uint64_t rows = uint64_t(header.dataOffset) + rowBytes * uint64_t(header.height);
        padding_ = rows > bytes.size() ? size_t(rows - bytes.size()) : 0;
        std::vector<uint8_t> padded;
        if (padding_) {
            padded = bytes;
            forDecoder(padded);
        }
        WicPicture picture;
        decoder().openPicture(picture, padding_ ? padded : bytes);
        foreseen.target = targetFor(picture.source, picture.factory.get(), picture.frame.get());
        foreseen.converts = picture.source != foreseen.target.format;
        return foreseen;
    }

    // The header lets the last row's padding be left out (rows are held to
    // the file but for it), which the component reads past: it is given
    // the padding.
    void forDecoder(std::vector<uint8_t>& bytes) const override { bytes.resize(bytes.size() + padding_, 0); }

    std::unique_ptr<codec::BmpRunRows> runs_;
    std::unique_ptr<codec::BmpBitFieldRows> fields_;
    size_t padding_ = 0; // the bytes of the last row's padding the file lacks
};

const hssdk::FormatDescription bmpDescription = {0, "Windows Bitmap", "bmp;dib", "bmp;dib", nullptr};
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

    RowLayout decode(std::vector<uint8_t>& bytes) override {
        const RowLayout layout = WicFile::decode(bytes);
        // Broken EXIF data costs the metadata, not the picture.
        try {
            metadata_ = codec::readJpegMetadata(encoded().data(), encoded().size());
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

    std::unique_ptr<codec::BandWriter> writerOf(const codec::IntegerPicture& shape,
                                                codec::WriteAt write) override {
        const int64_t quality = firstInteger(findDirectory("image"), tagJpegQuality, defaultJpegQuality);
        if (quality < 0 || quality > 100) throw failure("bad quality " + std::to_string(quality));
        // The quality scale runs from 0 to 100; the encoder's coarsest
        // tables are those of 1, which 0 stands for as well.
        return codec::jpegWriter(shape, int(std::max<int64_t>(quality, 1)), exifBlock(), std::move(write));
    }

private:
    GUID containerFormat() const override { return GUID_ContainerFormatJpeg; }

    // Grey and colour come as decoded; CMYK as RGB (codec/inks.h), from a
    // copy of its inks as large as BGRA would be.
    Foreseen foresee(const std::vector<uint8_t>& bytes) override {
        header_ = codec::readJpegHeader(bytes.data(), bytes.size());
        return {header_.width, header_.height, header_.components == 1 ? targets[0] : targets[2], header_.components,
                header_.components == 4};
    }

    // Wine's decoder takes the colour space from the component ids before
    // the markers, and a scan's selector for the component of its id: the
    // ids are set to name each component by the colours libjpeg reads, and
    // each selector the component libjpeg finds for it.
    //
    // A file that ends without its end-of-image marker (some writers and
    // interrupted copies leave it out) reads when every component is coded
    // and its last scan decodes whole, given the marker; one cut inside its
    // scans, or whose end cannot be told (arithmetic coding takes zeros
    // past its data), is refused.
    void forDecoder(std::vector<uint8_t>& bytes) const override {
        if (!header_.endMarker) {
            if (!header_.complete || !codec::jpegLastScanWhole(bytes.data(), bytes.size()))
                throw failure("'" + path() + "': the file is cut short: its scans end before the picture does");
            bytes.insert(bytes.end(), {0xff, 0xd9});
        }
        codec::nameJpegComponents(bytes.data(), bytes.size(), header_);
    }

    // A file read without its end-of-image marker says so in the log.
    void decoded() override {
        if (header_.endMarker) return;
        try {
            hssdk::App::print("jpeg : warning : '" + path() +
                              "' ends without its end-of-image marker; its scans are whole and it was read without it\n");
        } catch (...) {
            // A program without the application's service has no log.
        }
    }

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

    codec::JpegHeader header_;
    codec::Metadata metadata_;
};

const hssdk::FormatDescription jpegDescription = {0, "JPEG", "jpg;jpeg;jpe", "jpg;jpeg;jpe", nullptr};
WholeImageFormat jpeg(
    "jpeg", "JPEG", &jpegDescription,
    [](const WholeImageFormat& format) -> WholeImageFile* { return new JpegFile(format); },
    [](const RowLayout& layout) {
        requireIntegers(layout, "jpeg", false);
        requireChannels(layout, "jpeg", {1, 3});
        // The format's header could name 65535, but the usual readers (and
        // the system's) refuse a side over 65500: a file they cannot open is
        // not written.
        if (layout.width > codec::jpegMaximumSide || layout.height > codec::jpegMaximumSide)
            throw FormatFailure("jpeg : " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                                " pixels is too large: JPEG readers take at most " +
                                std::to_string(codec::jpegMaximumSide) + " pixels a side");
    });

} // namespace
} // namespace hsimageio
