// The command line of the merge: the command-file pass, the option pass and
// the checks, in the order their exit codes are documented.

#include "helioscribe/qorvex/MergeOptions.h"

#include "helioscribe/programs/ProgramFiles.h"
#include "helioscribe/qorvex/FileTypes.h"
#include "helioscribe/system/CommandLine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace helioscribe::qorvex {

// Turns the program's arguments into a checked MergeOptions, or prints why it can't and returns a
// negative exit code. readMergeOptions first replaces the arguments by those of a command file if
// one is named, then parses them against this table, and last tests the values and their
// combinations. The first test that fails decides the code, so moving a test changes what a caller
// sees for a command line with several mistakes. The small print functions serve those exits and
// the help option.
const char* const optionTable =
    "-? -verbose:1 -ec:1 -gr:0 -eo:0 -cb:0 -fno:%f -tr:%f -f32:0 -ab:0 -da:0-cesl:%f -cenl:%f -ci:%s -co:%s "
    "-defcurve:0 -linear:0 -a:0 -nbio:0 -logo:0 -wf:%s -out:%s $s";

namespace {

// Used as a printf format: each %1.2f needs its argument in printHelp, and a literal percent sign
// added here would have to be doubled.
const char* const helpText =
    "                   QORVEX OPTIONS\n"
    "\n"
    "-out:[file]        output file name\n"
    "-fno:[float]       F-Number overwrite\n"
    "-tr:[float=1.0]    trim ratio to reject side areas with vignetting\n"
    "-cesl:[float=%1.2f] curve estimation saturation level\n"
    "-cenl:[float=%1.2f] curve estimation noise level\n"
    "-ci:[file]         read curve file (skips curve estimation)\n"
    "-co:[file]         write curve file\n"
    "-a                 enable automatic image alignment\n"
    "-eo                estimate curve only\n"
    "-ec                disable exposure correction\n"
    "-gr                ghost removal\n"
    "-cb                enable color balancing\n"
    "-ab                ask for exposure bias\n"
    "-da                do not ask for exposure values if they are missing\n"
    "                   return error code -130 instead\n"
    "-wf:[d|dh1]        weighting function (default is d)\n"
    "-defcurve          default camera curve (skips curve estimation)\n"
    "-linear            linear input files (skips curve estimation)\n"
    "\n"
    "-f32               use 32-bit IEEE floating point for HDRI TIFFs\n"
    "\n"
    "-cmdf:[file]       use command file (ANSI|UTF-8|UTF-16)\n"
    "-verbose           disable verbosity\n"
    "-?                 help\n"
    "\n"
    "Weighting function values: d   = normal\n"
    "                           dh1 = daylight\n";

// The levels inside [0, 1]; NaN is outside.
bool isLevel(double value) { return value >= 0.0 && value <= 1.0; }

// The argument is the option -cmdf, with or without its file name.
bool namesCommandFile(const char* argument) {
    // strchr also finds the terminating zero of its string, so a bare "-cmdf" matches as well as
    // "-cmdf:x", while "-cmdfx" does not. Reading index 5 is within the argument because the five
    // characters before it have just matched.
    return std::strncmp(argument, "-cmdf", 5) == 0 && std::strchr(": \t", argument[5]) != nullptr;
}

} // namespace

void printBanner() { std::printf("qorvex 1.0 : merges exposure series into HDR images\n"); }

void printUsage() { std::printf("usage: qorvex [options] input files     -? for help\n"); }

// Fills the two placeholders in text order, 0.85 for -cesl and 0.02 for -cenl. They are written
// out here and not read from MergeOptions.
void printHelp() { std::printf(helpText, 0.85, 0.02); }

// Returns the exit code so that callers can report and leave in one statement. The message goes to
// stderr, the usage line to stdout.
int commandLineError(const char* text, bool withUsage) {
    std::fprintf(stderr, "invalid command line: %s\n\n", text);
    if (withUsage) printUsage();
    return -5;
}

