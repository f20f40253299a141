// kesra.exe as a user runs it: this test executable sits in a folder with
// kesra.exe, hscore.dll and hsimageio.dll, writes its inputs through the
// image-format plug-in, runs the program as a child process and reads its
// exit code, its two output streams and the files it wrote.

#include "ProgramPlugIns.h"
#include "helioscribe/kesra/HdrIo.h"
#include "helioscribe/system/Process.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/Exceptions.h"
#include "hssdk/ImageFormatRegistry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using namespace helioscribe::kesra;
using helioscribe::system::utf8ToWide;

namespace {

// Standard output in text mode ends its lines with CR LF.
std::string lines(std::string text) {
    // Erasing the CR alone keeps the LF. The search starts again from the front, so a doubled CR
    // before an LF disappears as well, while a CR elsewhere stays.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// One finished run. The code is the child's exit status as a signed number, so that the negative
// codes compare directly; both texts have passed through lines().
struct Outcome {
    int code;
    std::string out, err;
};

// What a failed check of a run shows besides its own words: the run's exit
// status and both its output streams.
std::ostream& operator<<(std::ostream& stream, const Outcome& run) {
    return stream << helioscribe::testing::exitStatus(run.code) << "\nstandard output:\n"
                  << run.out << "\nstandard error:\n"
                  << run.err;
}

// Gives each test a temporary folder that is also the child's working directory. A bare name in
// the arguments and path(name) in the test therefore mean the same file. The format registry is
// filled in SetUp, and both writeHdr and the direct calls of the image readers and writers depend
// on it.
class KesraProgram : public helioscribe::testing::ProgramPlugIns {
protected:
    void SetUp() override {
        // The base class goes first, before the registry looks for the image formats.
        ProgramPlugIns::SetUp();
        formats.scan();
    }

    std::string path(const std::string& name) const { return folder.file(name); }

    // kesra.exe (from this folder unless another program is given) with the
    // arguments.
    Outcome kesra(const std::vector<std::string>& arguments, std::string program = {}) const {
        if (program.empty()) program = helioscribe::testing::executableDirectory() + "\\kesra.exe";
        // Program and arguments are quoted one by one, so names with spaces arrive as single
        // arguments.
        std::string command = helioscribe::system::quoteCommandLineArgument(program);
        for (const std::string& argument : arguments)
            command += " " + helioscribe::system::quoteCommandLineArgument(argument);
        // The TRUE makes the two file handles inheritable. Without it the child could not write to
        // them, even with the handles named in its startup data.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // New names each run: the ended child's handles may close a moment late.
        const std::string outName = "stdout" + std::to_string(++runs) + ".txt";
        const std::string errName = "stderr" + std::to_string(runs) + ".txt";
        // CREATE_NEW fails on a name already present, so one run cannot mix its text with
        // another's. FILE_SHARE_READ allows reading the file while a writer's handle is still
        // open.
        HANDLE out = CreateFileW(utf8ToWide(path(outName)).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_NEW, 0, nullptr);
        HANDLE err = CreateFileW(utf8ToWide(path(errName)).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_NEW, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = err;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        PROCESS_INFORMATION process{};
        // The command line is passed as a writable buffer, hence a named string and not a
        // temporary or a constant.
        std::wstring line = utf8ToWide(command);
        const std::wstring directory = utf8ToWide(folder.path());
        const BOOL started = helioscribe::testing::startProcess(nullptr, line.data(), TRUE, CREATE_NO_WINDOW,
                                                                directory.c_str(), &startup, &process);
        // Fetched before the handles are closed, because CloseHandle may replace the thread's last
        // error.
        const DWORD startError = started ? 0 : GetLastError();
        // The child has inherited handles of its own, so the parent's copies can go at once,
        // whether or not the start succeeded.
        CloseHandle(out);
        CloseHandle(err);
        if (!started) {
            ADD_FAILURE() << "kesra.exe did not start: error " << startError;
            // The empty outcome has exit code 0, but the test has already been marked as failed.
            return {};
        }
        // The wait ends after 60 seconds at the latest. A child still running then reports 259
        // (STILL_ACTIVE), a code that none of the tests expects.
        WaitForSingleObject(process.hProcess, 60000);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // The files are read after the wait, when an ended child has written out its last text.
        return {int(code), lines(folder.read(outName)), lines(folder.read(errName))};
    }

    // A float RGB (or grey) image written through the plug-in's writer;
    // a TIFF with `logLuminance` as LogLuv (RGB) or LogL (grey) data of
    // float rows, with the tags the HDR merger writes.
    void writeHdr(const std::string& name, int width, int height, int channels, const std::vector<float>& samples,
                  bool logLuminance = false) {
        // `samples` must hold width * height * channels floats, row after row from the top. A
        // channel count other than 3 takes the grey branch, which describes a single sample per
        // pixel.
        hssdk::ImageDirectory image;
        image.addEntry(256, hssdk::entryShort, 1, width);
        image.addEntry(257, hssdk::entryShort, 1, height);
        // The directory describes what the file stores, 16-bit codes or 32-bit floats. The rows
        // handed to writeLines are floats in both cases.
        const int bits = logLuminance ? 16 : 32, format = logLuminance ? 2 : 3;
        if (channels == 3) {
            image.addEntry(258, hssdk::entryShort, 3, bits, bits, bits);
            image.addEntry(339, hssdk::entryShort, 3, format, format, format);
        } else {
            image.addEntry(258, hssdk::entryShort, 1, bits);
            image.addEntry(339, hssdk::entryShort, 1, format);
        }
        if (logLuminance) {
            image.addEntry(65560, hssdk::entryShort, 1, 2);
            image.addEntry(259, hssdk::entryShort, 1, 34676);
            image.addEntry(262, hssdk::entryShort, 1, channels == 3 ? 32845 : 32844);
        } else {
            image.addEntry(262, hssdk::entryShort, 1, channels == 3 ? 2 : 1);
        }
        image.addEntry(277, hssdk::entryShort, 1, channels);
        // The extension of the name selects the format, so one call serves .pfm, .tif, .hdr and
        // .exr alike.
        hssdk::SharedRef<hssdk::ImageFileProxy> file =
            hssdk::createImageFileProxy(formats.findByFileName(name.c_str()));
        file->open(path(name).c_str(), "wb");
        // The directory is set on the opened file before write(), and the rows follow after that,
        // in rising order.
        file->fileServices->setDirectory(file->file, "image", image.handle);
        file->write(nullptr);
        for (int y = 0; y < height; ++y) file->writeLines(samples.data() + size_t(y) * width * channels, y);
        file->close();
    }

    // The names in the folder.
    std::vector<std::string> names() const {
        // Lists names in the order the file system returns them, without the entries for the
        // folder itself and its parent. The tests of failed writes use it to show that no second
        // file was left.
        std::vector<std::string> result;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(utf8ToWide(path("*")).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return result;
        do {
            const std::string name = helioscribe::system::wideToUtf8(found.cFileName);
            if (name != "." && name != "..") result.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return result;
    }

    // The loaded pixels are floats whatever the file held, so the stored depth has to be read from
    // the image's directory, here from its first channel.
    int bitsOf(const HdrImage& image) const { return image.image.find(258).getInt(0); }

    helioscribe::testing::TempFolder folder;
    hssdk::ImageFormatRegistry formats;
    // Numbers the output files of the runs; mutable because kesra() is const.
    mutable int runs = 0;
};

// Samples that every input format stores exactly, and beyond [0, 1].
const std::vector<float> samples = {0.0f,   0.5f,   1.0f,  0.99609375f, 2.0f,   -1.0f,
                                    0.25f,  0.75f,  0.125f, 0.375f,     0.625f, 0.0625f};

} // namespace

// Runs the program once per row of a table and compares exit code and texts. The inputs are made
// once and shared by the rows, so a run that damaged in.tif would also spoil those after it, which
// is why its bytes are compared after each run.
TEST_F(KesraProgram, EveryExitCodeWithItsText) {
    writeHdr("in.pfm", 4, 1, 3, samples);
    writeHdr("in.tif", 4, 1, 3, samples);
    const std::string input = folder.read("in.tif");
    // A hard link is a second name for the same file. Comparing names cannot reveal that, so its
    // row shows that the program compares the files themselves.
    ASSERT_TRUE(CreateHardLinkW(utf8ToWide(path("link.tif")).c_str(), utf8ToWide(path("in.tif")).c_str(), nullptr));
    folder.write("bad.crv", "not a curve file\n");
    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* out;  // a fragment of standard output, or null
        const char* err;  // a fragment of standard error, or null
    };
    const char* usage = "usage: usage: kesra [options] input output    -? for help\n";
    // Rows just outside a range expect that range's own code. The row with -f:8, -g:6, -a:1 and
    // -m:0 sits on the ends of the ranges instead: these values are accepted, the run gets as far
    // as the missing input and ends with -2.
    const Case cases[] = {
        {{}, 0, usage, nullptr},
        {{"/?"}, -2, "               KESRA OPTIONS\n\n-g:<float>     gamma value (default is gamma 2.2)\n", nullptr},
        {{"-?"}, -2, "-verbose       disable verbosity\n-?             help\n", nullptr},
        {{"-zz"}, -5, usage, "invalid command line: "},
        {{"-cpo"}, -9, usage, "curve plot only enabled but no curve plot file specified\n\n"},
        {{"-a:0.5"}, -3, usage, "missing input file name(s)\n\n"},
        {{"in.pfm"}, -4, usage, "missing output file name(s)\n\n"},
        {{"in.pfm", "in.pfm"}, -6, usage, "the output file name must be different from input file name\n\n"},
        // Other spellings of the float TIFF input, and a second link to it:
        // the 16-bit result would replace it.
        {{"in.tif", "IN.TIF"}, -6, usage, "the output file name must be different from input file name\n\n"},
        {{"in.tif", ".\\in.tif"}, -6, usage, "the output file name must be different from input file name\n\n"},
        {{"in.tif", "link.tif"}, -6, usage, "the output file name must be different from input file name\n\n"},
        // A plot would be written over the input before it is read, or over the output.
        {{"-cplot:In.tif", "in.tif", "out.tif"}, -6, usage, "the plot file name must be different from input and output file names\n\n"},
        {{"-hplot:OUT.TIF", "in.tif", "out.tif"}, -6, usage, "the plot file name must be different from input and output file names\n\n"},
        {{"in.Png", "out.tif"}, -10, nullptr, "file type 'Png' not supported\n"},
        {{"-c:a.crv", "-ic:a.crv", "in.pfm", "out.tif"}, -14, nullptr, "invalid combination of -c and -ic\n"},
        {{"-a:1.01", "in.pfm", "out.tif"}, -13, nullptr, "light adaption must be in range [0.0 - 1.0]\n"},
        {{"-f:8.01", "in.pfm", "out.tif"}, -15, nullptr, "exposure must be in range [-8.0 - 8.0]\n"},
        {{"-ca:-0.1", "in.pfm", "out.tif"}, -16, nullptr, "chromatic adaption must be in range [0.0 - 1.0]\n"},
        {{"-m:2", "in.pfm", "out.tif"}, -17, nullptr, "contrast must be in range [0.0 - 1.0]\n"},
        {{"-g:0.9", "in.pfm", "out.tif"}, -18, nullptr, "gamma must be in range [1.0 - 6.0]\n"},
        // Not a number is outside every range.
        {{"-a:nan", "in.pfm", "out.tif"}, -13, nullptr, "light adaption must be in range [0.0 - 1.0]\n"},
        {{"-f:nan", "in.pfm", "out.tif"}, -15, nullptr, "exposure must be in range [-8.0 - 8.0]\n"},
        {{"-ca:nan", "in.pfm", "out.tif"}, -16, nullptr, "chromatic adaption must be in range [0.0 - 1.0]\n"},
        {{"-m:nan", "in.pfm", "out.tif"}, -17, nullptr, "contrast must be in range [0.0 - 1.0]\n"},
        {{"-g:nan", "in.pfm", "out.tif"}, -18, nullptr, "gamma must be in range [1.0 - 6.0]\n"},
        {{"-g:inf", "in.pfm", "out.tif"}, -18, nullptr, "gamma must be in range [1.0 - 6.0]\n"},
        // A quality the JPEG writer refuses is found before the image is read.
        {{"-q:-5", "in.pfm", "out.jpg"}, -5, usage, "invalid command line: JPEG quality must be in range [1 - 100]\n\n"},
        {{"-q:101", "in.pfm", "out.jpg"}, -5, usage, "invalid command line: JPEG quality must be in range [1 - 100]\n\n"},
        {{"-sf:"}, -5, usage, "invalid command line: missing parameter for option '-sf'\n\n"},
        // Every value is read whole: what follows its number is never dropped.
        {{"-q:9e1", "in.pfm", "out.jpg"}, -5, usage, "invalid command line: invalid parameter '9e1' for option: -q\n\n"},
        {{"-q:1.5", "in.pfm", "out.jpg"}, -5, usage, "invalid command line: invalid parameter '1.5' for option: -q\n\n"},
        {{"-xs:5e2", "in.pfm", "out.tif"}, -5, usage, "invalid command line: invalid parameter '5e2' for option: -xs\n\n"},
        {{"-ys:0x10", "in.pfm", "out.tif"}, -5, usage, "invalid command line: invalid parameter '0x10' for option: -ys\n\n"},
        {{"-f:1,5", "in.pfm", "out.tif"}, -5, usage, "invalid command line: invalid parameter '1,5' for option: -f\n\n"},
        {{"-g:2.2.2", "in.pfm", "out.tif"}, -5, usage, "invalid command line: invalid parameter '2.2.2' for option: -g\n\n"},
        // A size no picture can have is refused, not replaced by the input's.
        {{"-xs:-5", "in.pfm", "out.tif"}, -5, usage, "invalid command line: the output width (-xs) must be 1 or more\n\n"},
        {{"-xs:-1024", "in.pfm", "out.tif"}, -5, usage, "invalid command line: the output width (-xs) must be 1 or more\n\n"},
        {{"-xs:0", "in.pfm", "out.tif"}, -5, usage, "invalid command line: the output width (-xs) must be 1 or more\n\n"},
        {{"-ys:0", "in.pfm", "out.tif"}, -5, usage, "invalid command line: the output height (-ys) must be 1 or more\n\n"},
        {{"-xs:5", "-ys:-5", "in.pfm", "out.tif"}, -5, usage, "invalid command line: the output height (-ys) must be 1 or more\n\n"},
        {{"-xs:-5", "-ys:-5", "in.pfm", "out.tif"}, -5, usage, "invalid command line: the output width (-xs) must be 1 or more\n\n"},
        {{"-c:bad.crv", "in.pfm", "out.tif"}, -4, "loading curve file 'bad.crv' ...\n", "curve error: "},
        {{"-f:8", "-g:6", "-a:1", "-m:0", "missing.pfm", "out.tif"}, -2, nullptr, "\n"},
        {{"in.pfm", "out.png"}, -2, nullptr, "\nLDRI file type 'png' not supported\n"},
        {{"-xs:8", "-sf:blurry", "in.pfm", "out.tif"}, -12, "can't resample 8x2 with blurry filter ...\n", nullptr},
        {{"-xs:1000000", "-ys:1000000", "in.pfm", "out.tif"}, -2, nullptr, "\nimage too large: 1000000x1000000 pixels\n"},
        {{"-xs:100000", "-ys:100000", "in.pfm", "out.tif"}, -2, nullptr, "\nimage too large: 100000x100000 pixels\n"},
    };
    for (const Case& c : cases) {
        // Collects the arguments for the failure message, since one loop serves the whole table.
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        const Outcome run = kesra(c.arguments);
        EXPECT_EQ(run.code, c.code) << shown << "\n" << run;
        if (c.out) EXPECT_NE(run.out.find(c.out), std::string::npos) << shown << "\n" << run.out;
        if (c.err) EXPECT_NE(run.err.find(c.err), std::string::npos) << shown << "\n" << run.err;
        // A null `err` asks for an empty standard error, whereas a null `out` asks nothing of
        // standard output.
        if (!c.err) EXPECT_EQ(run.err, "") << shown;
        // Refused before anything was read or written.
        if (c.code != 0 && c.code != -2 && c.code != -12) EXPECT_EQ(run.out.find("loading HDRI"), std::string::npos) << shown;
        // Compared byte for byte, which matters most for the rows where the output or a plot is
        // another name of the input.
        EXPECT_TRUE(folder.read("in.tif") == input) << shown;
    }

    // Without its plug-ins beside it the program cannot start: -120.
    helioscribe::testing::TempFolder alone;
    // The copy stands in an empty folder of its own, while the working directory of the run is
    // still the fixture's folder. So it is the place of the program file that decides whether the
    // plug-ins are found.
    const std::string lonely = alone.file("kesra.exe");
    ASSERT_TRUE(CopyFileW(utf8ToWide(helioscribe::testing::executableDirectory() + "\\kesra.exe").c_str(),
                          utf8ToWide(lonely).c_str(), FALSE));
    const Outcome run = kesra({"in.pfm", "out.tif"}, lonely);
    EXPECT_EQ(run.code, -120) << run;
    // rfind with position 0 can match at the start only, which makes this a test of the beginning.
    // The message is expected on standard output, not on standard error.
    EXPECT_EQ(run.out.rfind("plugin error : ", 0), 0u) << run.out;
}

TEST_F(KesraProgram, ProgressTextsOfAWholeRun) {
    writeHdr("in.pfm", 4, 1, 3, samples);
    const Outcome run = kesra({"-lc", "in.pfm", "out.tif"});
    ASSERT_EQ(run.code, 0) << run;
    // The times differ from run to run, so the pattern fixes just their form, with three decimals.
    const std::string seconds = "\\d+\\.\\d{3} seconds\n";
    // regex_match has to cover the entire output, so an added, missing or reordered message fails
    // the test. The run has -lc for the local adaptation line, and without -8 it reports 16-bit
    // values.
    const std::regex expected("loading HDRI image file 'in.pfm' \\.\\.\\. " + seconds +
                              "computing luminances \\.\\.\\.\n"
                              "local adaption \\.\\.\\. " + seconds + "tone mapping \\.\\.\\. " + seconds +
                              "applying curves \\.\\.\\.\nhistogram equalization \\.\\.\\.\n"
                              "writing LDRI image file 'out.tif' \\.\\.\\. " + seconds +
                              "number of grayscale values \\(16-Bit\\) : \\d+\nsuccess\n");
    EXPECT_TRUE(std::regex_match(run.out, expected)) << run.out;

    // Despite its name -verbose silences the program, as the help text says too. Standard output
    // must then be completely empty.
    const Outcome quiet = kesra({"-verbose", "-tm", "-heq", "-8", "in.pfm", "out.tif"});
    EXPECT_EQ(quiet.code, 0) << quiet;
    EXPECT_EQ(quiet.out, "");
    // The same run with its messages: for 8-bit output the closing count is worded as intensities,
    // not as 16-bit grayscale values.
    const Outcome counted = kesra({"-tm", "-heq", "-8", "in.pfm", "out.tif"});
    EXPECT_NE(counted.out.find("intensities : "), std::string::npos) << counted.out;
}

TEST_F(KesraProgram, EveryHdrFormatBecomesKnownTiffValues) {
    // Linear curves and neither tone mapping nor stretch: the output is the
    // input as its format stores it, clamped to [0, 1] and scaled.
    for (const char* input : {"in.pfm", "in.tif", "in.hdr", "in.exr"}) {
        writeHdr(input, 4, 1, 3, samples);
        // Loaded back before the run, because a format may store a sample differently from what
        // was written. The comparison starts from what the program itself will read.
        const std::vector<float> stored = loadHdrImage(formats, path(input)).pixels;
        for (const int bits : {8, 16}) {
            std::vector<std::string> arguments = {"-tm", "-heq", "-rg", "-g:1", input, "out.tif"};
            // 16 bits is the default, so the 8-bit pass is the one that needs an option.
            if (bits == 8) arguments.insert(arguments.begin(), "-8");
            const Outcome run = kesra(arguments);
            ASSERT_EQ(run.code, 0) << input << "\n" << run;
            const HdrImage output = loadImage(formats, path("out.tif"));
            ASSERT_EQ(output.width, 4);
            ASSERT_EQ(output.height, 1);
            EXPECT_EQ(bitsOf(output), bits);
            const double scale = bits == 8 ? 255.0 : 65535.0;
            for (size_t i = 0; i < samples.size(); ++i) {
                // Samples such as 2 and -1 lie outside the output range and are expected at its
                // ends, 1 and 0.
                const double clamped = std::fmin(std::fmax(stored[i], 0.0), 1.0);
                // The expected level is rounded by adding 0.5 and truncating: 0.375 at 8 bits is
                // 95.625, plus 0.5 is 96.125, so 96. The tolerance allows a difference of one
                // level.
                EXPECT_NEAR(output.pixels[i] * scale, std::trunc(clamped * scale + 0.5), 1.01)
                    << input << " " << bits << " " << i;
            }
        }
    }
    // The two values the depth rounding is known by.
    writeHdr("edge.pfm", 2, 1, 3, {1.0f, 0.998f, 1.0f, 0.5f, 0.5f, 0.5f});
    const Outcome edgeRun = kesra({"-8", "-tm", "-heq", "-rg", "-g:1", "edge.pfm", "edge.tif"});
    ASSERT_EQ(edgeRun.code, 0) << edgeRun;
    const HdrImage edge = loadImage(formats, path("edge.tif"));
    EXPECT_EQ(std::lround(edge.pixels[0] * 255), 255);
    // 0.998 * 255 is 254.49; with 0.5 added it stays just below 255 and truncates to 254, while
    // 1.0 reaches 255.
    EXPECT_EQ(std::lround(edge.pixels[1] * 255), 254);
}

TEST_F(KesraProgram, NamesOutsideTheAnsiCodePage) {
    // The names are spelled as UTF-8 bytes, so the source file's encoding does not matter. The
    // four-byte sequence needs a surrogate pair in UTF-16, and the spaces put the quoting of the
    // command line to use.
    const std::string input = "\xF0\x9F\x98\x80 \xE4\xB8\xAD\xE6\x96\x87.pfm", output = "caf\xC3\xA9 \xE6\x97\xA5.tif";
    writeHdr(input, 4, 1, 3, samples);
    const Outcome run = kesra({input, output});
    ASSERT_EQ(run.code, 0) << run;
    // Reading the result under the same UTF-8 name proves that the program created exactly that
    // file and not one with replaced characters.
    EXPECT_EQ(loadImage(formats, path(output)).width, 4);
}

TEST_F(KesraProgram, ResamplesToTheAskedSize) {
    // One size given: the other keeps the aspect ratio, truncated, and is a
    // pixel at least.
    writeHdr("in.pfm", 40, 30, 3, std::vector<float>(40 * 30 * 3, 0.25f));
    struct Case {
        std::vector<std::string> size;
        int width, height;
    };
    // The input is 40x30. A width of 10 gives a height of 7.5, cut to 7, and a height of 10 gives
    // a width of 13.3, cut to 13. A width of 1 would give 0.75, cut to 0, and is raised to 1. With
    // both sizes given the aspect ratio is not kept.
    const Case cases[] = {{{"-xs:10"}, 10, 7}, {{"-ys:10"}, 13, 10}, {{"-xs:9", "-ys:20", "-sf:bell"}, 9, 20},
                          {{"-xs:2"}, 2, 1},   {{"-xs:1"}, 1, 1},   {{"-ys:1"}, 1, 1}};
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.size;
        arguments.insert(arguments.end(), {"-tm", "-heq", "-rg", "-g:1", "in.pfm", "out.tif"});
        const Outcome run = kesra(arguments);
        ASSERT_EQ(run.code, 0) << run;
        // The case with three options is the one that names a filter; the others expect the
        // default, lanczos.
        const std::string filter = c.size.size() == 3 ? "bell" : "lanczos";
        EXPECT_NE(run.out.find("applying resample " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                               " with " + filter + " filter ...\n"),
                  std::string::npos)
            << run.out;
        // The message alone would not prove the size, so the written file is measured as well.
        const HdrImage output = loadImage(formats, path("out.tif"));
        EXPECT_EQ(output.width, c.width);
        EXPECT_EQ(output.height, c.height);
        // A flat image stays flat.
        for (float v : output.pixels) EXPECT_NEAR(v * 65535, 0.25 * 65535, 1.01);
    }
}

TEST_F(KesraProgram, JpegIsEightBitAndGreyInputBecomesRgb) {
    // A single grey level over 8x8 pixels leaves JPEG compression little to change, so the later
    // comparison can be close.
    writeHdr("grey.pfm", 8, 8, 1, std::vector<float>(64, 0.5f));
    const Outcome run = kesra({"-tm", "-heq", "-rg", "-g:1", "-q:100", "grey.pfm", "out.jpg"});
    ASSERT_EQ(run.code, 0) << run;
    // The wording used for 8-bit output appears although -8 was not given.
    EXPECT_NE(run.out.find("intensities : "), std::string::npos);
    const HdrImage output = loadImage(formats, path("out.jpg"));
    ASSERT_EQ(output.width, 8);
    // fileChannels is the count in the file itself, so this shows three stored channels and not
    // merely three loaded ones.
    EXPECT_EQ(output.fileChannels, 3);
    EXPECT_EQ(bitsOf(output), 8);
    // 0.5 * 255 is 127.5, which rounds to 128; the tolerance of 2 leaves room for the loss in JPEG
    // compression.
    for (float v : output.pixels) EXPECT_NEAR(v * 255, 128, 2);

    // A quality for a TIFF is warned about and the TIFF stays 16-bit.
    const Outcome tiff = kesra({"-q:50", "grey.pfm", "out.tif"});
    EXPECT_EQ(tiff.code, 0) << tiff;
    // Compared as a whole, so this warning must be the sole text on standard error.
    EXPECT_EQ(tiff.err, "warning: quality setting ignored for TIFF images\n");
    EXPECT_EQ(bitsOf(loadImage(formats, path("out.tif"))), 16);
}

TEST_F(KesraProgram, CurveAndHistogramPlots) {
    // Curve plot only: three equal linear curves, so only blue is seen, on
    // the dotted grid; the input and output names are not needed.
    const Outcome curves = kesra({"-cpo", "-rg", "-g:1", "-cplot:curves.tif"});
    ASSERT_EQ(curves.code, 0) << curves;
    const HdrImage plot = loadImage(formats, path("curves.tif"));
    ASSERT_EQ(plot.width, 256);
    ASSERT_EQ(plot.height, 256);
    // Reads one pixel as three 8-bit levels. The offset assumes a picture 256 pixels wide with
    // three channels, counted from the top left corner.
    auto colour = [](const HdrImage& image, int x, int y) {
        const float* p = image.pixels.data() + (size_t(y) * 256 + x) * 3;
        return std::vector<long>{std::lround(p[0] * 255), std::lround(p[1] * 255), std::lround(p[2] * 255)};
    };
    const std::vector<long> blue{0, 0, 255}, grid{100, 100, 100}, black{0, 0, 0};
    // The linear curve runs from the bottom left to the top right: at column 100 it stands 100
    // rows above the bottom, in row 155.
    EXPECT_EQ(colour(plot, 0, 255), blue);
    EXPECT_EQ(colour(plot, 100, 155), blue);
    EXPECT_EQ(colour(plot, 255, 0), blue);
    // Column 32 is a grid line and row 10 is even, so a dot is due. At (33, 64) the row is a grid
    // line but the column is odd, which leaves a gap. (0, 32) belongs to row 32, as column 0 has
    // no line of its own.
    EXPECT_EQ(colour(plot, 32, 10), grid);
    EXPECT_EQ(colour(plot, 33, 64), black);
    EXPECT_EQ(colour(plot, 10, 33), black);
    EXPECT_EQ(colour(plot, 0, 32), grid);
    EXPECT_EQ(colour(plot, 0, 31), black);

    // Histogram plot of a two-value image: the taller bin fills its column.
    std::vector<float> twoValues(8 * 3, 0.0f);
    // Six of the eight pixels are white in all three channels, the other two stay black.
    for (size_t i = 0; i < 6 * 3; ++i) twoValues[i] = 1.0f;
    writeHdr("two.pfm", 8, 1, 3, twoValues);
    const Outcome histogram = kesra({"-tm", "-heq", "-8", "-hplot:histogram.tif", "two.pfm", "out.tif"});
    ASSERT_EQ(histogram.code, 0) << histogram;
    const HdrImage bars = loadImage(formats, path("histogram.tif"));
    for (int y : {0, 128, 255}) EXPECT_EQ(colour(bars, 255, y), blue) << y;
    // 2 of 8 pixels black: a third of the tallest bar, from the bottom.
    EXPECT_EQ(colour(bars, 0, 255), blue);
    // 2 / 6 of the full height is 85, so the bar at column 0 reaches up to row 170: row 200 lies
    // inside it and row 100 above it.
    EXPECT_EQ(colour(bars, 0, 200), blue);
    EXPECT_EQ(colour(bars, 0, 100), black);
    // A level that no pixel has leaves its column black, down to the bottom row.
    EXPECT_EQ(colour(bars, 100, 255), black);

    // A plot name the program cannot write is a warning; the run goes on.
    const Outcome png = kesra({"-tm", "-cplot:plot.png", "two.pfm", "out.tif"});
    EXPECT_EQ(png.code, 0) << png;
    // The text after "warning curve plot: " is the message of the exception that plotCurves
    // catches.
    EXPECT_EQ(png.err, "\nwarning curve plot: LDRI file type 'png' not supported\n");
}

// Drives writeLdrImageFile directly, since a failure in the middle of a file is easily raised from
// its row callback.
TEST_F(KesraProgram, AFailedWriteKeepsTheExistingFile) {
    folder.write("kept.tif", "the previous output");
    const hssdk::ImageDirectory directory = makeLdrDirectory(hssdk::ImageDirectory(nullptr), 2, 4, 8, 85);
    // The callback throws at the third of four rows, when two have already been handed over. The
    // same kind of exception has to reach the caller.
    EXPECT_THROW(writeLdrImageFile(formats, path("kept.tif"), directory, hssdk::ImageDirectory(nullptr), 4,
                                   [](int32_t y, ScanLineRow&) {
                                       if (y == 2) throw hssdk::ImageIoException("disk full");
                                   }),
                 hssdk::ImageIoException);
    // The old content survives only if the writer leaves the target alone until the rows are
    // complete. The list of names below shows that it also removes what it had begun.
    EXPECT_EQ(folder.read("kept.tif"), "the previous output");
    EXPECT_EQ(names(), std::vector<std::string>{"kept.tif"}) << "a partial file was left";

    // A second, complete write to the same name must replace the file, so the failed one may not
    // have left a lock or a leftover in the way.
    writeLdrImageFile(formats, path("kept.tif"), directory, hssdk::ImageDirectory(nullptr), 4,
                      [](int32_t, ScanLineRow& row) {
                          for (int x = 0; x < 2; ++x, row.nextPixel())
                              for (int k = 0; k < 3; ++k) row.setSample(200, k);
                      });
    const HdrImage replaced = loadImage(formats, path("kept.tif"));
    EXPECT_EQ(replaced.width, 2);
    // Every sample was set to 200, so one pixel is enough to tell the new content from the old.
    EXPECT_NEAR(replaced.pixels[0] * 255, 200, 0.01);
}

// An output marked read-only is refused as Windows refuses to replace it,
// and stays as it was, with nothing left beside it.
TEST_F(KesraProgram, AReadOnlyOutputIsRefusedAndKept) {
    folder.write("kept.tif", "the previous output");
    const std::wstring kept = helioscribe::system::utf8ToWide(path("kept.tif"));
    ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
    const hssdk::ImageDirectory directory = makeLdrDirectory(hssdk::ImageDirectory(nullptr), 2, 4, 8, 85);
    // try and catch instead of EXPECT_THROW, because the message is examined too.
    try {
        writeLdrImageFile(formats, path("kept.tif"), directory, hssdk::ImageDirectory(nullptr), 4,
                          [](int32_t, ScanLineRow&) {});
        // Reached when the write returns normally, which would mean that the read-only file was
        // replaced.
        ADD_FAILURE() << "a read-only output was replaced";
    } catch (const hssdk::ImageIoException& e) {
        // Checks the beginning, with the full path in it. What follows the colon is not compared.
        EXPECT_EQ(std::string(e.what()).rfind("can't replace '" + path("kept.tif") + "': ", 0), 0u) << e.what();
    }
    // Windows refuses to delete a read-only file, so the attribute is taken off again before the
    // test ends.
    SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(folder.read("kept.tif"), "the previous output");
    EXPECT_EQ(names(), std::vector<std::string>{"kept.tif"}) << "a partial file was left";
}

TEST_F(KesraProgram, UnmeasuredPixelsComeOutBlackAndLeaveTheRestAlone) {
    // One NaN, infinite or FLT_MAX sample in a colour ramp: that pixel is
    // written black, every other as without it, range stretch included.
    const int width = 32, height = 16;
    std::vector<float> ramp;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The level rises from about 0.37 in the first pixel to about 3.7 in the last, so the
            // ramp holds values on both sides of 1.
            const float l = float(std::exp(x * 0.05 + y * 0.05 - 1.0));
            // Three different factors make the pixels coloured, so a mix-up of channels would
            // show.
            ramp.insert(ramp.end(), {l * 1.2f, l, l * 0.7f});
        }
    }
    writeHdr("clean.pfm", width, height, 3, ramp);
    // The pixel in column 10 of row 5, well inside the picture, so that its neighbours are
    // compared on all sides.
    const size_t at = 5 * width + 10;
    // "-8" merely repeats the option already given and so stands for the default mapping; the
    // others are local adaptation and no tone mapping.
    for (const std::string mode : {"-8", "-lc", "-tm"}) {
        const Outcome cleanRun = kesra({"-8", mode, "clean.pfm", "clean.tif"});
        ASSERT_EQ(cleanRun.code, 0) << mode << "\n" << cleanRun;
        const std::vector<float> clean = loadImage(formats, path("clean.tif")).pixels;
        // FLT_MAX is a finite number, so a test for NaN and infinity alone would let it through.
        // As the largest sample it would then set the scale for the whole image.
        for (const float bad : {std::nanf(""), INFINITY, -INFINITY, FLT_MAX}) {
            std::vector<float> pixels = ramp;
            // One bad green sample is enough: red and blue of that pixel must come out black with
            // it.
            pixels[at * 3 + 1] = bad;
            writeHdr("bad.pfm", width, height, 3, pixels);
            const Outcome run = kesra({"-8", mode, "bad.pfm", "bad.tif"});
            ASSERT_EQ(run.code, 0) << mode << " " << bad << "\n" << run;
            const std::vector<float> out = loadImage(formats, path("bad.tif")).pixels;
            ASSERT_EQ(out.size(), clean.size());
            // i / 3 is the pixel a sample belongs to. The others may differ by one level, as the
            // bad pixel is missing from the statistics of its run.
            for (size_t i = 0; i < out.size(); ++i) {
                if (i / 3 == at)
                    EXPECT_EQ(out[i], 0.0f) << mode << " " << bad;
                else
                    EXPECT_NEAR(out[i] * 255, clean[i] * 255, 1.01) << mode << " " << bad << " " << i;
            }
        }
    }
}

