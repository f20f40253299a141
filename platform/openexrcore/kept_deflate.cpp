// Deflate of the writer's ZIP, ZIPS and PXR24 chunks: the bytes zlib's
// compress2 makes, through one stream each thread keeps and resets. The
// core library deflates every chunk with compress2, which makes and clears
// about 270 KB of zlib state for it and frees it again; ZIPS codes a chunk
// a row, and the fresh memory costs more than the deflate of the row.

#include <zlib.h>

namespace {

struct KeptStream {
    z_stream stream{};
    int level = 0;
    bool open = false;

    ~KeptStream() {
        if (open) deflateEnd(&stream);
    }

    // The stream at the level, as deflateInit leaves it.
    bool ready(int wanted) {
        if (open && level == wanted) return deflateReset(&stream) == Z_OK;
        if (open) deflateEnd(&stream);
        stream = z_stream{};
        open = deflateInit(&stream, wanted) == Z_OK;
        level = wanted;
        return open;
    }
};

thread_local KeptStream kept;

} // namespace

extern "C" int exr_kept_compress2(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level) {
    // One call to deflate, all of the input and the output at once: zlib's
    // counts are 32-bit.
    if (sourceLen > 0xffffffffu || *destLen > 0xffffffffu) return compress2(dest, destLen, source, sourceLen, level);
    KeptStream& k = kept;
    if (!k.ready(level)) return Z_MEM_ERROR;
    k.stream.next_in = const_cast<Bytef*>(source);
    k.stream.avail_in = uInt(sourceLen);
    k.stream.next_out = dest;
    k.stream.avail_out = uInt(*destLen);
    const int result = deflate(&k.stream, Z_FINISH);
    *destLen = k.stream.total_out;
    if (result == Z_STREAM_END) return Z_OK;
    // Out of room (as compress2 answers it) or a fault: the stream starts
    // afresh next time.
    deflateEnd(&k.stream);
    k.open = false;
    return result == Z_OK ? Z_BUF_ERROR : result;
}
