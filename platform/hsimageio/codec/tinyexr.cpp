// tinyexr's implementation, in a unit of its own so that its warnings stay
// out of ours. zlib does the deflate work.
//
// tinyexr asserts on some header inconsistencies a file can hold (a "type"
// attribute that contradicts the tiles); in every build those are left to
// its run-time checks instead of aborting the program.
#ifndef NDEBUG
#define NDEBUG
#endif
#define TINYEXR_USE_MINIZ 0
#define TINYEXR_USE_THREAD 0
#define TINYEXR_USE_OPENMP 0
#include <zlib.h>
#define TINYEXR_IMPLEMENTATION
#include <tinyexr.h>