TEST_F(KesraProgram, SamplePhotographsComeOutWellExposed) {
    // Every sample photograph, with and without local adaptation: an 8-bit
    // mean between 70 and 180 and under 1% of the samples at either end.
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    // Without the variable, or with an empty one, the test is skipped and not failed.
    if (!samples || !*samples) GTEST_SKIP() << "HELIO_SAMPLES_DIR names no sample data";
    // A Unix path as Wine's Z: drive sees it.
    const std::string photos = (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/photos/";
    for (const char* photo : {"forest", "night", "courtyard", "studio", "sunrise"}) {
        const std::string input = photos + photo + ".pfm";
        // A missing photograph counts as a failure, but the loop goes on to the others.
        if (GetFileAttributesW(utf8ToWide(input).c_str()) == INVALID_FILE_ATTRIBUTES) {
            ADD_FAILURE() << input << " is missing";
            continue;
        }
        for (const std::string mode : {"-8", "-lc"}) {
            const Outcome run = kesra({"-8", mode, input, "out.tif"});
            ASSERT_EQ(run.code, 0) << photo << " " << mode << "\n" << run;
            const std::vector<float> out = loadImage(formats, path("out.tif")).pixels;
            double sum = 0;
            size_t black = 0, white = 0;
            for (float v : out) {
                // Back to the 8-bit level, so that black and white can be counted as exactly 0 and
                // 255.
                const long level = std::lround(v * 255);
                sum += double(level);
                black += level == 0;
                white += level == 255;
            }
            // The mean runs over the samples of all three channels together, and so do the counts
            // of black and white.
            EXPECT_GT(sum / double(out.size()), 70) << photo << " " << mode;
            EXPECT_LT(sum / double(out.size()), 180) << photo << " " << mode;
            EXPECT_LT(double(black), 0.01 * double(out.size())) << photo << " " << mode;
            EXPECT_LT(double(white), 0.01 * double(out.size())) << photo << " " << mode;
        }
    }
}

TEST_F(KesraProgram, ReadsLogLuvAndLogLTiffs) {
    // Colours and greys over five decades, each within the format's
    // precision after the round trip, and mapped as any float input is.
    const int width = 16, height = 4;
    for (const int channels : {3, 1}) {
        SCOPED_TRACE(channels);
        std::vector<float> written, expected;
        for (int i = 0; i < width * height; ++i) {
            // Each pixel is 1.2 times as bright as the one before: 63 steps lead from 0.0002 to
            // about 19.5.
            const float level = 2e-4f * std::pow(1.2f, float(i));
            const float rgb[3] = {level * 1.3f, level, level * 0.6f};
            // Three values are expected per pixel for grey input too, since the loader repeats a
            // grey sample in each channel.
            for (int k = 0; k < 3; ++k) expected.push_back(channels == 3 ? rgb[k] : level);
            // Appends three samples of the colour or the one grey level; the pointer is chosen
            // twice so that both ends belong to the same array.
            written.insert(written.end(), channels == 3 ? rgb : &level, (channels == 3 ? rgb : &level) + channels);
        }
        writeHdr("log.tif", width, height, channels, written, true);
        const HdrImage loaded = loadHdrImage(formats, path("log.tif"));
        // The loaded pixels have three channels in both passes, so the count in the file is
        // checked separately.
        EXPECT_EQ(loaded.fileChannels, channels);
        ASSERT_EQ(loaded.pixels.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(loaded.pixels[i], expected[i], expected[i] * 0.02f) << i;

        const Outcome linear = kesra({"-tm", "-heq", "-rg", "-g:1", "log.tif", "out.tif"});
        ASSERT_EQ(linear.code, 0) << linear;
        const std::vector<float> out = loadImage(formats, path("out.tif")).pixels;
        ASSERT_EQ(out.size(), expected.size());
        // Levels above 1 are clipped to 1. The allowance is the format's 2% plus a small fixed
        // amount, without which the darkest samples would have almost none.
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], std::min(expected[i], 1.0f), expected[i] * 0.02f + 1e-4f) << i;
        const Outcome mapped = kesra({"-lc", "log.tif", "out.tif"});
        EXPECT_EQ(mapped.code, 0) << mapped;
    }
}

