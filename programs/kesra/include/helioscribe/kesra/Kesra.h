#pragma once
// The kesra program: one HDR image file in, one 8- or 16-bit TIFF or JPEG
// file out, from `kesra [options] input output`. Loads the plug-ins, reads
// and checks the command line, builds the transfer curves, tone-maps with
// the photoreceptor operator (optionally with local adaptation), applies
// the curves, stretches the range, resamples, writes the output and the
// plots. Progress goes to standard output, errors to standard error; the
// result is the program's exit code (0, or one of the negative codes of
// the failures).
//
// Threads: the program's main thread; starts none of its own.

namespace helioscribe::kesra {

// argv holds UTF-8 texts; argv[0] is the program.
int runKesra(int argc, char** argv);

} // namespace helioscribe::kesra
