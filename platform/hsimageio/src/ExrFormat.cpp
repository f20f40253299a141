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
// of chunks when they are asked for, each band's chunks on workers the file
// keeps: neither the file nor a decoded copy of the whole picture is held
// beside the caller's rows.

#include "Directory.h"
#include "WholeImageFile.h"

#include "codec/exr.h"

#include "hssdk/ImageDirectory.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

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

// Threads that run a band's jobs beside the calling thread, one per
// processor, started at the first band and kept until the file is closed.
class ChunkWorkers {
public:
    ~ChunkWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    void run(size_t count, const std::function<void(size_t)>& job) {
        if (threads_.empty()) {
            const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 16u) - 1;
            for (unsigned i = 0; i < helpers; ++i) threads_.emplace_back([this] { serve(); });
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            count_ = count;
            next_ = done_ = 0;
            error_ = nullptr;
            ++round_;
        }
        wake_.notify_all();
        work();
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return done_ == count_; });
        job_ = nullptr;
        if (error_) std::rethrow_exception(error_);
    }

private:
    void work() {
        for (;;) {
            size_t index;
            const std::function<void(size_t)>* job;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!job_ || next_ >= count_) return;
                index = next_++;
                job = job_;
            }
            std::exception_ptr error;
            try {
                (*job)(index);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (error && !error_) error_ = error;
            if (++done_ == count_) finished_.notify_all();
        }
    }

    void serve() {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || round_ != seen; });
                if (stop_) return;
                seen = round_;
            }
            work();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void(size_t)>* job_ = nullptr;
    size_t count_ = 0, next_ = 0, done_ = 0;
    uint64_t round_ = 0;
    bool stop_ = false;
    std::exception_ptr error_;
};

// Rows decoded at a time: a few megabytes for the widest pictures, enough
// chunks to share among the workers.
constexpr int64_t bandTarget = 256;
// Samples of a band worth sharing among threads.
constexpr uint64_t sharedBand = uint64_t(1) << 18;

class ExrFile : public WholeImageFile {
public:
    using WholeImageFile::WholeImageFile;

    bool readsWholeFile() const override { return false; }

    RowLayout decode(std::vector<uint8_t>&) override {
        band_ = {};
        bandFirst_ = -1;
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
        bandRows_ = step * std::max<int64_t>(1, bandTarget / step);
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
        if (bandFirst_ < 0 || row < bandFirst_ || row >= bandFirst_ + bandRows_) {
            const int64_t first = row - row % bandRows_;
            const int64_t rows = std::min(bandRows_, picture_.height - first);
            band_.resize(size_t(rows) * count);
            bandFirst_ = -1;
            // A small band is decoded sooner than threads start.
            exr::ForEach forEach;
            if (uint64_t(rows) * count >= sharedBand) {
                if (!workers_) workers_ = std::make_unique<ChunkWorkers>();
                forEach = [this](size_t jobs, const std::function<void(size_t)>& job) { workers_->run(jobs, job); };
            }
            reader_->decodeRows(first, rows, band_.data(), count, forEach);
            bandFirst_ = first;
        }
        std::memcpy(samples, band_.data() + size_t(row - bandFirst_) * count, count * sizeof(float));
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
    std::unique_ptr<exr::Reader> reader_;
    exr::Picture picture_; // the header, without samples
    std::unique_ptr<ChunkWorkers> workers_;
    std::vector<float> band_;
    int64_t bandFirst_ = -1, bandRows_ = 1;
};

const hssdk::FormatDescription description = {0, "OpenEXR", "exr", "exr", nullptr};

WholeImageFormat format("exr", "OpenEXR", &description,
                        [](const WholeImageFormat& format) -> WholeImageFile* { return new ExrFile(format); },
                        checkWritable);

} // namespace
} // namespace hsimageio