// Returns 0 only when every check has passed; after any other code options may be partly filled
// and must not be used for a merge.
int readMergeOptions(int argc, char** argv, MergeOptions& options) {
    system::CommandLineOptions given;
    // Pass 1: "-cmdf:file" as the only argument names a command file, whose
    // lines become the arguments.
    std::unique_ptr<char*, decltype(&std::free)> fileArguments(nullptr, &std::free);
    const bool commandFile = argc == 2 && namesCommandFile(argv[1]);
    if (commandFile) {
        try {
            system::parseCommandLine(argc, argv, "-cmdf:%s", &given, &options.commandFile);
        } catch (const system::CommandLineException& failure) {
            return commandLineError(failure.what(), true);
        }
        try {
            // The owner lives at function scope because argv points into this block throughout the
            // second pass; std::free releases it on every return.
            fileArguments.reset(system::readArgumentFile(options.commandFile.c_str()));
        } catch (const system::CommandLineException& failure) {
            // No usage line here: the option itself was well formed, and the trouble lies in
            // reading the file it names.
            return commandLineError(failure.what(), false);
        }
        argv = fileArguments.get();
        // Both variables must change together, since the loop below and the second pass walk argv
        // by this count.
        argc = system::countArguments(argv);
    }
    // Anywhere else the option would be dropped with everything beside it.
    for (int i = 1; i < argc; ++i) {
        // With a command file in use, argv already holds its contents, so a match here is a nested
        // -cmdf and gets its own message.
        if (argv[i] && namesCommandFile(argv[i]))
            return commandLineError(commandFile ? "a command file cannot name another command file (-cmdf)"
                                                : "-cmdf must be the only argument",
                                    true);
    }

    // Pass 2: every option but -cmdf.
    given.names.clear();
    // The names were cleared just before, so that the hasOption questions further down are
    // answered from this pass alone.
    try {
        // The pointers follow the order of optionTable, from -verbose to the plain file names of
        // $s. An option added to the table needs its pointer at the same place here, or the values
        // after it land in the wrong members. "-?" has no pointer and is asked for by name.
        system::parseCommandLine(argc, argv, optionTable, &given, &options.verbose, &options.exposureCorrection,
                                 &options.ghostRemoval, &options.curveOnly, &options.colorBalance, &options.fNumber,
                                 &options.trimRatio, &options.float32Tiff, &options.askBias, &options.dontAsk,
                                 &options.saturationLevel, &options.noiseLevel, &options.curveInput,
                                 &options.curveOutput, &options.defaultCurve, &options.linear, &options.align,
                                 &options.unbufferedOutput, &options.logo, &options.weighting, &options.output,
                                 &options.inputs);
    } catch (const system::CommandLineException& failure) {
        return commandLineError(failure.what(), true);
    }

    // Ahead of all checks, so that "-?" alone shows the help and does not end as a missing input
    // file.
    if (given.hasOption("?")) {
        printBanner();
        printHelp();
        return -2;
    }
    // Set before the banner, because C allows setvbuf only before other operations on the stream.
    if (options.unbufferedOutput) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (options.logo) printBanner();
    if (options.inputs.empty()) {
        std::fprintf(stderr, "missing input file name(s)\n\n");
        printUsage();
        return -3;
    }
    // Estimating the curve alone writes no merged image, so the output name is not required or
    // tested in this branch. The three options refused here are those that skip the estimation.
    if (options.curveOnly) {
        if (options.defaultCurve || options.linear || !options.curveInput.empty()) {
            std::fprintf(stderr, "option -eo not combinable with option -defcurve, -linear or -ci\n");
            return -36;
        }
    } else {
        if (options.output.empty()) {
            std::fprintf(stderr, "missing output file name\n\n");
            printUsage();
            return -4;
        }
        // The type is judged from the name alone, before the test of whether that name can be
        // written.
        if (!isHdrFileType(options.output)) {
            std::fprintf(stderr, "output file type not supported\n");
            return -20;
        }
        if (options.defaultCurve && options.linear) {
            std::fprintf(stderr, "option -linear not combinable with option -defcurve\n");
            return -21;
        }
        // Found now, not after the merge.
        if (const std::string problem = programs::outputNameProblem(options.output); !problem.empty()) {
            std::fprintf(stderr, "can't write output file '%s': %s\n", options.output.c_str(), problem.c_str());
            return -22;
        }
    }
    options.weightingFunction = 2;
    if (given.hasOption("wf")) {
        if (options.weighting == "d") {
            options.weightingFunction = 1;
        } else if (options.weighting != "dh1") {
            std::fprintf(stderr, "invalid weighting function '%s'\n", options.weighting.c_str());
            return -22;
        }
    }
    // From here on the tests apply to curve-only runs too. Both ends are allowed: a noise level of
    // 1.0 passes, 1.01 gives -13.
    if (!isLevel(options.noiseLevel)) {
        std::fprintf(stderr, "curve estimation black level must be in range [0.0 - 1.0]\n");
        return -13;
    }
    if (!isLevel(options.saturationLevel)) {
        std::fprintf(stderr, "curve estimation white must be in range [0.0 - 1.0]\n");
        return -14;
    }
    // A share of the image outside [0, 1] would make the estimation read
    // outside the image.
    if (!isLevel(options.trimRatio)) return commandLineError("trim ratio must be in range [0.0 - 1.0]", true);
    // -1 (the default) and every other value up to 0 mean none; NaN or an
    // infinity is no F-number at all.
    if (!std::isfinite(options.fNumber)) return commandLineError("F-number must be a finite number", true);
    return 0;
}

} // namespace helioscribe::qorvex
