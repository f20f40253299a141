// Deflate of the writer's ZIP, ZIPS and PXR24 chunks: the bytes zlib's
// compress2 makes, through streams kept from chunk to chunk and reset. The
// core library deflates every chunk with compress2, which makes and clears
// about 270 KB of zlib state for it and frees it again; ZIPS codes a chunk
// a row, and the fresh memory costs more than the deflate of the row.
//
// The streams wait in a list shared by the threads (not in thread-local
// objects, whose destructors a thread would run at its end, after the
// plug-in may have been unloaded).

#include "kept_deflate.h"

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct KeptStream {
    z_stream stream{};
    int level = 0, strategy = 0;
    bool open = false;

    bool is(int wantedLevel, int wantedStrategy) const {
        return open && level == wantedLevel && strategy == wantedStrategy;
    }
    // The stream at the level and strategy, as deflateInit2 leaves it.
    bool ready(int wantedLevel, int wantedStrategy) {
        if (is(wantedLevel, wantedStrategy)) return deflateReset(&stream) == Z_OK;
        if (open) deflateEnd(&stream);
        stream = z_stream{};
        open = deflateInit2(&stream, wantedLevel, Z_DEFLATED, MAX_WBITS, 8, wantedStrategy) == Z_OK;
        level = wantedLevel;
        strategy = wantedStrategy;
        return open;
    }
};

// As many as threads deflate at once; never destroyed, as the process may
// end while a thread still deflates.
constexpr size_t keptStreams = 64;

struct Spare {
    std::mutex mutex;
    std::vector<KeptStream*> streams;
};

Spare& spare() {
    static Spare* all = new Spare;
    return *all;
}

// A stream taken for one call and given back after it: one of the level
// and strategy when one waits, else any.
class Taken {
public:
    Taken(int level, int strategy) {
        Spare& s = spare();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.streams.empty()) return;
        size_t at = s.streams.size() - 1;
        for (size_t i = 0; i < s.streams.size(); ++i)
            if (s.streams[i]->is(level, strategy)) at = i;
        stream_ = s.streams[at];
        s.streams.erase(s.streams.begin() + std::ptrdiff_t(at));
    }
    ~Taken() {
        if (!stream_) return;
        Spare& s = spare();
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.streams.size() < keptStreams) {
                try {
                    s.streams.push_back(stream_);
                    return;
                } catch (...) {
                }
            }
        }
        if (stream_->open) deflateEnd(&stream_->stream);
        delete stream_;
    }
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;

    // Null when no memory is left for a new one.
    KeptStream* get() {
        if (!stream_) stream_ = new (std::nothrow) KeptStream;
        return stream_;
    }

private:
    KeptStream* stream_ = nullptr;
};

} // namespace

extern "C" int helio_kept_deflate(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level,
                                  int strategy) {
    // One call to deflate, all of the input and the output at once: zlib's
    // counts are 32-bit.
    if (sourceLen > 0xffffffffu || *destLen > 0xffffffffu) return Z_BUF_ERROR;
    Taken taken(level, strategy);
    KeptStream* k = taken.get();
    if (!k || !k->ready(level, strategy)) return Z_MEM_ERROR;
    k->stream.next_in = const_cast<Bytef*>(source);
    k->stream.avail_in = uInt(sourceLen);
    k->stream.next_out = dest;
    k->stream.avail_out = uInt(*destLen);
    const int result = deflate(&k->stream, Z_FINISH);
    *destLen = k->stream.total_out;
    if (result == Z_STREAM_END) return Z_OK;
    // Out of room (as compress2 answers it) or a fault: the stream starts
    // afresh next time.
    deflateEnd(&k->stream);
    k->open = false;
    return result == Z_OK ? Z_BUF_ERROR : result;
}

extern "C" int exr_kept_compress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level) {
    if (sourceLen > 0xffffffffu || *destLen > 0xffffffffu) return compress2(dest, destLen, source, sourceLen, level);
    return helio_kept_deflate(dest, destLen, source, sourceLen, level, Z_DEFAULT_STRATEGY);
}
