// The qorvex program as a user starts it: the banner, usage and help that
// come before any plug-in is loaded (a copy of the program in a folder
// without plug-ins answers them), the options that need the plug-ins, and a
// run that ends in the input expansion, and whole merges of a small series
// from a command file.

#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using helioscribe::testing::TempFolder;

namespace {

struct Finished {
    int code;
    std::string out;
};

// What a failed check of a run shows besides its own words: the run's exit
// status and its output.
std::ostream& operator<<(std::ostream& stream, const Finished& run) {
    return stream << helioscribe::testing::exitStatus(run.code) << "\noutput:\n" << run.out;
}

// Runs the program with the arguments, standard output and error into one
// file, in the folder; standard input is empty (a prompt reads its end).
Finished runProgram(const std::string& program, const std::string& arguments, const TempFolder& folder) {
    const std::string outputPath = folder.file("output.txt");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileW(helioscribe::system::utf8ToWide(outputPath).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    HANDLE input = nullptr, inputEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&input, &inputEnd, &inherit, 0));
    CloseHandle(inputEnd);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    std::wstring line = helioscribe::system::utf8ToWide("\"" + program + "\" " + arguments);
    PROCESS_INFORMATION process{};
    const BOOL started = helioscribe::testing::startProcess(nullptr, line.data(), TRUE, CREATE_NO_WINDOW,
                                        helioscribe::system::utf8ToWide(folder.path()).c_str(), &startup, &process);
    CloseHandle(output);
    CloseHandle(input);
    EXPECT_TRUE(started);
    if (!started) return {0, ""};
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "still running: " << arguments;
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Standard output is in text mode: line ends arrive as CR LF.
    std::string text = folder.read("output.txt");
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return {int(code), text};
}

std::string installed() { return helioscribe::testing::executableDirectory() + "\\" QORVEX_FROM_TESTS "\\qorvex.exe"; }

const std::string banner = "qorvex 1.0 : merges exposure series into HDR images\n";

TEST(QorvexProgram, BannerUsageAndHelpComeBeforeThePlugIns) {
    TempFolder folder;
    const std::string alone = folder.file("qorvex.exe");
    ASSERT_TRUE(CopyFileW(helioscribe::system::utf8ToWide(installed()).c_str(),
                          helioscribe::system::utf8ToWide(alone).c_str(), FALSE));
    Finished none = runProgram(alone, "", folder);
    EXPECT_EQ(none.code, 0) << none;
    EXPECT_EQ(none.out, banner + "usage: qorvex [options] input files     -? for help\n");

    Finished help = runProgram(alone, "/?", folder);
    EXPECT_EQ(help.code, -2) << help;
    EXPECT_EQ(help.out.rfind(banner + "                   QORVEX OPTIONS\n", 0), 0u) << help.out;

    // "-?" is an option: it is read after the plug-ins, which are missing here.
    Finished option = runProgram(alone, "-?", folder);
    EXPECT_EQ(option.code, -120) << option;
    EXPECT_EQ(option.out.rfind("plugin error : ", 0), 0u) << option.out;

    // The image-format plug-in alone is not enough: the core is missing.
    const std::string beside = helioscribe::testing::executableDirectory() + "\\" QORVEX_FROM_TESTS "\\hsimageio.dll";
    ASSERT_TRUE(CopyFileW(helioscribe::system::utf8ToWide(beside).c_str(),
                          helioscribe::system::utf8ToWide(folder.file("hsimageio.dll")).c_str(), FALSE));
    Finished noCore = runProgram(alone, "-?", folder);
    EXPECT_EQ(noCore.code, -120) << noCore;
    EXPECT_NE(noCore.out.find("hscore"), std::string::npos) << noCore.out;
}

