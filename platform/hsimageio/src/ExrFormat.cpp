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
//
// Reading leaves the file's bytes in the file and decodes the rows in bands
// of chunks, each band's chunks on workers the file keeps, the next band
// while the caller copies the rows of the one before: neither the file nor
// a decoded copy of the whole picture is held beside the caller's rows. The
// first chunk (or row of tiles) is decoded when the file is checked, as a
// band of its own: a file whose chunks are junk is refused then, before
// the caller makes anything of the picture's size; the band after it is
// decoded on the workers while the caller makes its picture. A band's rows
// are address space until its chunks decode: each chunk commits the rows it
// fills once its data are decoded, so chunks of junk after a sound first
// one cost no more than the first.

#include "codec/workers.h"
#include "Directory.h"
#include "WholeImageFile.h"

#include "codec/exr.h"

#include "hssdk/ImageDirectory.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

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

// Rows decoded at a time: about this many bytes of samples, and at least a
// chunk of scan lines for each processor (or a row of tiles) to share among
// the workers. Every chunk decoded at once holds buffers of its own.
constexpr uint64_t bandBytes = uint64_t(2) << 20;
int64_t bandChunks() { return std::clamp<int64_t>(std::thread::hardware_concurrency(), 2, 16); }
// Chunks larger than bandBytes (DWAB's 256 lines, whole rows of large
// tiles) are decoded as many at a time as the rows held at once allow: an
// eighth of the picture's samples, never less than one chunk. The band
// after is decoded ahead only when both bands fit in that.
constexpr uint64_t heldShare = 8;
// Samples of a band worth sharing among threads.
constexpr uint64_t sharedBand = uint64_t(1) << 18;
// Rows coded at a time when saving: whole chunks of every compression (1,
// 16 or 32 rows), enough of them for every processor.
constexpr int64_t encodeBandRows = 256;

class ExrFile : public WholeImageFile {
public:
    using WholeImageFile::WholeImageFile;

    bool readsWholeFile() const override { return false; }

