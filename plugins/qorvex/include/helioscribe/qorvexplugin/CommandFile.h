#pragma once
// How a merge job reaches the qorvex program: the names of the job's
// temporary files, the command line that starts the program and the command
// file that carries every other argument, one per line.
//
// Command file, byte by byte: the UTF-8 byte-order mark EF BB BF, then lines
// each ended by one LF (no CR, no blank line, nothing after the last LF):
//   -f32, -nbio, -logo                       always
//   -linear | -defcurve | -ci:<userCurve>    by curve mode (none for Compute)
//   -ec, -a, -cb, -gr                        the options off their defaults, in this order
//   -wf:d | -wf:dh1                          by weighting (none for another value)
//   -co:<curve file>                         Compute and StandardCurve
//   -out:<result image>                      always
//   <path>,<F-number>,<time>,<bias>          one line per image, in the job's order
// Numbers are the 32-bit values widened to double and written as C's "%g"
// in the C locale writes them (six significant digits, a '.', at least two
// exponent digits), whatever the process locale is; nothing switches it.
// Paths are copied byte for byte, without quoting.
//
// Everything but writeCommandFile is pure; any thread.

#include "helioscribe/qorvexplugin/MergeJob.h"

#include <string>

namespace helioscribe::qorvexplugin {

// "<tempFolder>\#<n>helio.txt", ".tif" and ".crv": one backslash after the
// folder as the property gives it, n in decimal. The curve file is named
// only for Compute and StandardCurve, else it stays empty.
JobFiles jobFiles(const std::string& tempFolder, int32_t n, int32_t curveMode);

// The files of the first job number from n on that no other job, of this
// process or another, holds: its command file is created here, empty and
// exclusively, and its result and curve names are free. n is set to the
// number taken. False when the command file cannot be created for another
// reason than a name taken (files then name job n as given).
bool claimJobFiles(const std::string& tempFolder, int32_t& n, int32_t curveMode, JobFiles& files);

// "<processDir>/qorvex" "-cmdf:<commandFile>": the program without its
// extension, the folder with its own separators.
std::string commandLine(const std::string& processDir, const std::string& commandFile);

// The number as "%g" of the C locale formats it.
std::string formatNumber(double value);

// The command file's text after the byte-order mark.
std::string commandFileText(const QorvexJob& job, const JobFiles& files);

// Creates (or replaces) the file at the UTF-8 path with the byte-order mark
// and the text. False when it cannot be created or not all bytes were
// written (a path that is not UTF-8 cannot be); a file left incomplete is
// deleted. Child processes inherit no handle of the file.
bool writeCommandFile(const std::string& path, const std::string& text);

} // namespace helioscribe::qorvexplugin
