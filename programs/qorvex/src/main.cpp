// qorvex: merges a series of differently exposed photographs of one scene
// into one HDR image. The entry point loads the plug-ins, reads the command
// line or command file, opens the inputs with their exposures, aligns them
// when asked, settles their exposures and the camera response, merges them
// and writes the HDR image, and maps every failure to its exit code.

#include "helioscribe/plugin/PlugInException.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/programs/ProgramArguments.h"
#include "helioscribe/qorvex/Exceptions.h"
#include "helioscribe/qorvex/CameraResponse.h"
#include "helioscribe/qorvex/ColorBalance.h"
#include "helioscribe/qorvex/FileTypes.h"
#include "helioscribe/qorvex/GhostRemoval.h"
#include "helioscribe/qorvex/HdrOutput.h"
#include "helioscribe/qorvex/ImageAlignment.h"
#include "helioscribe/qorvex/InputImages.h"
#include "helioscribe/qorvex/InputList.h"
#include "helioscribe/qorvex/MergeOptions.h"
#include "helioscribe/qorvex/RadianceMerge.h"
#include "helioscribe/qorvex/RecordSeries.h"
#include "helioscribe/qorvex/TransferFunctions.h"
#include "helioscribe/system/CommandLine.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/Allocator.h"
#include "hssdk/App.h"
#include "hssdk/CurveClients.h"
#include "hssdk/Exceptions.h"
#include "hssdk/Properties.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>

using namespace helioscribe;
using namespace helioscribe::qorvex;

