/*
** The core library chooses its routine for turning halves into floats (with
** the processor's F16C instructions or without) on the first call of
** internal_exr_match_decode, behind a flag of that function that every
** decoding pipeline reads and the first one sets, unguarded: pipelines
** choosing their routines on several threads at once race on it. The
** library's function is built under another name (a compile definition of
** unpack.c); here its first call runs once, on one thread, before any
** pipeline's call goes on.
*/

#include "internal_coding.h"
#include "once.h"

/* The library's own, of the same type. */
__typeof__ (internal_exr_match_decode) exr_core_match_decode;

static atomic_int cpuChecked;

/* A deep pipeline's choice reads nothing but its flags: the call makes the
** library look at the processor and choose. */
static void
check_cpu (void)
{
    exr_decode_pipeline_t nil = EXR_DECODE_PIPELINE_INITIALIZER;
    (void) exr_core_match_decode (&nil, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

internal_exr_unpack_fn
internal_exr_match_decode (
    exr_decode_pipeline_t* decode,
    int                    isdeep,
    int                    chanstofill,
    int                    chanstounpack,
    int                    sametype,
    int                    sameouttype,
    int                    samebpc,
    int                    sameoutbpc,
    int                    hassampling,
    int                    hastypechange,
    int                    sameoutinc,
    int                    simpinterleave,
    int                    simpinterleaverev,
    int                    simplineoff)
{
    run_once (&cpuChecked, check_cpu);
    return exr_core_match_decode (
        decode,
        isdeep,
        chanstofill,
        chanstounpack,
        sametype,
        sameouttype,
        samebpc,
        sameoutbpc,
        hassampling,
        hastypechange,
        sameoutinc,
        simpinterleave,
        simpinterleaverev,
        simplineoff);
}