TEST(QorvexProgram, OptionsAndInputsOfAnInstalledProgram) {
    TempFolder folder;
    folder.write("job.txt", "-out:x.hdr\na.tif\n");
    folder.write("nested.txt", "-verbose\n-cmdf:job.txt\n");
    folder.write("comma.txt", "-out:x.hdr\na.tif,8,1,5,0\nb.tif,8,2,0\n");
    ASSERT_TRUE(CreateDirectoryW(helioscribe::system::utf8ToWide(folder.file("sub.hdr")).c_str(), nullptr));
    const struct {
        const char* arguments;
        int code;
        const char* text;
    } cases[] = {
        {"-?", -2, "QORVEX OPTIONS"},
        // A command file is read only when it is the one argument; beside
        // others it would drop them, or they would drop it.
        {"-a -cmdf:job.txt", -5, "invalid command line: -cmdf must be the only argument"},
        {"-cmdf:job.txt b.tif", -5, "invalid command line: -cmdf must be the only argument"},
        {"-cmdf:nested.txt", -5, "invalid command line: a command file cannot name another command file (-cmdf)"},
        {"-cmdf", -5, "invalid command line: missing parameter for option: -cmdf"},
        {"-cmdf:", -5, "invalid command line: missing parameter for option '-cmdf'"},
        {"-cmdf:job.txt", -6, "can't open input file(s) a.tif"},
        {"-out: a.tif", -5, "invalid command line: missing parameter for option '-out'"},
        // Values that are not numbers are refused like values out of range.
        {"-fno:nan -out:x.hdr a.tif", -5, "invalid command line: F-number must be a finite number"},
        {"-tr:nan -out:x.hdr a.tif", -5, "invalid command line: trim ratio must be in range [0.0 - 1.0]"},
        {"-cenl:nan -out:x.hdr a.tif", -13, "curve estimation black level must be in range [0.0 - 1.0]\n"},
        {"-cesl:nan -out:x.hdr a.tif", -14, "curve estimation white must be in range [0.0 - 1.0]\n"},
        // A value is read whole, never by the number it starts with.
        {"-tr:1,5 -out:x.hdr a.tif", -5, "invalid command line: invalid parameter '1,5' for option: -tr"},
        {"-tr:1/32 -out:x.hdr a.tif", -5, "invalid command line: invalid parameter '1/32' for option: -tr"},
        {"-tr:0x10 -out:x.hdr a.tif", -5, "invalid command line: invalid parameter '0x10' for option: -tr"},
        {"-verbose -out:x.hdr a.tif,8,0.01.5,0 b.tif", -5,
         "invalid command line: invalid exposure time '0.01.5' in input: a.tif,8,0.01.5,0"},
        // In a command file the argument named is the line.
        {"-cmdf:comma.txt", -5, "invalid command line: more than three numbers in input: a.tif,8,1,5,0"},
        // An output that cannot be written is found before the inputs are looked for.
        {"-out:missing\\x.hdr a.tif", -22, "can't write output file 'missing\\x.hdr': folder 'missing' not found\n"},
        {"-out:a?b.hdr a.tif", -22, "can't write output file 'a?b.hdr': '?' is not allowed in a file name\n"},
        {"-out:sub.hdr a.tif", -22, "can't write output file 'sub.hdr': it is a folder\n"},
        {"-out:x.hdr", -3, "missing input file name(s)"},
        {"-verbose -out:x.hdr a.tif nothing*.tif", -6, "can't open input file(s) a.tif"},
        {"-verbose -out:x.hdr a.tif,8,0.1,0 a.tif", -6, "can't open input file(s) a.tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Finished run = runProgram(installed(), c.arguments, folder);
        EXPECT_EQ(run.code, c.code) << run;
        EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
    }
    folder.write("one.pfm", "");
    const Finished one = runProgram(installed(), "-verbose -out:x.hdr one.pfm one.pfm", folder);
    EXPECT_EQ(one.code, -11) << one;
    EXPECT_EQ(one.out, "not enough input files\n");
}

// A 24-bit BMP of a scene whose radiance doubles every few rows downwards,
// taken with the exposure time t through a gamma 2.2 camera.
std::string seriesFrame(double t) {
    const int width = 32, height = 24, stride = width * 3;
    std::string bmp(54 + stride * height, '\0');
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp[at + i] = char(value >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put(2, uint32_t(bmp.size()), 4), put(10, 54, 4), put(14, 40, 4), put(18, width, 4), put(22, height, 4);
    put(26, 1, 2), put(28, 24, 2), put(34, uint32_t(stride * height), 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double radiance = std::exp2((y * width + x) * 8.0 / (width * height) - 8.0);
            const int level = int(std::lround(255 * std::pow(std::min(1.0, radiance * t), 1 / 2.2)));
            for (int c = 0; c < 3; ++c) bmp[54 + (height - 1 - y) * stride + x * 3 + c] = char(level);
        }
    return bmp;
}

// Writes the series and a command file as the editor writes it: UTF-8 with a
// byte-order mark, one argument per line, the given options first.
void writeJob(const TempFolder& folder, const std::string& options) {
    std::string job = "\xef\xbb\xbf" + options;
    const double times[] = {0.25, 1, 4};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "frame" + std::to_string(i) + ".bmp";
        folder.write(name, seriesFrame(times[i]));
        char line[64];
        std::snprintf(line, sizeof line, ",8,%g,0\n", times[i]);
        job += name + line;
    }
    folder.write("job.txt", job);
}

TEST(QorvexProgram, MergesASeriesFromACommandFileIntoEveryHdrType) {
    TempFolder folder;
    const struct {
        const char* output;
        std::string magic;
    } types[] = {
        {"merged.PFM", "PF\n32 24\n"},
        {"merged.hdr", "#?RADIANCE\n"},
        {"merged.exr", std::string("\x76\x2f\x31\x01", 4)},
        {"merged.tif", std::string("II*\0", 4)},
    };
    for (const auto& type : types) {
        SCOPED_TRACE(type.output);
        writeJob(folder, std::string("-f32\n-nbio\n-logo\n-linear\n-out:") + type.output + "\n");
        const Finished run = runProgram(installed(), "-cmdf:job.txt", folder);
        EXPECT_EQ(run.code, 0) << run;
        EXPECT_NE(run.out.find("success\n"), std::string::npos) << run.out;
        EXPECT_EQ(folder.read(type.output).rfind(type.magic, 0), 0u);
    }
    // The TIFF's description names the exposure sequence, darkest first.
    EXPECT_NE(folder.read("merged.tif")
                  .find("Sequence: {frame0.bmp: TV=0.250000, AV=8.0, Bias=0.0} {frame1.bmp: TV=1.000000, AV=8.0, "
                        "Bias=0.0} {frame2.bmp: TV=4.000000, AV=8.0, Bias=0.0} "),
              std::string::npos);
    // PFM stores the bottom row first: the scene's brightest row leads (the
    // linear response on gamma levels compresses the scene's 8 stops).
    const std::string pfm = folder.read("merged.PFM");
    size_t data = 0;
    for (int lines = 0; lines < 3; ++lines) data = pfm.find('\n', data) + 1;
    ASSERT_EQ(pfm.size() - data, 32u * 24 * 12);
    float first, last;
    std::memcpy(&first, pfm.data() + data, 4);
    std::memcpy(&last, pfm.data() + pfm.size() - 12, 4);
    EXPECT_GT(first, last * 5);
}

// Exposure times in a command file may be written as fractions, as cameras
// show them: the merge is the one of their decimals.
TEST(QorvexProgram, TimesWrittenAsFractionsMergeAsTheirDecimals) {
    TempFolder folder;
    writeJob(folder, "-linear\n-out:decimal.pfm\n");
    const Finished decimal = runProgram(installed(), "-cmdf:job.txt", folder);
    ASSERT_EQ(decimal.code, 0) << decimal;
    std::string job = folder.read("job.txt");
    for (auto [from, to] : {std::pair{",0.25,", ",1/4,"}, {",4,", ",8/2,"}, {"decimal.pfm", "fraction.pfm"}})
        job.replace(job.find(from), std::strlen(from), to);
    folder.write("job.txt", job);
    const Finished fraction = runProgram(installed(), "-cmdf:job.txt", folder);
    ASSERT_EQ(fraction.code, 0) << fraction;
    EXPECT_TRUE(folder.read("fraction.pfm") == folder.read("decimal.pfm"));
}

// A number of a command file that is no number is named, never taken for
// part of a file's name (the file before it exists); blanks around a number
// are read. The log's locale is the one the program reads numbers in, and
// its figures are written without digits their floats do not hold.
TEST(QorvexProgram, ACommandFileNamesANumberItCannotReadAndReadsBlanksAroundOne) {
    TempFolder folder;
    writeJob(folder, "-linear\n-out:plain.pfm\n");
    const Finished plain = runProgram(installed(), "-cmdf:job.txt", folder);
    ASSERT_EQ(plain.code, 0) << plain;
    EXPECT_NE(plain.out.find("locale is : C\n"), std::string::npos) << plain.out;
    for (const char* figure : {"dynamic range : ", "true EV span  : "}) {
        const size_t at = plain.out.find(figure);
        ASSERT_NE(at, std::string::npos) << plain.out;
        const size_t start = at + std::strlen(figure);
        const std::string shown = plain.out.substr(start, plain.out.find('\n', start) - start);
        float value = 0;
        std::from_chars(shown.data(), shown.data() + shown.size(), value);
        char shortest[64];
        const auto written = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed);
        EXPECT_EQ(shown, std::string(shortest, written.ptr)) << figure;
    }
    const std::string job = folder.read("job.txt");
    const auto edited = [&](const char* from, const std::string& to, const char* output) {
        std::string text = job;
        text.replace(text.find(from), std::strlen(from), to);
        text.replace(text.find("plain.pfm"), 9, output);
        return text;
    };
    folder.write("blanks.txt", edited("frame1.bmp,8,1,0", "frame1.bmp, 8 ,\t1 , 0 ", "blanks.pfm"));
    const Finished blanks = runProgram(installed(), "-cmdf:blanks.txt", folder);
    ASSERT_EQ(blanks.code, 0) << blanks;
    EXPECT_TRUE(folder.read("blanks.pfm") == folder.read("plain.pfm"));
    const struct {
        const char* line;
        const char* message;
    } broken[] = {
        {"frame1.bmp,8,0x10,0", "invalid exposure time '0x10' in input: frame1.bmp,8,0x10,0"},
        {"frame1.bmp,8,0x10", "invalid exposure time '0x10' in input: frame1.bmp,8,0x10"},
        {"frame1.bmp,8,1/-256", "invalid exposure time '1/-256' in input: frame1.bmp,8,1/-256"},
        {"frame1.bmp,8,1,+1 EV", "invalid exposure bias '+1 EV' in input: frame1.bmp,8,1,+1 EV"},
        {"frame1.bmp,f8,1,0", "invalid F-number 'f8' in input: frame1.bmp,f8,1,0"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.line);
        folder.write("broken.txt", edited("frame1.bmp,8,1,0", b.line, "broken.pfm"));
        const Finished run = runProgram(installed(), "-cmdf:broken.txt", folder);
        EXPECT_EQ(run.code, -5) << run;
        EXPECT_NE(run.out.find("invalid command line: " + std::string(b.message) + "\n"), std::string::npos) << run.out;
    }
}

