#pragma once
// The settings of one merge, read from the command line or from a command
// file named by the only option "-cmdf:file", and checked before any image
// is touched. Banner, usage and help go to standard output, every error
// message to standard error.
//
// Threads: the main thread, once per run.

#include <cstdint>
#include <string>
#include <vector>

namespace helioscribe::qorvex {

struct MergeOptions {
    int32_t verbose = 1;             // -verbose turns progress and statistics off
    int32_t exposureCorrection = 1;  // -ec turns it off
    int32_t ghostRemoval = 0;        // -gr
    int32_t curveOnly = 0;           // -eo: estimate the camera curve only
    int32_t colorBalance = 0;        // -cb
    double fNumber = -1.0;           // -fno: above 0, replaces the images' F-numbers
    double trimRatio = 1.0;          // -tr: share of width and height the estimation uses
    int32_t float32Tiff = 0;         // -f32
    int32_t askBias = 0;             // -ab: ask for each image's exposure bias
    int32_t dontAsk = 0;             // -da: fail with -130 instead of asking
    double saturationLevel = 0.85;   // -cesl
    double noiseLevel = 0.02;        // -cenl
    std::string curveInput;          // -ci
    std::string curveOutput;         // -co
    int32_t defaultCurve = 0;        // -defcurve
    int32_t linear = 0;              // -linear
    int32_t align = 0;               // -a
    int32_t unbufferedOutput = 0;    // -nbio
    int32_t logo = 0;                // -logo
    std::string weighting;           // -wf: "d" or "dh1"
    std::string output;              // -out
    std::vector<std::string> inputs; // positional arguments, in order
    std::string commandFile;         // -cmdf, known to the first pass only

    // From `weighting`: 1 for "d", 2 for "dh1" (also when -wf is not given).
    int32_t weightingFunction = 2;
};

// The option table, given to the parser unchanged.
extern const char* const optionTable;

// Standard output: the program's one-line banner, the usage line, the help
// text (its two levels always the defaults).
void printBanner();
void printUsage();
void printHelp();

// "invalid command line: <text>\n\n" on standard error, the usage line
// after it when asked; returns -5, the exit code of a command line or
// command file that is not accepted.
int commandLineError(const char* text, bool withUsage);

// Reads and checks the options. 0: go on with the filled options; otherwise
// the exit code (-2, -3, -4, -5, -13, -14, -20, -21, -22 or -36) after the
// messages are printed.
int readMergeOptions(int argc, char** argv, MergeOptions& options);

} // namespace helioscribe::qorvex