namespace {

// Loads the two named sets first, then whatever the configured plug-in folder holds. A plug-in
// failure is printed and becomes exit code -120; 0 means the run may go on.
int loadPlugIns(plugin::Registry& registry) {
    try {
        plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
        const hssdk::Properties system = hssdk::App::getSystemProperties();
        // The property may be unset; a null pointer must not reach the std::string.
        const char* directory = system.getString("plug-ins.dir");
        const std::string plugIns = directory ? directory : "";
        // The folder holds optional plug-ins: an empty or missing one is no failure.
        if (!plugIns.empty() && !system::listFiles(plugIns + "/*.dll").empty())
            plugin::loadProgramPlugIns("*", "1.0", registry, plugIns.c_str(), nullptr);
    } catch (const plugin::PlugInException& failure) {
        std::printf("%s\n", failure.what());
        return -120;
    }
    return 0;
}

// The program reads its numbers with '.' whatever the user's locale is
// (programs::readWholeNumber), and writes them so: its numbers are those of
// the C locale.
void chooseLocale() {
    // The first locale the system accepts wins. If it knows none of them, the one in force stays.
    for (const char* name : {"English", "en_US.ISO-8859-1", "en_US.UTF-8"})
        if (std::setlocale(LC_ALL, name)) break;
    // Has to follow the loop, since LC_ALL sets the number format as well.
    std::setlocale(LC_NUMERIC, "C");
}

// A float as the shortest decimal that reads back to it, without an
// exponent: "29962.123" rather than printf's "29962.123047".
std::string floatText(double value) {
    char text[64];
    // The cast to float keeps the text short: as a double, the same value would be written with
    // digits that only a double can tell apart. to_chars adds no terminating zero, so the string
    // is built from the end pointer.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, float(value), std::chars_format::fixed);
    return written.ec == std::errc() ? std::string(text, written.ptr) : std::to_string(value);
}

// A block of the core plug-in's allocator, given back there.
struct AllocatorFree {
    // Runs only for a block that isn't null, as unique_ptr skips the deleter otherwise.
    void operator()(void* block) const { hssdk::Allocator::free(block); }
};
using Block = std::unique_ptr<float, AllocatorFree>;

// Callers test the block for null before use. It frees itself on every way out of run, exceptions
// included.
Block allocateFloats(uint64_t bytes) { return Block(static_cast<float*>(hssdk::Allocator::allocate(bytes))); }

// Gives all the channels the same curve.
void setCurves(std::vector<hssdk::PolynomialCurve>& curves, std::initializer_list<double> coefficients) {
    for (hssdk::PolynomialCurve& curve : curves) curve = hssdk::PolynomialCurve(std::vector<double>(coefficients));
}

// Exposures from the known response, or the response recovered with them.
// An exit code when the run ends here (-eo), else nothing.
std::optional<int> settleResponse(const MergeOptions& options, RecordSeries& series, std::vector<hssdk::PolynomialCurve>& curves) {
    // A curve file, the linear response or the default curve: run has then already filled the
    // curves, and they are not recovered here.
    const bool known = !options.curveInput.empty() || options.linear || options.defaultCurve;
    PointLists btf[3];
    std::vector<double> ratios[3];
    if (known) {
        // Checks the series (fewer than two records fail here) whatever the
        // correction; its transfer functions are not used.
        estimateBTF(series, 0.01, 0.8, options.trimRatio, btf);
        // Without correction the exposures stay as they were loaded.
        if (!options.exposureCorrection) return std::nullopt;
        if (options.verbose) std::printf("estimate brightness transfer functions ...\n");
        PointLists corrected[3];
        estimateBTF(series, options.noiseLevel, options.saturationLevel, options.trimRatio, corrected);
        // With the response known, each pair's matched levels give its exposure ratio directly, so
        // the ratios are measured from the pixels instead of taken from the loaded exposures.
        for (int c = 0; c < 3; ++c) estimateExposureRatios(corrected[c], curves[c], ratios[c]);
        applyExposureRatios(series, ratios);
        return std::nullopt;
    }
    if (options.verbose) std::printf("estimate brightness transfer functions ...\n");
    estimateBTF(series, options.noiseLevel, options.saturationLevel, options.trimRatio, btf);
    // The loaded exposures supply the ratios given to the recovery: 0.25, 1 and 4 give 0.25 and
    // 0.25. The same vectors go to applyExposureRatios below, so whatever the recovery leaves in
    // them is what gets applied.
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i + 1 < series.size(); ++i)
            ratios[c].push_back(series.exposure(i)[c] / series.exposure(i + 1)[c]);
    for (int c = 0; c < 3; ++c) {
        if (options.verbose) std::printf("estimate camera curve for channel %zu ...\n", size_t(c + 1));
        recoverCameraCurve(6, btf[c], curves[c], ratios[c]);
    }
    if (!options.curveOutput.empty()) {
        if (options.verbose) std::printf("writing camera curve file '%s' ...\n", options.curveOutput.c_str());
        const char* names[3] = {"red", "green", "blue"};
        // Red starts the file anew and the other two are appended; the order of the channels
        // therefore matters. run loads curves under the same three names.
        for (int c = 0; c < 3; ++c) curves[c].save(options.curveOutput.c_str(), names[c], c == 0 ? "w" : "a");
    }
    if (options.curveOnly) {
        std::printf("success estimating camera curve\n");
        // An optional holding 0, which is not the same as an empty one: run tests for presence, so
        // this ends the program with success before anything is merged.
        return 0;
    }
    if (options.exposureCorrection) {
        applyExposureRatios(series, ratios);
    } else {
        // Scales the exposures so that the last record has 1: 0.25, 1 and 4 become 0.0625, 0.25
        // and 1. The divisor is copied first because the loop's final step overwrites it.
        for (int c = 0; c < 3; ++c) {
            const double last = series.exposure(series.size() - 1)[c];
            for (size_t i = 0; i < series.size(); ++i) series.exposure(i)[c] /= last;
        }
    }
    return std::nullopt;
}

// Measures the range on the finished pixels, after any color balancing, while the maximum radiance
// printed beside it was taken during the merge, before balancing.
void printStatistics(const float* pixels, uint64_t count, const MergeResult& result, const MergeOptions& options) {
    double largest = -1.0, smallest = std::numeric_limits<double>::infinity();
    for (uint64_t i = 0; i < count; ++i) {
        const float* p = pixels + i * 3;
        const double y = 0.265068 * p[0] + 0.67023428 * p[1] + 0.06409157 * p[2];
        largest = std::max(largest, y);
        smallest = std::min(smallest, y);
    }
    const double range = largest / smallest;
    std::printf("dynamic range : %s\n", floatText(range).c_str());
    // The factor is 1 / ln 2, which turns the natural logarithm into stops: a range of 1024 is 10
    // EV.
    std::printf("true EV span  : %s\n", floatText(std::log(range) * 1.4426950408889634).c_str());
    std::printf("max radiance  : %g\n", result.maxRadiance);
    if (options.ghostRemoval) std::printf("ghost count   : %d\n", int(result.ghostCount));
    std::printf("writing image file '%s' ...\n", options.output.c_str());
}