TEST_F(KesraProgram, TonemapsWhatTheMergerWritesAsATiff) {
    // Three 8-bit frames of a scene of eight stops, a stop apart, merged
    // by qorvex into a TIFF, LogLuv by default and float with -f32: kesra
    // reads both to the same radiance, within LogLuv's precision, and maps
    // both alike, the brighter half of the scene brighter.
    const int width = 32, height = 24;
    // Each time is twice the one before, which is the one stop between neighbouring frames.
    const double times[] = {0.25, 0.5, 1};
    std::vector<std::string> frames;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "frame" + std::to_string(i) + ".tif";
        writeLdrImageFile(formats, path(name), makeLdrDirectory(hssdk::ImageDirectory(nullptr), width, height, 8, 85),
                          hssdk::ImageDirectory(nullptr), height, [&](int32_t y, ScanLineRow& row) {
                              for (int x = 0; x < width; ++x, row.nextPixel()) {
                                  // The radiance rises row by row from 2^-8 to just below 1, so
                                  // the lower half of the picture is the brighter one.
                                  const double radiance = std::exp2((y * width + x) * 8.0 / (width * height) - 8.0);
                                  // The exposure doubles the product of radiance and time: the
                                  // frame of time 1 clips above radiance 0.5, while that of time
                                  // 0.25 stays at half the radiance and never clips.
                                  const double level = std::min(1.0, radiance * times[i] * 2.0);
                                  // The same level goes to all three channels, encoded with the
                                  // power 1 / 2.2 and scaled to 8 bits.
                                  for (int k = 0; k < 3; ++k)
                                      row.setSample(uint32_t(std::lround(255 * std::pow(level, 1 / 2.2))), k);
                              }
                          });
        char exposure[32];
        // Builds arguments such as "frame0.tif,8,0.25,0": the exposure data travels with the file
        // name, separated by commas.
        std::snprintf(exposure, sizeof exposure, ",8,%g,0", times[i]);
        frames.push_back(name + exposure);
    }
    const std::string qorvex = helioscribe::testing::executableDirectory() + "\\qorvex.exe";
    std::vector<float> merged[2], mapped[2];
    // The flag doubles as an index: merged[1] and mapped[1] hold the LogLuv pass, merged[0] and
    // mapped[0] the float pass.
    for (const bool logLuv : {true, false}) {
        SCOPED_TRACE(logLuv ? "LogLuv" : "float");
        std::vector<std::string> arguments = {"-linear", "-da", "-out:merged.tif"};
        if (!logLuv) arguments.push_back("-f32");
        arguments.insert(arguments.end(), frames.begin(), frames.end());
        // The helper runs the merger here; the second parameter names its program, and the folder
        // and the captured streams are the same as for kesra.
        const Outcome merge = kesra(arguments, qorvex);
        ASSERT_EQ(merge.code, 0) << merge;
        const HdrImage image = loadHdrImage(formats, path("merged.tif"));
        // Shows that -f32 really changed the file. Otherwise the two passes could agree simply
        // because both read the same format.
        EXPECT_EQ(image.image.find(262).getInt(0), logLuv ? 32845 : 2);
        merged[logLuv] = image.pixels;
        const Outcome run = kesra({"-8", "-heq", "merged.tif", "out.tif"});
        ASSERT_EQ(run.code, 0) << run;
        const HdrImage output = loadImage(formats, path("out.tif"));
        ASSERT_EQ(output.width, width);
        ASSERT_EQ(output.height, height);
        mapped[logLuv] = output.pixels;
        // The local adaptation is checked for success alone, and after out.tif has been loaded,
        // because it writes over that file.
        const Outcome again = kesra({"-lc", "merged.tif", "out.tif"});
        EXPECT_EQ(again.code, 0) << again;
    }
    ASSERT_EQ(merged[0].size(), merged[1].size());
    ASSERT_EQ(mapped[0].size(), mapped[1].size());
    double top = 0, bottom = 0;
    for (size_t i = 0; i < merged[0].size(); ++i) {
        // The tolerance is relative, 3% of the float value, so dark pixels are held as strictly as
        // bright ones.
        EXPECT_NEAR(merged[1][i], merged[0][i], merged[0][i] * 0.03) << i;
        // Levels on the 8-bit scale, where 1.5 allows a difference of one step.
        EXPECT_NEAR(mapped[1][i] * 255, mapped[0][i] * 255, 1.5) << i;
        (i < merged[0].size() / 2 ? top : bottom) += mapped[1][i];
    }
    // The samples of the upper and the lower half are summed separately, and the lower must be at
    // least a fifth brighter. An output that is flat or upside down would fail here.
    EXPECT_GT(bottom, top * 1.2);
}
