// The merge's command line: the option table with its glued "-da" entry, the
// command-file pass, the checks in their documented order with their exit
// codes and messages, and the byte-exact help text.

#include "helioscribe/qorvex/FileTypes.h"
#include "helioscribe/qorvex/MergeOptions.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace helioscribe::qorvex;

namespace {

// Result of one run: exit code, both captured streams and the options as far as they were filled.
struct Parsed {
    int code;
    std::string out, err;
    MergeOptions options;
};

// The arguments are taken by value because the program name is put in front and argv needs
// writable characters. The pointers lead into the strings themselves, so they are collected after
// the insertion; a later change to the vector could leave them dangling.
Parsed run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "qorvex");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // The closing null follows the convention of main's argv and is not part of the count passed
    // on.
    argv.push_back(nullptr);
    Parsed result;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    result.code = readMergeOptions(int(arguments.size()), argv.data(), result.options);
    result.out = ::testing::internal::GetCapturedStdout();
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
}

// Goes to standard output, while the message explaining the failure goes to standard error.
const std::string usage = "usage: qorvex [options] input files     -? for help\n";

// Every option gets a value that differs from its default where the second run shows one, so an
// entry wired to the wrong field is noticed.
TEST(MergeOptions, TableFillsEveryField) {
    const Parsed r = run({"-verbose", "-ec", "-gr", "-gr", "-cb", "-fno:2.8", "-tr:0.5", "-f32", "-ab", "-da",
                       "-cesl:0.9", "-cenl:0.05", "-ci:in.crv", "-co:out.crv", "-a", "-logo", "-wf:d", "-out:r.HDR",
                       "a.tif", "b.tif,8,0.1,0"});
    ASSERT_EQ(r.code, 0) << r.err;
    const MergeOptions& o = r.options;
    EXPECT_EQ(o.verbose, 0);
    EXPECT_EQ(o.exposureCorrection, 0);
    // Given twice, -gr still yields 1: the option sets a flag and does not count.
    EXPECT_EQ(o.ghostRemoval, 1);
    EXPECT_EQ(o.colorBalance, 1);
    // Compared exactly on purpose: a value that passed through a float would come back as
    // 2.79999995 and fail.
    EXPECT_EQ(o.fNumber, 2.8);
    EXPECT_EQ(o.trimRatio, 0.5);
    EXPECT_EQ(o.float32Tiff, 1);
    EXPECT_EQ(o.askBias, 1);
    EXPECT_EQ(o.dontAsk, 1);
    EXPECT_EQ(o.saturationLevel, 0.9);
    EXPECT_EQ(o.noiseLevel, 0.05);
    EXPECT_EQ(o.curveInput, "in.crv");
    EXPECT_EQ(o.curveOutput, "out.crv");
    EXPECT_EQ(o.align, 1);
    EXPECT_EQ(o.weightingFunction, 1);
    // The upper-case extension is accepted as an output type, and the name keeps its spelling.
    EXPECT_EQ(o.output, "r.HDR");
    // The numbers stay attached to the path here; parseInputList splits them off later.
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.tif", "b.tif,8,0.1,0"}));
    EXPECT_EQ(r.out, "qorvex 1.0 : merges exposure series into HDR images\n");

    const Parsed defaults = run({"-out:r.exr", "a.tif"});
    ASSERT_EQ(defaults.code, 0);
    EXPECT_EQ(defaults.options.verbose, 1);
    EXPECT_EQ(defaults.options.exposureCorrection, 1);
    EXPECT_EQ(defaults.options.fNumber, -1.0);
    EXPECT_EQ(defaults.options.weightingFunction, 2);  // dh1 without -wf
    EXPECT_EQ(defaults.out, "");
}

// Several cases break more than one rule, and the expected code shows which check comes first.
// With -cenl:-0.01 and -cesl:1.5 the result is -13, not -14; -? wins over an unsupported output
// type; and -eo with -linear is refused before the absent output name could matter.
TEST(MergeOptions, ChecksInOrderWithTheirCodes) {
    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string err;
        // True where the usage line must follow on standard output; otherwise that stream has to
        // stay empty. The two accepted cases near the end also pin the range limits: 0 and 1
        // themselves are valid.
        bool usage;
    } cases[] = {
        {{"-?", "-out:x.jpg"}, -2, "", false},
        {{"-out:r.hdr"}, -3, "missing input file name(s)\n\n", true},
        {{"-eo", "-linear", "a.tif"}, -36, "option -eo not combinable with option -defcurve, -linear or -ci\n", false},
        {{"-eo", "-defcurve", "-linear", "a.tif"}, -36, "option -eo not combinable with option -defcurve, -linear or -ci\n", false},
        {{"-eo", "-ci:c.crv", "a.tif"}, -36, "option -eo not combinable with option -defcurve, -linear or -ci\n", false},
        {{"-eo", "-wf:x", "a.tif"}, -22, "invalid weighting function 'x'\n", false},  // -eo needs no output
        {{"a.tif"}, -4, "missing output file name\n\n", true},
        {{"-out:r.jpg", "a.tif"}, -20, "output file type not supported\n", false},
        {{"-out:dir.hdr/result", "a.tif"}, -20, "output file type not supported\n", false},
        {{"-out:r.tif", "-linear", "-defcurve", "a.tif"}, -21, "option -linear not combinable with option -defcurve\n", false},
        {{"-out:r.tif", "-wf:D", "a.tif"}, -22, "invalid weighting function 'D'\n", false},
        {{"-out:r.tif", "-cenl:-0.01", "-cesl:1.5", "a.tif"}, -13, "curve estimation black level must be in range [0.0 - 1.0]\n", false},
        {{"-out:r.tif", "-cesl:1.5", "a.tif"}, -14, "curve estimation white must be in range [0.0 - 1.0]\n", false},
        {{"-out:r.tif", "-tr:1.01", "a.tif"}, -5, "invalid command line: trim ratio must be in range [0.0 - 1.0]\n\n", true},
        {{"-out:r.tif", "-tr:-0.5", "a.tif"}, -5, "invalid command line: trim ratio must be in range [0.0 - 1.0]\n\n", true},
        {{"-out:r.tif", "-cenl:1.0", "-cesl:0", "-tr:0", "a.tif"}, 0, "", false},
        {{"-out:r.pfm", "-wf:dh1", "a.tif"}, 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const Parsed r = run(c.arguments);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        // Help fills standard output with its full text, which HelpTextIsByteExact compares.
        if (c.code == -2) continue;
        EXPECT_EQ(r.out, c.usage ? usage : "");
    }
}