// Steps of one run from the input list on; returns the exit code.
int run(MergeOptions& options) {
    // What the input list states for the files; it is kept until loadInputImages needs it.
    InputTable given;
    std::vector<std::string> files;
    try {
        // Caught here rather than in merge, so that a malformed list is reported as a command line
        // error.
        parseInputList(options.inputs, given);
    } catch (const system::CommandLineException& failure) {
        return commandLineError(failure.what(), true);
    }
    if (const int code = expandInputFiles(options.inputs, files)) return code;
    // Stops a lone file before any image is loaded; estimateBTF would reject it too, but only
    // after all that work.
    if (files.size() == 1) {
        std::fprintf(stderr, "not enough input files\n");
        return -11;
    }

    // Stay as constructed when no response is given; settleResponse then recovers them. A curve
    // file goes before the linear response, and that before the default curve.
    std::vector<hssdk::PolynomialCurve> curves(3);
    if (!options.curveInput.empty()) {
        if (options.verbose) std::printf("loading polynomial curves ...\n");
        const char* names[3] = {"red", "green", "blue"};
        for (int c = 0; c < 3; ++c) curves[c].load(options.curveInput.c_str(), names[c]);
    } else if (options.linear) {
        setCurves(curves, {0.0, 1.0});
    } else if (options.defaultCurve) {
        setCurves(curves, {0.0, 0.180927062, -0.304473808, 3.21237174, -4.42805198, 3.1532977, -0.81156711});
    }

    int size[2];
    // The first file's size sets the size of the radiance map and the error map.
    readImageSize(size, files.front());
    // 64 bits: a large image's byte count overflows 32.
    const uint64_t pixelCount = uint64_t(uint32_t(size[0])) * uint64_t(uint32_t(size[1]));
    // Three 4-byte floats per pixel: 6000 x 4000 pixels take 288,000,000 bytes.
    const uint64_t radianceBytes = pixelCount * 12;
    // Taken before the images are loaded, so that a shortage shows early and with the amount
    // needed.
    const Block radiance = allocateFloats(radianceBytes);
    if (!radiance) {
        std::fprintf(stderr, "error: not enough memory to allocate radiance map\n       expected %.2f KB of free memory\n",
                     double(radianceBytes) / 1024);
        return -10;
    }
    // Stays null without ghost removal; mergeExposures touches the map only when removal is on.
    Block errorMap;
    if (options.ghostRemoval) {
        errorMap = allocateFloats(radianceBytes);
        if (!errorMap) {
            std::fprintf(stderr, "error: not enough memory to allocate error map\n       expected %.2f KB of free memory\n",
                         double(radianceBytes) / 1024);
            return -18;
        }
    }

    std::vector<ExposureImage> records;
    if (const int code = loadInputImages(files, given, options.verbose, options.askBias, options.dontAsk,
                                         options.fNumber, options.linear, records))
        return code;
    // The profile is looked up in the first record alone, under the TIFF tag for ICC profiles.
    // Without an image directory the entry stays null and is passed on that way.
    hssdk::ImageDirectoryEntry iccProfile(nullptr);
    if (const hssdk::ImageDirectory image = records.front().file->getDirectory("image"); image.handle)
        iccProfile = image.find(34675);
    // The span from the first record to the last, taken from channel 0: exposures of 0.25 and 4
    // give 4 EV.
    if (options.verbose) std::printf("EV : %f\n", std::log2(records.back().exposure[0] / records.front().exposure[0]));
    // Has to come before the response is settled: the transfer functions compare the same pixel
    // position in neighbouring records.
    if (options.align) {
        if (options.verbose) std::printf("align images ...\n");
        estimateShifts(records, options.verbose);
    }

    RecordSeries series(records);
    // Tests whether there is a code, not its value: a code of 0 ends the run here too.
    if (const std::optional<int> code = settleResponse(options, series, curves)) return *code;

    MergeResult result;
    // Needs the curves and exposures as settleResponse left them, since every radiance estimate
    // divides a response by an exposure. The result keeps a pointer into the radiance block and
    // does not own it.
    mergeExposures(result, series, radiance.get(), options.ghostRemoval, errorMap.get(), options.weightingFunction,
                   curves.data(), options.verbose, reduceByResampling);
    if (options.colorBalance) {
        if (options.verbose) std::printf("color balancing ...\n");
        double scales[3] = {0, 0, 0};
        balanceColors(series, radiance.get(), scales, 0.8, 0.01);
        if (options.verbose) {
            // An infinite scale marks a failed balance. It is only reported, and the image is
            // still written.
            if (std::isinf(scales[0]) || std::isinf(scales[1]) || std::isinf(scales[2]))
                std::printf("color balancing failed : no neutral color found\n");
            else
                std::printf("color scales : red: %f  green: %f  blue: %f\n", scales[0], scales[1], scales[2]);
        }
    }
    if (options.verbose) printStatistics(radiance.get(), pixelCount, result, options);
    const int code = writeHdrImage(radiance.get(), iccProfile, records, options.output, options.float32Tiff);
    if (code == 0 && options.verbose) std::printf("success\n");
    return code;
}

