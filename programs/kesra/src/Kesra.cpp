/*
 * Runs the kesra command line tool: it loads an HDR image, compresses its range with a
 * photoreceptor model, applies one transfer curve per channel, stretches the range, optionally
 * resamples, and writes an 8-bit or 16-bit image. runKesra loads the plug-ins and scans the image
 * formats, then hands over to run, which parses the options into a Settings, rejects bad
 * combinations before touching an image, and carries out the steps in a fixed order. Nearly all
 * steps work in place on one buffer of float RGB samples, so each sees what the previous one left.
 * Problems end in a message and a negative exit code.
 */
#include "helioscribe/kesra/Kesra.h"

#include "helioscribe/kesra/HdrIo.h"
#include "helioscribe/kesra/LocalAdaptation.h"
#include "helioscribe/kesra/Photoreceptor.h"
#include "helioscribe/kesra/Plots.h"
#include "helioscribe/image/TransferCurves.h"
#include "helioscribe/plugin/PlugInException.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/programs/FileTypes.h"
#include "helioscribe/programs/ProgramFiles.h"
#include "helioscribe/system/CommandLine.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/App.h"
#include "hssdk/CurveClients.h"
#include "hssdk/Exceptions.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageWarping.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace helioscribe::kesra {

namespace {

const char* const banner = "kesra - photoreceptor tone mapping of HDR images\n\n";
const char* const usage = "usage: usage: kesra [options] input output    -? for help\n";
const char* const help =
    "               KESRA OPTIONS\n"
    "\n"
    "-g:<float>     gamma value (default is gamma 2.2)\n"
    "-rg            disable Rec. 709 gamma\n"
    "-c:<file>      camera curve file\n"
    "-ic:<file>     inverse camera curve file\n"
    "-cplot:<file>  create curve plot as TIFF or JPEG\n"
    "-hplot:<file>  create histogram plot as TIFF or JPEG\n"
    "-cpo           create curve plot only\n"
    "-heq           disable histogram equalization\n"
    "-tm            disable tone mapping\n"
    "-f:<float>     overall intensitiy [-8.0 - 8.0] (default is -1.8)\n"
    "-m:<float>     contrast [0.0 - 1.0] (default is automatic)\n"
    "-ca:<float>    chromatic adaption [0.0 - 1.0] (default is 0.503)\n"
    "-a:<float>     light adaption [0.0 - 1.0] (default is 0.7)\n"
    "-lc            enable local adaption\n"
    "-xs:<int>      output width\n"
    "-ys:<int>      output height\n"
    "-sf:<filter>   resample filter name (default is lanczos)\n"
    "               filter names are: lanczos, catmull-rom, triangle,\n"
    "                                 hermite, mitchell, cubic-bspline,\n"
    "                                 bell\n"
    "-q:<quality>   quality if output file is a JPEG (default is 85)\n"
    "-8             write 8-bit TIFF (default is 16-bit TIFF)\n"
    "\n"
    "-verbose       disable verbosity\n"
    "-?             help\n";

// The entries that carry a value or a digit must stay in the order of the pointers passed to
// parseCommandLine in run; "-?" and "-8" have no pointer and are asked for with hasOption. The
// digit after a flag equals the default of its field in Settings, so change both together.
const char* const optionTable =
    "-? -g:%f -cplot:%s -heq:1 -rg:1 -cpo:0 -8 -c:%s -ic:%s -q:%d -tm:1 -f:%f -verbose:1 -a:%f -xs:%d -ys:%d "
    "-sf:%s -m:%f -ca:%f -lc:0 -hplot:%s %s %s";

// Each channel gets this many samples, whether its curve is read from a file or computed.
constexpr int curveSamples = 16384;
// computeLocalAdaptation labels the whole image once per level, with log luminance bins widening
// evenly from 0.5 at level 0 to 1.0 at level 29, and averages the results, so the running time
// grows with this number.
constexpr int localAdaptationLevels = 30;
// Output sizes beyond this many pixels (12 bytes each) are refused.
constexpr uint64_t maximumPixels = uint64_t(1) << 36;

// The system tick moves in steps of roughly 10 to 16 milliseconds, so a short step can show as
// 0.000 seconds.
double getTickSeconds() { return GetTickCount() * 0.001; }

// Whether a block of this size can be committed now; a larger one would
// fail, or on a system that promises more than it has, page for ever.
bool fitsInMemory(uint64_t bytes) {
    // GlobalMemoryStatusEx fails unless dwLength holds the size of the structure before the call.
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    // If the system can't answer, the block counts as fitting, and the caller's handling of
    // bad_alloc is what remains. ullAvailPageFile is what this process can still commit, not the
    // free physical memory.
    return !GlobalMemoryStatusEx(&status) || bytes <= status.ullAvailPageFile;
}

// The size of the side not given: truncated, a pixel at least, and past
// the int range the largest int (which no output can have).
int otherSize(double size) {
    const double truncated = std::trunc(size);
    // The negated comparison also catches NaN and infinity, whose conversion to int would be
    // undefined.
    if (!(truncated < double(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return std::max(1, int(truncated));
}

// Bounds included; NaN is outside every range.
bool inRange(double value, double low, double high) { return value >= low && value <= high; }

// Returns the code it was given so that a check in run can report and leave in one statement. The
// message goes to stderr, the usage line to stdout.
int fail(int code, const char* text, bool withUsage) {
    std::fputs(text, stderr);
    if (withUsage) std::fputs(usage, stdout);
    return code;
}

// Shows progress of the timed steps when verbose.
class Progress {
public:
    explicit Progress(bool verbose) : verbose_(verbose) {}
    // The text is a printf format, so file names and other user input must be passed as values and
    // never as the text itself.
    template <typename... Values>
    void say(const char* text, Values... values) const {
        if (verbose_) std::printf(text, values...);
    }
    template <typename... Values>
    void start(const char* text, Values... values) {
        start_ = getTickSeconds();
        say(text, values...);
    }
    // Measures from the latest start and completes the line that start left open. There is a
    // single start time, so timed steps can't be nested.
    void done() const { say("%.3f seconds\n", getTickSeconds() - start_); }

private:
    bool verbose_;
    double start_ = 0.0;
};

// The range stretch of histogram equalisation over RGB pixels: [max(1/255,
// lo), hi] onto [0, 1], clipped at 0; skipped when that range is empty or
// inverted. The range leaves out the pixels listed in `excluded`
// (increasing indices).
void equaliseRange(std::vector<float>& samples, const std::vector<size_t>& excluded) {
    // With no measured pixel these infinities survive, the difference below becomes negative
    // infinity, and the samples are left as they are.
    float high = -std::numeric_limits<float>::infinity(), low = std::numeric_limits<float>::infinity();
    // Walks the list in step with the pixels, comparing only its next entry, which is why the
    // indices must be increasing.
    auto next = excluded.begin();
    for (size_t pixel = 0; pixel * 3 < samples.size(); ++pixel) {
        if (next != excluded.end() && *next == pixel) {
            ++next;
            continue;
        }
        for (size_t k = pixel * 3; k < pixel * 3 + 3; ++k) {
            high = std::max(high, samples[k]);
            low = std::min(low, samples[k]);
        }
    }
    // The lower end never falls below 1/255, so near-black noise doesn't set the range. With
    // samples from 0.1 to 0.6 the scale is 2 and 0.35 becomes 0.5; if the highest sample is 0.003,
    // the range is inverted and nothing changes.
    const double from = std::max(0.00392156862745098, double(low));
    if (!(double(high) - from > 0.0)) return;
    const double scale = 1.0 / (double(high) - from);
    // This covers the excluded pixels too. The caller has set them to 0, which lies below the
    // range, so the clipping keeps them black.
    for (float& v : samples) v = float(std::max(0.0, (v - from) * scale));
}

// The samples of a transfer curve at i / (samples - 1): y = x^(1/gamma), or
// the Rec. 709 style curve of that gamma.
std::vector<double> transferCurve(double gamma, bool rec709, int samples) {
    // Gives the curve makers a list with size, append and setValue on top of a plain vector, which
    // is then returned.
    struct SampleList {
        std::vector<double> values;
        uint64_t size() const { return values.size(); }
        void append(double value) { values.push_back(value); }
        void setValue(uint64_t i, double value) { values[size_t(i)] = value; }
    } list;
    SampleList* const curves[] = {&list};
    if (rec709)
        image::makeRec709Curves(curves, 1, gamma, uint64_t(samples));
    else
        image::makeGammaCurves(curves, 1, gamma, uint64_t(samples));
    return list.values;
}

struct Settings {
    double gamma = 2.2, intensity = -1.8, lightAdaptation = 0.7, chromaticAdaptation = 0.503, contrast = 1.0;
    int quality = 85, width = 0, height = 0;
    int equalise = 1, rec709 = 1, curvePlotOnly = 0, toneMapping = 1, verbose = 1, localAdaptation = 0;
    std::string curvePlot, histogramPlot, curveFile, filter, input, output;
    system::CommandLineOptions given;
};

// Steps 3 to 20 of a run, once the plug-ins are in.
int run(const hssdk::ImageFormatRegistry& formats, int argc, char** argv) {
    Settings s;
    try {
        // The pointers follow the order of optionTable. curveFile appears twice because -c and -ic
        // store into the same field; hasOption later tells which was used, and giving both is
        // refused.
        system::parseCommandLine(argc, argv, optionTable, &s.given, &s.gamma, &s.curvePlot, &s.equalise, &s.rec709,
                                 &s.curvePlotOnly, &s.curveFile, &s.curveFile, &s.quality, &s.toneMapping,
                                 &s.intensity, &s.verbose, &s.lightAdaptation, &s.width, &s.height, &s.filter,
                                 &s.contrast, &s.chromaticAdaptation, &s.localAdaptation, &s.histogramPlot,
                                 &s.input, &s.output);
    } catch (const system::CommandLineException& failure) {
        std::fprintf(stderr, "invalid command line: %s\n\n", failure.what());
        std::fputs(usage, stdout);
        return -5;
    }
    if (s.given.hasOption("?")) {
        std::fputs(banner, stdout);
        std::fputs(help, stdout);
        return -2;
    }

    int bits = 16;
    if (!s.output.empty()) {
        const std::string extension = programs::lowerCaseExtension(s.output);
        if (extension == "tif" && s.given.hasOption("q"))
            std::fputs("warning: quality setting ignored for TIFF images\n", stderr);
        // JPEG output is 8-bit whether or not -8 was given; other types stay at 16 bits unless -8
        // asks for less.
        if (extension == "jpg" || s.given.hasOption("8")) bits = 8;
    }

    if (s.curvePlotOnly && !s.given.hasOption("cplot"))
        return fail(-9, "curve plot only enabled but no curve plot file specified\n\n", true);
    // A plot-only run reads and writes no image, so it needs neither name. "[0]" and "[1]" are the
    // two arguments without an option letter, and their presence is checked before the names are
    // compared.
    if (!s.curvePlotOnly) {
        if (!s.given.hasOption("[0]")) return fail(-3, "missing input file name(s)\n\n", true);
        if (!s.given.hasOption("[1]")) return fail(-4, "missing output file name(s)\n\n", true);
        // Names are compared as files: another spelling of the input must not replace it.
        if (programs::sameFile(s.input, s.output))
            return fail(-6, "the output file name must be different from input file name\n\n", true);
        for (const std::string* plot : {&s.curvePlot, &s.histogramPlot})
            if (!plot->empty() && (programs::sameFile(*plot, s.input) || programs::sameFile(*plot, s.output)))
                return fail(-6, "the plot file name must be different from input and output file names\n\n", true);
        if (!programs::isHdrFileType(s.input)) {
            std::fprintf(stderr, "file type '%s' not supported\n", system::extension(s.input).c_str());
            return -10;
        }
    }
    if (s.given.hasOption("c") && s.given.hasOption("ic")) return fail(-14, "invalid combination of -c and -ic\n", false);
    if (!inRange(s.lightAdaptation, 0.0, 1.0))
        return fail(-13, "light adaption must be in range [0.0 - 1.0]\n", false);
    if (!inRange(s.intensity, -8.0, 8.0)) return fail(-15, "exposure must be in range [-8.0 - 8.0]\n", false);
    if (!inRange(s.chromaticAdaptation, 0.0, 1.0))
        return fail(-16, "chromatic adaption must be in range [0.0 - 1.0]\n", false);
    if (!inRange(s.contrast, 0.0, 1.0)) return fail(-17, "contrast must be in range [0.0 - 1.0]\n", false);
    if (!inRange(s.gamma, 1.0, 6.0)) return fail(-18, "gamma must be in range [1.0 - 6.0]\n", false);
    // The JPEG writer takes 1 to 100; found here, not after the tone mapping.
    if (programs::lowerCaseExtension(s.output) == "jpg" && !inRange(s.quality, 1, 100))
        return fail(-5, "invalid command line: JPEG quality must be in range [1 - 100]\n\n", true);
    // A size given is one the output can have: a picture 0 or -5 pixels wide
    // is none, and the input's size would be written in its place.
    if (s.given.hasOption("xs") && s.width < 1)
        return fail(-5, "invalid command line: the output width (-xs) must be 1 or more\n\n", true);
    if (s.given.hasOption("ys") && s.height < 1)
        return fail(-5, "invalid command line: the output height (-ys) must be 1 or more\n\n", true);

    const double c = 1.0 - s.chromaticAdaptation;
    // The option counts the opposite way to the model's parameter: -m:0.7 gives 0.3, and the
    // default of 1.0 gives 0, so -m:1 is the same as leaving the option out.
    const double m = 1.0 - std::min(s.contrast, 1.0);  // 0: automatic
    Progress progress(s.verbose != 0);

    hssdk::DiscreteCurve red, green, blue;
    // Curves from a file replace the computed ones entirely; -g and -rg then have no effect on the
    // result.
    if (s.given.hasOption("c") || s.given.hasOption("ic")) {
        progress.say("loading curve file '%s' ...\n", s.curveFile.c_str());
        try {
            const bool inverse = s.given.hasOption("ic");
            // The same file is opened once for each channel name, and a failure on any of the
            // three ends the run.
            for (auto [curve, name] : {std::pair{&red, "red"}, {&green, "green"}, {&blue, "blue"}}) {
                const hssdk::Curve loaded(s.curveFile.c_str(), name);
                *curve = inverse ? hssdk::DiscreteCurve(hssdk::inverse, loaded, curveSamples)
                                 : hssdk::DiscreteCurve(hssdk::sampled, loaded, curveSamples);
            }
        } catch (const hssdk::CurveException& failure) {
            std::fprintf(stderr, "curve error: %s\n", failure.what());
            return -4;
        }
    } else {
        red = hssdk::DiscreteCurve(transferCurve(s.gamma, s.rec709 != 0, curveSamples));
        green = red;
        blue = red;
    }
    const hssdk::DiscreteCurve* const channelCurves[3] = {&red, &green, &blue};
    if (s.given.hasOption("cplot")) {
        // plotCurves takes pointers to the base class, and an array of DiscreteCurve pointers does
        // not convert to one, hence a second array beside channelCurves.
        const hssdk::Curve* const plotted[3] = {&red, &green, &blue};
        try {
            plotCurves(formats, s.curvePlot, plotted, false);
        } catch (const std::exception& failure) {  // what a plot does not take as a warning
            std::fprintf(stderr, "\n%s\n", failure.what());
            return -2;
        }
    }
    if (s.curvePlotOnly) return 0;

    try {
        OutputHistograms histograms(bits);
        progress.start("loading HDRI image file '%s' ... ", s.input.c_str());
        HdrImage image = loadHdrImage(formats, s.input);
        progress.done();
        // A reference to the image's own buffer: the move after resampling replaces what `image`
        // holds, while image.width and image.height keep the input's size. That is why the current
        // size travels in separate variables down to writeLdrImage.
        std::vector<float>& pixels = image.pixels;
        int32_t width = image.width, height = image.height;

        // One size given: the other keeps the aspect ratio, truncated, and
        // is a pixel at least.
        if (s.width > 0 && s.height == 0) s.height = otherSize(double(height) / double(width) * s.width);
        if (s.height > 0 && s.width == 0) s.width = otherSize(double(width) / double(height) * s.height);

        // Pixels without a measurement (NaN, infinite, at the float limit)
        // are written black and change nothing else.
        const std::vector<size_t> unmeasured = findUnmeasuredPixels(pixels.data(), width, height, 3);
        if (s.toneMapping) {
            progress.say("computing luminances ...\n");
            const double maximum = getMaximumSample(pixels.data(), width, height, 3);
            LuminanceStatistics statistics = computeLuminanceStatistics(pixels.data(), width, height, 3, maximum);
            const double key = adoptSceneKey(maximum, statistics);
            AdaptationMap map;
            if (s.localAdaptation) {
                progress.start("local adaption ... ");
                // Computed from the untouched samples; it must come before the tone mapping, which
                // writes its result over its input.
                map = computeLocalAdaptation(pixels.data(), width, height, 3, localAdaptationLevels);
                progress.done();
            }
            progress.start("tone mapping ... ");
            // The map is empty when local adaptation is off, but also when computeLocalAdaptation
            // could not get its memory. In that case the image is tone mapped globally instead of
            // the run failing.
            if (!map.empty())
                photoreceptorLocal(pixels.data(), pixels.data(), width, height, 3, key, s.intensity, m,
                                   s.lightAdaptation, c, statistics, map.data());
            else
                photoreceptorGlobal(pixels.data(), pixels.data(), width, height, 3, key, s.intensity, m,
                                    s.lightAdaptation, c, statistics);
            progress.done();
        }

        progress.say("applying curves ...\n");
        applyCurves(pixels.data(), width, height, 3, channelCurves);
        // The indices refer to the input's size, so the black must go in before resampling. It
        // also precedes the equalisation, which leaves these pixels out so that they don't pull
        // the lower end of the range down.
        for (size_t i : unmeasured) std::fill_n(pixels.data() + i * 3, 3, 0.0f);

        if (s.equalise) {
            progress.say("histogram equalization ...\n");
            equaliseRange(pixels, unmeasured);
        }

        if (s.width > 0 && s.height > 0) {
            if (s.filter.empty()) s.filter = "lanczos";
            progress.say("applying resample %dx%d with %s filter ...\n", s.width, s.height, s.filter.c_str());
            const std::string tooLarge =
                "image too large: " + std::to_string(s.width) + "x" + std::to_string(s.height) + " pixels";
            // The product is formed in 64 bits, where two positive ints can't overflow. The pixel
            // limit is tested first so that the byte count is only computed for sizes where it
            // fits: 20000x10000 pixels need 2.4 billion bytes.
            const uint64_t pixelCount = uint64_t(s.width) * uint64_t(s.height);
            if (pixelCount > maximumPixels || !fitsInMemory(pixelCount * 3 * sizeof(float)))
                throw hssdk::ImageIoException(tooLarge);
            std::vector<float> resampled;
            try {
                resampled.resize(size_t(s.width) * size_t(s.height) * 3);
            } catch (const std::bad_alloc&) {
                throw hssdk::ImageIoException(tooLarge);
            }
            // The inner block ends the lives of both ImageBuffer objects, which were given the
            // vectors' memory, before the move below frees the old samples. A buffer without a
            // handle skips the resampling and counts as failure.
            bool done;
            {
                const hssdk::ImageBuffer source(width, height, 3, 32, 3, 2, "", pixels.data(), 0);
                const hssdk::ImageBuffer destination(s.width, s.height, 3, 32, 3, 2, "", resampled.data(), 0);
                done = source.handle && destination.handle &&
                       hssdk::ImageWarping::resample(source, destination, 1.0, s.filter.c_str(), nullptr);
            }
            if (!done) {
                std::printf("can't resample %dx%d with %s filter ...\n", s.width, s.height, s.filter.c_str());
                return -12;
            }
            pixels = std::move(resampled);
            width = s.width;
            height = s.height;
        }

        progress.start("writing LDRI image file '%s' ... ", s.output.c_str());
        writeLdrImage(formats, s.output, image, pixels.data(), width, height, bits, s.quality, histograms);
        progress.done();
        // Has to be read before the histogram plot, which rescales the counts in place.
        const int32_t distinct = histograms.countDistinct();

        if (!s.histogramPlot.empty()) {
            // One maximum across the channels keeps their heights comparable in the plot.
            double largest = -1.0;
            for (const auto& channel : histograms.channels)
                for (double value : channel) largest = std::max(largest, value);
            std::vector<hssdk::DiscreteCurve> curves;
            for (auto& channel : histograms.channels) {
                // An empty bin is set below zero rather than at it: with a largest count of 200, a
                // count of 50 becomes 0.25 and a count of 0 becomes -0.005.
                for (double& value : channel) value = (value > 0.0 ? value : -1.0) * (1.0 / largest);
                curves.emplace_back(std::vector<double>(channel.begin(), channel.end()));
            }
            // The addresses are taken only after the last emplace_back, because a growing vector
            // moves its elements.
            const hssdk::Curve* const plotted[3] = {&curves[0], &curves[1], &curves[2]};
            // The output image is already on disk here, so an exception from the plot gives -2
            // although the image was written.
            plotCurves(formats, s.histogramPlot, plotted, true);
        }

        if (s.toneMapping || s.equalise)
            progress.say("number of grayscale values %s: %d\n", bits == 8 ? "(8-Bit)  " : "(16-Bit) ", distinct);
        else
            progress.say("intensities : %d\n", distinct);
        progress.say("success\n");
    } catch (const std::bad_alloc&) {
        std::fputs("\nnot enough memory for the image\n", stderr);
        return -2;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "\n%s\n", failure.what());
        return -2;
    }
    return 0;
}

} // namespace

int runKesra(int argc, char** argv) {
    plugin::Registry registry;
    if (argc < 2) {
        std::fputs(banner, stdout);
        std::fputs(usage, stdout);
        return 0;
    }
    // Recognised only as the first argument and answered before a plug-in is loaded; "-?" goes
    // through the option parser in run, after loading.
    if (std::strcmp(argv[1], "/?") == 0) {
        std::fputs(banner, stdout);
        std::fputs(help, stdout);
        return -2;
    }
    try {
        // These two sets are required: a PlugInException from either ends the program with -120.
        plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
        const std::string plugInsDir = [] {
            // A missing property may come back as null, which std::string can't be built from, so
            // it is turned into an empty name.
            const char* value = hssdk::App::getSystemProperties().getString("plug-ins.dir");
            return std::string(value ? value : "");
        }();
        // An empty folder would name the program's own, whose DLLs are in.
        if (!plugInsDir.empty()) {
            // The plug-ins of this folder are optional: a PlugInException here is dropped and the
            // run goes on with what has been loaded.
            try {
                plugin::loadProgramPlugIns("*", "1.0", registry, plugInsDir.c_str(), nullptr);
            } catch (const plugin::PlugInException&) {
            }
        }
    } catch (const plugin::PlugInException& failure) {
        std::printf("%s\n", failure.what());
        return -120;
    }
    // Created and scanned after the plug-ins are loaded, and destroyed before `registry`, which
    // was declared first.
    hssdk::ImageFormatRegistry formats;
    formats.scan();
    const int code = run(formats, argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    return code;
}

} // namespace helioscribe::kesra