// Four ways to fail in the parser itself: a command file next to another option, an unknown
// option, an option without its value, and a value that is no number.
TEST(MergeOptions, ParserFailuresExitWithMinusFive) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"-a", "-cmdf:jobs.txt"}, {"-unknown", "a.tif"}, {"-out", "a.tif"}, {"-fno:x", "a.tif"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const Parsed r = run(arguments);
        EXPECT_EQ(r.code, -5);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the message is left open.
        EXPECT_EQ(r.err.rfind("invalid command line: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, usage);
    }
}

TEST(MergeOptions, CommandFileIsReadOnlyWhenItIsTheOnlyOption) {
    helioscribe::testing::TempFolder folder;
    // One line is one argument, so the space in "a b.tif" does not split it; the byte order mark,
    // the CRLF ends and the blank line must leave no trace. A hex escape in C++ takes in every hex
    // digit that follows: "\xBF" ends here because "-" is none, but a text starting with a letter
    // from a to f would need a separate literal.
    folder.write("job.txt", "\xEF\xBB\xBF-out:r.tif\r\n-da\r\n\r\nc:\\shots\\a b.tif,8,0.01,0\r\n");
    const Parsed r = run({"-cmdf:" + folder.file("job.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.options.output, "r.tif");
    EXPECT_EQ(r.options.dontAsk, 1);
    EXPECT_EQ(r.options.inputs, (std::vector<std::string>{"c:\\shots\\a b.tif,8,0.01,0"}));

    // An unreadable command file shares the code -5 with the parser failures, but prints no usage
    // line.
    const Parsed missing = run({"-cmdf:" + folder.file("none.txt")});
    EXPECT_EQ(missing.code, -5);
    EXPECT_EQ(missing.err.rfind("invalid command line: ", 0), 0u);
    EXPECT_EQ(missing.out, "");

    // A command file that names another is refused, not followed, so files cannot refer to each
    // other in a circle.
    folder.write("nested.txt", "-cmdf:" + folder.file("job.txt") + "\n");
    EXPECT_EQ(run({"-cmdf:" + folder.file("nested.txt")}).code, -5);
}

// The levels given before -? differ from the defaults, yet the help must still show 0.85 and 0.02:
// it prints the fixed defaults, not the values just parsed.
TEST(MergeOptions, HelpTextIsByteExact) {
    const Parsed r = run({"-cesl:0.5", "-cenl:0.1", "-?"});
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.out,
              "qorvex 1.0 : merges exposure series into HDR images\n"
              "                   QORVEX OPTIONS\n"
              "\n"
              "-out:[file]        output file name\n"
              "-fno:[float]       F-Number overwrite\n"
              "-tr:[float=1.0]    trim ratio to reject side areas with vignetting\n"
              "-cesl:[float=0.85] curve estimation saturation level\n"
              "-cenl:[float=0.02] curve estimation noise level\n"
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
              "                           dh1 = daylight\n");
}

// The extension is what follows the last dot of the file name, in lower case and without the dot.
// "archive.d/result" has none because its dot belongs to the folder, which is also why
// -out:dir.hdr/result is refused above with -20.
TEST(FileTypes, ExtensionsAndOutputTypes) {
    const struct {
        const char* path;
        const char* extension;
        bool hdr;
    } cases[] = {
        {"C:\\images\\Result.HDR", "hdr", true}, {"result.", "", false}, {"archive.d/result", "", false},
        {"a.b.EXR", "exr", true}, {"x.Tif", "tif", true}, {"x.tiff", "tiff", false}, {"x.jpg", "jpg", false},
        {"d:x.pfm", "pfm", true}, {"x.pic", "pic", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lowerCaseExtension(c.path), c.extension);
        // The match is on the whole extension: "tif" counts as an HDR output, "tiff" does not.
        EXPECT_EQ(isHdrFileType(c.path), c.hdr);
    }
}

} // namespace