// The run from the command line on; returns the exit code.
int merge() {
    // The wide command line: names outside the ANSI code page arrive whole.
    programs::ProgramArguments arguments;
    // A count of 0 means that the arguments could not be read; a bare call still counts the
    // program's name.
    if (arguments.argc() == 0) {
        std::fprintf(stderr, "error: not enough memory to read the command line\n");
        return -1;
    }
    const int argc = arguments.argc();
    char** const argv = arguments.argv();
    if (argc < 2) {
        printBanner();
        printUsage();
        return 0;
    }
    // Answered before the plug-ins load, so the help appears even if they can't.
    if (std::strcmp(argv[1], "/?") == 0) {
        printBanner();
        printHelp();
        return -2;
    }

    // Declared before the options and all that run creates, so it is destroyed after them.
    plugin::Registry registry;
    if (const int code = loadPlugIns(registry)) return code;
    formatRegistry().scan();
    chooseLocale();

    MergeOptions options;
    if (const int code = readMergeOptions(argc, argv, options)) return code;
    // With a null name setlocale changes nothing and returns the current setting, here "C".
    if (options.verbose) std::printf("locale is : %s\n", std::setlocale(LC_NUMERIC, nullptr));

    // Each kind of failure from run gets its own message and code. The handlers are tried in
    // order, so std::exception, the base of bad_alloc among others, has to come last.
    try {
        return run(options);
    } catch (const hssdk::CurveException& failure) {
        std::fprintf(stderr, "curve error : %s\n", failure.what());
        return -12;
    } catch (const CurveEstimatorException& failure) {
        std::fprintf(stderr, "curve recovery error: %s\n", failure.what());
        return -15;
    } catch (const BTFEstimatorException& failure) {
        std::fprintf(stderr, "BTF error : %s\n", failure.what());
        return -16;
    } catch (const HDRIUtilException& failure) {
        std::fprintf(stderr, "HDRI util error : %s\n", failure.what());
        return -17;
    } catch (const system::IoException& failure) {
        // This exception is reported by its error code, which errorText turns into words.
        std::fprintf(stderr, "I/O exception : %s\n", system::errorText(failure.code).c_str());
        return -19;
    } catch (const std::bad_alloc&) {
        std::fputs("error: not enough memory\n", stderr);
        return -1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return -1;
    }
}

} // namespace

int main() {
    // What the run does not catch itself (the plug-ins' start, the
    // options) is told too, never left to end the program untold.
    try {
        // The codes of merge pass through unchanged; every failure caught below ends in the -1 at
        // the bottom.
        return merge();
    } catch (const std::bad_alloc&) {
        std::fputs("error: not enough memory\n", stderr);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "error: failed with an exception of an unknown kind\n");
    }
    return -1;
}