    RowLayout decode(std::vector<uint8_t>&) override {
        settle();
        for (Band& band : bands_) band.release();
        bandFirst_[0] = bandFirst_[1] = -1;
        reader_.reset();
        reader_ = std::make_unique<exr::Reader>(
            [this](uint64_t offset, void* into, uint64_t size) -> int64_t {
                try {
                    return int64_t(readFileAt(offset, into, size));
                } catch (const std::exception&) {
                    return -1;
                }
            },
            fileSize());
        picture_ = reader_->header();
        const int64_t step = reader_->chunkRows();
        const uint64_t rowBytes = uint64_t(picture_.width) * uint64_t(picture_.channels) * sizeof(float);
        const int64_t rows = int64_t(std::min<uint64_t>(bandBytes / rowBytes, uint64_t(picture_.height)));
        bandRows_ = std::max(reader_->tiled() ? step : step * bandChunks(), rows / step * step);
        ahead_ = true;
        const uint64_t chunkBytes = uint64_t(step) * rowBytes;
        if (chunkBytes > bandBytes) {
            const uint64_t held = std::max(2 * bandBytes, rowBytes * uint64_t(picture_.height) / heldShare);
            const int64_t chunks = std::clamp<int64_t>(int64_t(held / chunkBytes), 1, bandChunks());
            bandRows_ = step * chunks;
            ahead_ = 2 * chunkBytes * uint64_t(chunks) <= held;
        }
        firstRows_ = std::min(step, picture_.height);
        decodeBand(current_, 0, false);
        startNext();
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

    // Rows are asked for one by one, mostly in order: the band holding the
    // row is decoded (or was, while the rows before it were copied), and
    // the band after it is started on the workers.
    void decodeRow(int64_t row, void* samples) override {
        const size_t count = size_t(picture_.width) * size_t(picture_.channels);
        if (!holds(current_, row)) {
            const int64_t first = bandStart(row);
            const int other = 1 - current_;
            if (bandFirst_[other] == first) {
                if (workers_ && workers_->busy()) try {
                        workers_->wait();
                    } catch (...) {
                        bandFirst_[other] = -1;
                        throw;
                    }
                current_ = other;
            } else {
                settle();
                decodeBand(current_, first, false);
            }
            startNext();
        }
        std::memcpy(samples, bands_[current_].rows + size_t(row - bandFirst_[current_]) * count,
                    count * sizeof(float));
    }

    // Rows are coded as they come, a band of chunks at a time on the
    // workers, and written in order.
    int64_t bandRows(const RowLayout&) const override { return encodeBandRows; }

    void startEncoding(const RowLayout& layout, FileOutput& out) override {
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
        writer_.reset();
        writer_ = std::make_unique<exr::Writer>(
            picture, [&out](uint64_t offset, const void* data, uint64_t size) { out.write(offset, data, size); });
        encodeWidth_ = layout.width;
        encodeChannels_ = layout.channels;
        // Storing the samples of a smaller picture takes less than handing
        // them to the threads. B44 and B44A store float channels as they
        // are.
        const bool cheap = picture.compression == exr::none ||
                           (!picture.half && (picture.compression == exr::b44 || picture.compression == exr::b44a));
        encodeShared_ = uint64_t(layout.width) * uint64_t(layout.height) * uint64_t(layout.channels) >=
                        (cheap ? uint64_t(8) << 20 : sharedBand * 2);
    }

    void encodeBand(int64_t first, int64_t rows, const uint8_t* samples) override {
        exr::ForEach forEach;
        if (encodeShared_) {
            if (!workers_) workers_ = std::make_unique<codec::Workers>();
            forEach = [this](size_t count, const std::function<void(size_t)>& job) { workers_->run(count, job); };
        }
        writer_->encodeRows(first, rows, reinterpret_cast<const float*>(samples),
                            size_t(encodeWidth_) * size_t(encodeChannels_), forEach);
    }

    void finishEncoding() override {
        writer_->finish();
        writer_.reset();
    }

private:
    // The first band is the first chunk's rows; the others follow it,
    // bandRows_ each.
    int64_t bandStart(int64_t row) const { return row < firstRows_ ? 0 : row - (row - firstRows_) % bandRows_; }
    int64_t rowsFrom(int64_t first) const {
        return first == 0 ? firstRows_ : std::min(bandRows_, picture_.height - first);
    }
    bool holds(int band, int64_t row) const {
        const int64_t first = bandFirst_[band];
        return first >= 0 && row >= first && row < first + rowsFrom(first);
    }
    // A small band is decoded sooner than threads start.
    bool shared(int64_t first) const {
        return uint64_t(rowsFrom(first)) * uint64_t(picture_.width) * uint64_t(picture_.channels) >= sharedBand;
    }

    // Decodes the band of rows from `first` into band `band`, here or on
    // the workers; `ahead` only starts it there.
    void decodeBand(int band, int64_t first, bool ahead) {
        const int64_t rows = rowsFrom(first);
        const size_t count = size_t(picture_.width) * size_t(picture_.channels);
        Band* target = &bands_[band];
        target->fit(size_t(rows) * count);
        const exr::Prepare prepare = [target](float* from, size_t floats, bool decoded) {
            return target->commit(from, floats, decoded);
        };
        bandFirst_[band] = -1;
        if (!shared(first)) {
            reader_->decodeRows(first, rows, target->rows, count, {}, prepare);
            bandFirst_[band] = first;
            return;
        }
        if (!workers_) workers_ = std::make_unique<codec::Workers>();
        // The band's jobs are taken here and handed to the workers.
        std::function<void(size_t)> job;
        size_t n = 0;
        reader_->decodeRows(
            first, rows, target->rows, count,
            [&](size_t jobs, const std::function<void(size_t)>& each) {
                n = jobs;
                job = each;
            },
            prepare);
        bandFirst_[band] = first;
        auto run = std::move(job);
        if (ahead) {
            workers_->start(n, std::move(run));
            return;
        }
        try {
            workers_->run(n, std::move(run));
        } catch (...) {
            bandFirst_[band] = -1;
            throw;
        }
    }

    // Starts the band after the current one on the workers; after the last
    // band, gives the decoding's buffers back.
    void startNext() {
        const int64_t next = bandFirst_[current_] + rowsFrom(bandFirst_[current_]);
        if (next >= picture_.height) {
            bands_[1 - current_].release();
            bandFirst_[1 - current_] = -1;
            reader_->release();
        } else if (ahead_ && shared(next)) {
            decodeBand(1 - current_, next, true);
        }
    }

    // Waits for a band started ahead; its faults no longer matter.
    void settle() {
        if (!workers_ || !workers_->busy()) return;
        try {
            workers_->wait();
        } catch (...) {
        }
        bandFirst_[1 - current_] = -1;
    }

    std::unique_ptr<exr::Writer> writer_;
    int64_t encodeWidth_ = 0;
    int encodeChannels_ = 0;
    bool encodeShared_ = false;
    std::unique_ptr<exr::Reader> reader_;
    exr::Picture picture_; // the header, without samples
    // Rows decoded at a time: address space reserved for a band's rows,
    // committed a chunk at a time as the chunks decode (and kept for the
    // bands after). Fresh memory faults its pages in at their first writes;
    // locking a decoded chunk's room faults it in with one call, at under
    // half the cost (where the lock is refused, the pages fault in as
    // written). Room the decompressor writes into as it goes is only
    // committed: a chunk of junk fails before it has written much.
    struct Band {
        float* rows = nullptr;
        size_t size = 0; // floats reserved

        Band() = default;
        ~Band() { release(); }
        Band(const Band&) = delete;
        Band& operator=(const Band&) = delete;

        void fit(size_t samples) {
            if (samples <= size) return;
            release();
            rows = static_cast<float*>(VirtualAlloc(nullptr, samples * sizeof(float), MEM_RESERVE, PAGE_READWRITE));
            if (!rows) throw std::bad_alloc();
            size = samples;
        }
        // Called on the decoding threads, for rooms that may share pages. A
        // room the band's earlier rows committed is left as it is: locking
        // and unlocking pages already in costs about as much as faulting
        // them in.
        bool commit(float* from, size_t floats, bool decoded) const {
            const size_t bytes = floats * sizeof(float);
            MEMORY_BASIC_INFORMATION committed{};
            if (VirtualQuery(from, &committed, sizeof committed) && committed.State == MEM_COMMIT &&
                static_cast<const char*>(committed.BaseAddress) + committed.RegionSize >=
                    reinterpret_cast<const char*>(from) + bytes)
                return true;
            if (!VirtualAlloc(from, bytes, MEM_COMMIT, PAGE_READWRITE)) return false;
            if (decoded && VirtualLock(from, bytes)) VirtualUnlock(from, bytes);
            return true;
        }
        void release() {
            if (rows) VirtualFree(rows, 0, MEM_RELEASE);
            rows = nullptr;
            size = 0;
        }
    };
    Band bands_[2];
    int64_t bandFirst_[2] = {-1, -1};
    int current_ = 0;
    int64_t bandRows_ = 1;
    int64_t firstRows_ = 1;
    bool ahead_ = true;
    // Last, so that it goes first: a band started ahead writes into the
    // bands and decodes through the reader.
    std::unique_ptr<codec::Workers> workers_;
};

const hssdk::FormatDescription description = {0, "OpenEXR", "exr", "exr", nullptr};

WholeImageFormat format("exr", "OpenEXR", &description,
                        [](const WholeImageFormat& format) -> WholeImageFile* { return new ExrFile(format); },
                        checkWritable);

} // namespace
} // namespace hsimageio
