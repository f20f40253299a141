// qorvex: merges a series of differently exposed photographs of one scene
// into one HDR image. The entry point loads the plug-ins, reads the command
// line or command file, opens the inputs with their exposures, aligns them
// when asked, and maps every failure to its exit code.

#include "helioscribe/plugin/PlugInException.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/qorvex/Exceptions.h"
#include "helioscribe/qorvex/FileTypes.h"
#include "helioscribe/qorvex/ImageAlignment.h"
#include "helioscribe/qorvex/InputImages.h"
#include "helioscribe/qorvex/InputList.h"
#include "helioscribe/qorvex/MergeOptions.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/App.h"
#include "hssdk/Exceptions.h"
#include "hssdk/Properties.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace helioscribe;
using namespace helioscribe::qorvex;

namespace {

int loadPlugIns(plugin::Registry& registry) {
    try {
        plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
        const hssdk::Properties system = hssdk::App::getSystemProperties();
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

void chooseLocale() {
    for (const char* name : {"English", "en_US.ISO-8859-1", "en_US.UTF-8"})
        if (std::setlocale(LC_ALL, name)) return;
}

// Steps of one run from the input list on; returns the exit code.
int run(MergeOptions& options) {
    InputTable given;
    std::vector<std::string> files;
    parseInputList(options.inputs, given);
    if (const int code = expandInputFiles(options.inputs, files)) return code;
    if (files.size() == 1) {
        std::fprintf(stderr, "not enough input files\n");
        return -11;
    }

    std::vector<ExposureImage> records;
    if (const int code = loadInputImages(files, given, options.verbose, options.askBias, options.dontAsk,
                                         options.fNumber, options.linear, records))
        return code;
    if (options.verbose) std::printf("EV : %f\n", std::log2(records.back().exposure[0] / records.front().exposure[0]));
    if (options.align) {
        if (options.verbose) std::printf("align images ...\n");
        estimateShifts(records, options.verbose);
    }
    std::fprintf(stderr, "error: radiance merging is not available in this version\n");
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printBanner();
        printUsage();
        return 0;
    }
    if (std::strcmp(argv[1], "/?") == 0) {
        printBanner();
        printHelp();
        return -2;
    }

    plugin::Registry registry;
    if (const int code = loadPlugIns(registry)) return code;
    formatRegistry().scan();
    chooseLocale();

    MergeOptions options;
    if (const int code = readMergeOptions(argc, argv, options)) return code;
    if (options.verbose) std::printf("locale is : %s\n", std::setlocale(LC_ALL, nullptr));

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
        std::fprintf(stderr, "I/O exception : %s\n", system::errorText(failure.code).c_str());
        return -19;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return -1;
    }
}
