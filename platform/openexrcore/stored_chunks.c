/*
** Chunks stored as they are, for OpenEXR's C core library, as the C++
** library writes and reads them: a chunk that its coding does not make
** smaller is written uncompressed, its packed size then equal to its
** unpacked size, and a chunk of that size is read as it is.
**
** The core library of this version gets both sides of that wrong in places.
** Its ZIP, ZIPS and PXR24 coders keep a coded chunk exactly as large as the
** samples, which every reader (the core's own too) then takes for the
** samples themselves; its B44 and B44A coders never store a chunk as it is
** (float and unsigned channels, which B44 does not code, come out channel
** after channel at the samples' own size, scrambled for the readers; one
** pixel or one row of halves comes out larger); and its decoder decodes a
** B44 or B44A chunk of the samples' size as B44, which the C++ library wrote
** uncompressed (always for float and unsigned channels, often for a last
** row or tile of halves).
**
** The core's coders are built under other names (compile definitions of
** internal_zip.c, internal_pxr24.c and internal_b44.c) and wrapped here. A
** B44 chunk larger than its samples cannot be stored as it is, and is
** decoded as B44 (the core wrote such chunks for one pixel or one row of
** halves).
*/

#include "internal_compress.h"
#include "internal_decompress.h"

#include <string.h>
#include <zlib.h>

#include "kept_deflate.h"

/* The deflate level of PXR24 chunks: that of the writer's ZIP chunks
** (codec/exr_writer.cpp), a quarter or more faster than zlib's default for files
** about a hundredth larger. */
int
exr_pxr24_compress (
    Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen)
{
    return exr_kept_compress2 (dest, destLen, source, sourceLen, 4);
}

/* The library's own, of the same types. */
__typeof__ (internal_exr_apply_zip) exr_core_apply_zip;
__typeof__ (internal_exr_apply_pxr24) exr_core_apply_pxr24;
__typeof__ (internal_exr_apply_b44) exr_core_apply_b44;
__typeof__ (internal_exr_apply_b44a) exr_core_apply_b44a;
__typeof__ (internal_exr_undo_b44) exr_core_undo_b44;
__typeof__ (internal_exr_undo_b44a) exr_core_undo_b44a;

/* The packed samples in place of a coding that did not make them smaller
** (the compressed buffer holds at least as many bytes). */
static exr_result_t
stored_unless_smaller (exr_encode_pipeline_t* encode, exr_result_t rv)
{
    if (rv == EXR_ERR_SUCCESS &&
        encode->compressed_bytes >= encode->packed_bytes)
    {
        memcpy (
            encode->compressed_buffer,
            encode->packed_buffer,
            encode->packed_bytes);
        encode->compressed_bytes = encode->packed_bytes;
    }
    return rv;
}

exr_result_t
internal_exr_apply_zip (exr_encode_pipeline_t* encode)
{
    return stored_unless_smaller (encode, exr_core_apply_zip (encode));
}

exr_result_t
internal_exr_apply_pxr24 (exr_encode_pipeline_t* encode)
{
    return stored_unless_smaller (encode, exr_core_apply_pxr24 (encode));
}

exr_result_t
internal_exr_apply_b44 (exr_encode_pipeline_t* encode)
{
    return stored_unless_smaller (encode, exr_core_apply_b44 (encode));
}

exr_result_t
internal_exr_apply_b44a (exr_encode_pipeline_t* encode)
{
    return stored_unless_smaller (encode, exr_core_apply_b44a (encode));
}

/* A chunk of the samples' size is the samples (the decoding pipeline has
** usually read it in place already); any other is undone by the decoder. */
static exr_result_t
undo_unless_stored (
    __typeof__ (internal_exr_undo_b44)* undo,
    exr_decode_pipeline_t*              decode,
    const void*                         compressed_data,
    uint64_t                            comp_buf_size,
    void*                               uncompressed_data,
    uint64_t                            uncompressed_size)
{
    if (comp_buf_size != uncompressed_size)
        return undo (
            decode,
            compressed_data,
            comp_buf_size,
            uncompressed_data,
            uncompressed_size);
    if (uncompressed_data != compressed_data)
        memcpy (uncompressed_data, compressed_data, uncompressed_size);
    return EXR_ERR_SUCCESS;
}

exr_result_t
internal_exr_undo_b44 (
    exr_decode_pipeline_t* decode,
    const void*            compressed_data,
    uint64_t               comp_buf_size,
    void*                  uncompressed_data,
    uint64_t               uncompressed_size)
{
    return undo_unless_stored (
        exr_core_undo_b44,
        decode,
        compressed_data,
        comp_buf_size,
        uncompressed_data,
        uncompressed_size);
}

exr_result_t
internal_exr_undo_b44a (
    exr_decode_pipeline_t* decode,
    const void*            compressed_data,
    uint64_t               comp_buf_size,
    void*                  uncompressed_data,
    uint64_t               uncompressed_size)
{
    return undo_unless_stored (
        exr_core_undo_b44a,
        decode,
        compressed_data,
        comp_buf_size,
        uncompressed_data,
        uncompressed_size);
}