// Names outside the ANSI code page reach the program whole, from the
// command line and from a command file in UTF-8; a command file in the ANSI
// code page is read as such; exposure numbers in e-notation are numbers.
TEST(QorvexProgram, MergesSeriesNamedInAnyScript) {
    TempFolder folder;
    const char* const times[] = {"2.5e-1", "1", "4E+0"};
    const double values[] = {0.25, 1, 4};
    // The frames of a series, each with its exposure numbers.
    auto series = [&](const std::string& name) {
        std::vector<std::string> frames;
        for (int i = 0; i < 3; ++i) {
            const std::string frame = name + std::to_string(i) + ".bmp";
            folder.write(frame, seriesFrame(values[i]));
            frames.push_back(frame + ",8," + times[i] + ",0");
        }
        return frames;
    };
    const char* const names[] = {"caf\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                 "\xF0\x9F\x98\x80"};
    for (const std::string name : names) {
        SCOPED_TRACE(name);
        std::string arguments = "-linear -da \"-out:" + name + ".hdr\"";
        std::string job = "\xEF\xBB\xBF-linear\n-da\n-out:" + name + ".pfm\n";
        for (const std::string& frame : series(name)) {
            arguments += " \"" + frame + "\"";
            job += frame + "\n";
        }
        const Finished run = runProgram(installed(), arguments, folder);
        EXPECT_EQ(run.code, 0) << run;
        EXPECT_EQ(folder.read(name + ".hdr").rfind("#?RADIANCE\n", 0), 0u);
        folder.write("job.txt", job);
        const Finished fromFile = runProgram(installed(), "-cmdf:job.txt", folder);
        EXPECT_EQ(fromFile.code, 0) << fromFile;
        EXPECT_EQ(folder.read(name + ".pfm").rfind("PF\n", 0), 0u);
    }

    // A command file without a byte-order mark that is not UTF-8: the ANSI code page.
    char ansi[8] = {};
    BOOL lost = FALSE;
    if (WideCharToMultiByte(CP_ACP, 0, L"\u00e9t\u00e9", -1, ansi, sizeof ansi, nullptr, &lost) == 0 || lost)
        GTEST_SKIP() << "the ANSI code page has no e acute";
    std::string job = "-linear\r\n-da\r\n-out:" + std::string(ansi) + ".hdr\r\n";
    series("\xC3\xA9t\xC3\xA9");
    for (int i = 0; i < 3; ++i) job += std::string(ansi) + std::to_string(i) + ".bmp,8," + times[i] + ",0\r\n";
    folder.write("ansi.txt", job);
    const Finished ansiRun = runProgram(installed(), "-cmdf:ansi.txt", folder);
    EXPECT_EQ(ansiRun.code, 0) << ansiRun;
    EXPECT_EQ(folder.read("\xC3\xA9t\xC3\xA9.hdr").rfind("#?RADIANCE\n", 0), 0u);
}

// A series without exposure numbers and without EXIF, and nothing on
// standard input to answer with: the values are missing, not zero.
TEST(QorvexProgram, ExposuresThatCannotBeAskedFor) {
    TempFolder folder;
    for (int i = 0; i < 2; ++i) folder.write("f" + std::to_string(i) + ".bmp", seriesFrame(1 + i));
    const Finished run = runProgram(installed(), "-verbose -linear -out:x.hdr f0.bmp f1.bmp", folder);
    EXPECT_EQ(run.code, -130) << run;
    EXPECT_NE(run.out.find("error: exposure values of image 'f0.bmp' missing: standard input has ended\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("F-number"), std::string::npos) << run.out;
}

TEST(QorvexProgram, CurveOnlyWritesTheCurveFileAlone) {
    TempFolder folder;
    writeJob(folder, "-eo\n-co:camera.crv\n-out:merged.hdr\n");
    const Finished run = runProgram(installed(), "-cmdf:job.txt", folder);
    EXPECT_EQ(run.code, 0) << run;
    EXPECT_NE(run.out.find("success estimating camera curve\n"), std::string::npos) << run.out;
    EXPECT_NE(folder.read("camera.crv").find("blue"), std::string::npos);
    EXPECT_EQ(GetFileAttributesW(helioscribe::system::utf8ToWide(folder.file("merged.hdr")).c_str()),
              INVALID_FILE_ATTRIBUTES);
}

TEST(QorvexProgram, AFailedWriteKeepsTheExistingOutput) {
    TempFolder folder;
    writeJob(folder, "-linear\n-out:merged.hdr\n");
    folder.write("merged.hdr", "earlier result");
    // A target held open without sharing cannot be replaced: the new file
    // goes, the old one stays.
    HANDLE held = CreateFileW(helioscribe::system::utf8ToWide(folder.file("merged.hdr")).c_str(), GENERIC_READ, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Finished run = runProgram(installed(), "-cmdf:job.txt", folder);
    CloseHandle(held);
    EXPECT_EQ(run.code, -22) << run;
    // The message names the output, never a file of the save's own.
    EXPECT_NE(run.out.find("HDRI: hdr : can't replace 'merged.hdr': "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("~~helio~"), std::string::npos) << run.out;
    EXPECT_TRUE(folder.read("merged.hdr") == "earlier result");
    EXPECT_TRUE(helioscribe::system::listFiles(folder.file("~~helio~*~merged.hdr*")).empty());

    writeJob(folder, "-linear\n-out:missing\\merged.hdr\n");
    const Finished missing = runProgram(installed(), "-cmdf:job.txt", folder);
    EXPECT_EQ(missing.code, -22) << missing;
    EXPECT_EQ(missing.out.find("~~helio~"), std::string::npos) << missing.out;
}

// A run killed while it wrote its output left the file it was writing beside
// the target, and its mark, which no process holds; the next run to that
// output removes them.
TEST(QorvexProgram, AMergeRemovesWhatAKilledRunLeftBesideItsOutput) {
    TempFolder folder;
    writeJob(folder, "-linear\n-out:merged.hdr\n");
    const std::string left = "~~helio~1~merged.hdr";
    folder.write(left, "#?RADIANCE\npart of an image");
    folder.write(left + ".lock", "helioscribe save\nprocess 4294967292 1 HERE\ntarget " + folder.file("merged.hdr") +
                                     "\nscratch " + left + "\n");
    const Finished run = runProgram(installed(), "-cmdf:job.txt", folder);
    EXPECT_EQ(run.code, 0) << run;
    EXPECT_FALSE(helioscribe::system::fileExists(folder.file(left + ".lock")));
    EXPECT_TRUE(helioscribe::system::listFiles(folder.file("~~helio~*~merged.hdr*")).empty());
    EXPECT_EQ(folder.read("merged.hdr").rfind("#?RADIANCE\n", 0), 0u);
}

// A run killed while it wrote its merge into an output with a second name
// left the output torn, the whole new and old files beside it and its mark:
// the next run to that output says so on its error stream once it has
// written its own merge, naming the three files, that the output has been
// written since and is kept as it is; once, and it keeps both copies.
TEST(QorvexProgram, AMergeTellsOfAnEarlierRunKilledWhileWritingIntoItsOutput) {
    TempFolder folder;
    writeJob(folder, "-linear\n-out:merged.hdr\n");
    folder.write("merged.hdr", "#?RADIANCE\npart new, part old");
    ASSERT_TRUE(CreateHardLinkW(helioscribe::system::utf8ToWide(folder.file("other.hdr")).c_str(),
                                helioscribe::system::utf8ToWide(folder.file("merged.hdr")).c_str(), nullptr));
    folder.write("~~helio~1~merged.hdr", "#?RADIANCE\nthe new merge");
    folder.write("~~helio~2~merged.hdr", "#?RADIANCE\nthe earlier merge");
    folder.write("~~helio~1~merged.hdr.lock", "helioscribe save\nprocess 4294967292 1 HERE\ntarget " +
                                                  folder.file("merged.hdr") +
                                                  "\nscratch ~~helio~1~merged.hdr\nold ~~helio~2~merged.hdr\nwriting\n");
    const Finished run = runProgram(installed(), "-cmdf:job.txt", folder);
    EXPECT_EQ(run.code, 0) << run;
    const size_t warning = run.out.find("warning: '" + folder.file("merged.hdr") + "' was being saved");
    ASSERT_NE(warning, std::string::npos) << run.out;
    for (const char* named : {"~~helio~1~merged.hdr", "~~helio~2~merged.hdr"})
        EXPECT_NE(run.out.find("'" + folder.file(named) + "'", warning), std::string::npos) << named << run.out;
    EXPECT_NE(run.out.find("'" + folder.file("merged.hdr") +
                               "' has been written since the save stopped; it is kept as it is",
                           warning),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(helioscribe::system::fileExists(folder.file("~~helio~1~merged.hdr.lock")));
    EXPECT_EQ(folder.read("~~helio~2~merged.hdr"), "#?RADIANCE\nthe earlier merge");
    EXPECT_EQ(folder.read("~~helio~1~merged.hdr"), "#?RADIANCE\nthe new merge");

    const Finished again = runProgram(installed(), "-cmdf:job.txt", folder);
    EXPECT_EQ(again.code, 0) << again;
    EXPECT_EQ(again.out.find("warning:"), std::string::npos) << again.out;
}

// A PNG of w x h pixels of 8 or 16-bit RGB whose picture data is broken:
// its header is sound, its pixels cannot be decoded.
std::string brokenPng(uint32_t width, uint32_t height, int depth) {
    auto big = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    return "\x89PNG\r\n\x1a\n" + big(13) + "IHDR" + big(width) + big(height) + char(depth) + '\2' +
           std::string(3, '\0') + big(0) + big(4096) + "IDAT" + std::string(4096, 'x') + big(0) + big(0) + "IEND" +
           big(0);
}

// Inputs whose header declares what cannot be merged or held are refused
// from their headers, before any input is decoded: a JPEG of 65000 x 65000
// pixels in 1 KB (Wine's decoder faulted on it inside the program), a
// run-length BMP of 20000 x 20000 in 1 KB (gigabytes of rows, more than the
// file could plausibly hold), and inputs of another size or layout whose
// pixels could not even be decoded.
TEST(QorvexProgram, InputsAreCheckedFromTheirHeadersBeforeAnyIsDecoded) {
    TempFolder folder;
    folder.write("frame.bmp", seriesFrame(1));
    const std::string data = helioscribe::testing::executableDirectory() + "\\..\\hsimageio-data\\";
    for (const char* name : {"hostile_65000x65000.jpg", "hostile_20000x20000_rle8.bmp"})
        ASSERT_TRUE(CopyFileW(helioscribe::system::utf8ToWide(data + name).c_str(),
                              helioscribe::system::utf8ToWide(folder.file(name)).c_str(), FALSE));
    folder.write("larger.png", brokenPng(40, 30, 8));
    folder.write("deeper.png", brokenPng(32, 24, 16));
    const struct {
        const char* input;
        int code;
        const char* text;
    } cases[] = {
        {"hostile_65000x65000.jpg", -1, "': the file holds too little data for 65000 x 65000 pixels"},
        {"hostile_20000x20000_rle8.bmp", -1,
         "': 20000 x 20000 pixels are 1144 MiB of samples, more than 1000 times the file's 1080 bytes"},
        {"larger.png", -7, "error: image has a different size or width\n"},
        {"deeper.png", -1, "image 'deeper.png' has another sample layout than the first image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const Finished run =
            runProgram(installed(), std::string("-linear -out:merged.hdr frame.bmp,8,1,0 ") + c.input + ",8,4,0", folder);
        EXPECT_EQ(run.code, c.code) << run;
        EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
    }
}

// The hand-held sample series made at set-up (TIFF, 16-bit): every frame's
// shift against the brightest is the one the series was made with.
TEST(QorvexProgram, AlignsTheHandHeldSampleSeries) {
    const std::string series = helioscribe::testing::executableDirectory() + "\\..\\..\\samples\\series\\sunrise-handheld";
    if (!helioscribe::system::fileExists(series + "\\series.json")) GTEST_SKIP() << "no sample data";
    TempFolder folder;
    std::ifstream file(series + "\\series.json");
    const std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<int> truth;
    const size_t at = json.find("\"shifts\"");
    ASSERT_NE(at, std::string::npos);
    // The numbers inside the list of [dx, dy] pairs.
    int depth = 0;
    for (size_t i = json.find('[', at); i < json.size(); ++i) {
        if (json[i] == '[') ++depth;
        if (json[i] == ']' && --depth == 0) break;
        if (json[i] == '-' || std::isdigit(static_cast<unsigned char>(json[i]))) {
            size_t used;
            truth.push_back(std::stoi(json.substr(i), &used));
            i += used - 1;
        }
    }
    ASSERT_EQ(truth.size(), 12u);

    const Finished run = runProgram(installed(), "-a -out:x.hdr \"" + series + "\\*.tif\"", folder);
    EXPECT_NE(run.out.find("summary of shifts against image '"), std::string::npos) << run.out;
    for (int frame = 0; frame < 5; ++frame) {
        const std::string line = "sunrise-handheld-" + std::to_string(frame + 1) + ".tif' shifted : xs = " +
                                 std::to_string(truth[2 * frame]) + " : ys = " + std::to_string(truth[2 * frame + 1]);
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

} // namespace
