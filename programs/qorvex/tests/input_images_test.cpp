// Input loading through the program's format registry, with a test format
// that carries EXIF data or none: the three sources of exposure values with
// the console answers piped into standard input, the order of the records,
// and every refusal with its code and message.

#include "TestFormat.h"

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/qorvex/FileTypes.h"
#include "helioscribe/qorvex/ImageAlignment.h"
#include "helioscribe/qorvex/InputImages.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/Exceptions.h"
#include "hssdk/ServiceBinding.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace helioscribe::qorvex;
using helioscribe::testing::TempFolder;

namespace {

// Standard input reads the text from a pipe while the object lives.
class PipedStdin {
public:
    // The whole text is written before anything reads it, so it has to fit into the pipe's buffer:
    // WriteFile on a full pipe would wait for a reader that starts only after this constructor
    // returns.
    explicit PipedStdin(const std::string& text) {
        HANDLE read, write;
        CreatePipe(&read, &write, nullptr, 0);
        DWORD written;
        WriteFile(write, text.data(), DWORD(text.size()), &written, nullptr);
        // With the one write end closed, a reader gets the text and then end of file. Left open, a
        // read past the last answer would block the test instead of reporting the end of input.
        CloseHandle(write);
        // The descriptor takes over the read handle, so _close(fd) below also closes the handle,
        // and CloseHandle must not be called on it. Descriptor 0 keeps its own duplicate from
        // _dup2.
        const int fd = _open_osfhandle(intptr_t(read), _O_RDONLY);
        saved_ = _dup(0);
        _dup2(fd, 0);
        _close(fd);
        // An end-of-file mark left on stdin by an earlier read would make the next reads fail
        // although descriptor 0 now leads to a fresh pipe.
        clearerr(stdin);
    }
    // What the reader left (also a character pushed back) is drained first.
    ~PipedStdin() {
        // The loop ends because the constructor closed the write end. Without it, a pushed-back
        // character would survive the switch of descriptors and become the first character of the
        // next test's answers.
        while (std::getchar() != EOF) {
        }
        // _dup2 closes the pipe end on descriptor 0 as it puts the former input back. The draining
        // loop has set the end-of-file mark, hence the clearerr after it.
        _dup2(saved_, 0);
        _close(saved_);
        clearerr(stdin);
    }

private:
    // Duplicate of the descriptor that was standard input before the constructor; owned here and
    // closed by the destructor.
    int saved_;
};

// Plug-ins are loaded once for the suite and shared through the static registry, while each test
// gets its own folder and its own empty list of records. A test writes header-only files with
// file(), runs load() and then inspects both the returned Load and the records left in images.
class InputImagesTest : public ::testing::Test {
protected:
    // The scan of the format registry comes after the plug-ins are loaded and the test format is
    // published, so that it runs with all of them in place.
    static void SetUpTestSuite() {
        registry = new helioscribe::plugin::Registry;
        helioscribe::plugin::loadProgramPlugIns("hsimageio*", "1.0", *registry, nullptr, nullptr);
        helioscribe::plugin::loadProgramPlugIns("hscore*", "1.0", *registry, nullptr, nullptr);
        helioscribe::testing::publishTestFormat();
        formatRegistry().scan();
        // Without a buffer, stdio holds back no characters read ahead from one pipe when
        // PipedStdin puts another behind descriptor 0.
        std::setvbuf(stdin, nullptr, _IONBF, 0);
    }
    // The plug-ins are unloaded while the registry still exists. The namespace-level service
    // pointer outlives the suite, so it is set to null once the registry is deleted.
    static void TearDownTestSuite() {
        registry->unloadAll();
        delete registry;
        hssdk::bindServices();
        hssdk::namingServices = nullptr;
    }

    // Writes name.qts with the header words after "QTS"; returns its path.
    std::string file(const std::string& name, const std::string& header) {
        // The header words are width, height, channels, bits per channel and sample kind (1 in the
        // files that load, 2 signed, 3 float), then optional tags: t= is the exposure time, N= the
        // F-number, shift= moves the scene. With no tag the file counts as having no EXIF data;
        // "iso" alone gives EXIF data that lacks both time and F-number.
        folder.write(name + ".qts", "QTS " + header + "\n");
        return folder.file(name + ".qts");
    }

    // Prompts and progress arrive in out, refusals in err, so a test can tell whether a question
    // was asked before a load failed.
    struct Load {
        int code;
        std::string out, err;
    };
    // The records are not cleared here, so a test that loads in a loop empties images itself. The
    // defaults mean: no answers, no numbers from the command line, no question for a bias,
    // questions for absent values allowed, and -1 for no F-number override.
    Load load(const std::vector<std::string>& paths, const std::string& answers = "", const InputTable& given = {},
              int verbose = 1, int askBias = 0, int dontAsk = 0, double fNumber = -1.0) {
        // Being a local object, the pipe is undone even if the load throws. The two captures are
        // not: after an exception they are still running, and the test that catches it has to end
        // both.
        PipedStdin input(answers);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        Load result;
        result.code = loadInputImages(paths, given, verbose, askBias, dontAsk, fNumber, 0, images);
        result.out = ::testing::internal::GetCapturedStdout();
        result.err = ::testing::internal::GetCapturedStderr();
        return result;
    }

    static helioscribe::plugin::Registry* registry;
    TempFolder folder;
    // Filled by load() and kept as a member so that a test can check the records, including those
    // left behind by a refused load.
    std::vector<ExposureImage> images;
};

helioscribe::plugin::Registry* InputImagesTest::registry;

// The files are passed in the order a, b, c with times 1/30, 0.002 and 0.25 s at one F-number. The
// messages follow that order, while the records come out by rising exposure: b, a, c.
TEST_F(InputImagesTest, RecordsAreSortedByExposure) {
    const std::string a = file("a", "30 20 3 16 1 t=0.0333333 N=8"), b = file("b", "30 20 3 16 1 t=0.002 N=8"),
                      c = file("c", "30 20 3 16 1 t=0.25 N=8");
    const Load r = load({a, b, c});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "file '" + a + "' (16-BIT 30x20) opened\nfile '" + b + "' (16-BIT 30x20) opened\nfile '" + c +
                         "' (16-BIT 30x20) opened\n");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].name, b);
    EXPECT_EQ(images[1].name, a);
    EXPECT_EQ(images[2].name, c);
    // Exposure is time divided by the squared F-number: 0.002 / 8² = 3.125e-5. The record holds it
    // once per channel, with equal values after loading.
    EXPECT_NEAR(images[0].exposure[0], 0.002 / 64, 1e-12);
    EXPECT_EQ(images[0].exposure, std::vector<double>(3, images[0].exposure[0]));
    EXPECT_FLOAT_EQ(images[2].exposureTime, 0.25f);
    EXPECT_FLOAT_EQ(images[2].fNumber, 8.0f);
    EXPECT_EQ(images[2].width, 30);
    EXPECT_EQ(images[2].height, 20);
    // Three channels of 16 bits make 3 * 2 = 6 bytes a pixel.
    EXPECT_EQ(images[2].scanLine->pixelSize, 6u);
    EXPECT_EQ(helioscribe::testing::testFormatModes().back(), "r");
}

TEST_F(InputImagesTest, ExposureSources) {
    const struct {
        const char* header;
        // Lines for standard input, used up in the order of the prompts; a blank or unreadable
        // line does not count as an answer.
        const char* answers;
        bool given;  // numbers 8, 0.125, 1 on the command line
        int askBias;
        double fNumber;
        double exposure;
        // Text expected after the "opened" line. "%s" stands for the path, which is known only
        // once the temporary folder exists.
        const char* prompts;
    } cases[] = {
        {"8 6 3 8 1 t=0.5 N=2", "", true, 0, 4, 0.125 * 2 / 64, ""},  // -fno does not touch given numbers
        {"8 6 3 8 1 t=0.01", "", false, 0, 2.8, 0.01 / (2.8 * 2.8), ""},
        {"8 6 3 8 1 t=0.01 N=4", "1\n", false, 1, -1, 0.02 / 16, "please enter the exposure bias = "},
        {"8 6 3 8 1 iso", "0.5\n2\n", false, 0, -1, 0.5 / 4,
         "\nimage '%s' does not contain a shutter speed information\nplease enter the shutter speed = "
         "\nimage '%s' does not contain a F-Number information\nplease enter the F-number = \n\n"},
        // The answer is a whole line, past blank ones: a time may be a fraction.
        {"8 6 3 8 1 N=4", "\n1/64\n", false, 0, -1, 1.0 / 64 / 16,
         "\nimage '%s' does not contain a shutter speed information\nplease enter the shutter speed = \n\n"},
        {"8 6 3 8 1", "0.5\n2\n-1\n", false, 1, -1, 0.25 / 4,
         "\nimage '%s' does not contain EXIF information\nplease enter the shutter speed = "
         "please enter the F-number      = please enter the exposure bias = \n\n"},
        // An answer that is no number is named and asked for again: never
        // taken as 0 (a valid bias) nor as the number it begins with.
        {"8 6 3 8 1 t=0.01 N=4", "1,5\n+1 EV\n 1.5 \n", false, 1, -1, 0.01 * std::exp2(1.5) / 16,
         "please enter the exposure bias = can't read '1,5' as a number (such as 2.8 or -1.5)\n"
         "please enter the exposure bias = can't read '+1 EV' as a number (such as 2.8 or -1.5)\n"
         "please enter the exposure bias = "},
        {"8 6 3 8 1 N=4", "0x10\r\n1/64\n", false, 0, -1, 1.0 / 64 / 16,
         "\nimage '%s' does not contain a shutter speed information\nplease enter the shutter speed = "
         "can't read '0x10' as a number (such as 0.004 or 1/250)\nplease enter the shutter speed = \n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        images.clear();
        const std::string path = file("x", c.header);
        InputTable given;
        // The order is name, F-number, time, bias, as in an input argument.
        if (c.given) given[path] = {path, 8, 0.125f, 1};
        const Load r = load({path}, c.answers, given, 1, c.askBias, 0, c.fNumber);
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(images.size(), 1u);
        EXPECT_NEAR(images[0].exposure[0], c.exposure, 1e-9);
        std::string prompts = c.prompts;
        // The search restarts at the front after each replacement, so a path that itself contained
        // "%s" would keep this loop running forever.
        for (size_t at; (at = prompts.find("%s")) != std::string::npos;) prompts.replace(at, 2, path);
        EXPECT_EQ(r.out, "file '" + path + "' (8-BIT 8x6) opened\n" + prompts);
    }
}

// In each case the last file is the one refused; a file before it loads and serves as the one to
// compare with. These refusals come back as return codes, unlike the exceptions expected in the
// tests below.
TEST_F(InputImagesTest, RefusalsWithTheirCodes) {
    const struct {
        std::vector<const char*> headers;
        const char* answers;
        int dontAsk;
        // Left empty, nothing is given. The bias of 5000 is itself finite, but 2^5000 is beyond
        // the range of a double, so the check has to look at the resulting exposure as well as at
        // the three numbers.
        std::vector<float> given;  // F-number, time, bias for the last file
        int code;
        // A text ending in a newline must match the whole error output; one without it is compared
        // as a prefix, for messages that go on with a path or a non-finite number.
        const char* err;
    } cases[] = {
        {{"30 20 3 8 1 t=1 N=2", "30 19 3 8 1 t=1 N=2"}, "", 0, {}, -7, "error: image has a different size or width\n"},
        {{"30 20 3 8 1 t=1 N=2", "31 20 3 8 1 t=1 N=2"}, "", 0, {}, -7, "error: image has a different size or width\n"},
        {{"0 20 3 8 1 t=1 N=2"}, "", 0, {}, -8, "error: the image width or height must not be 0\n"},
        {{"30 0 3 8 1 t=1 N=2"}, "", 0, {}, -8, "error: the image width or height must not be 0\n"},
        // An answer that is no number, then the end of standard input.
        {{"8 6 3 8 1"}, "0.01\nabc\n", 0, {}, -130, "\nerror: exposure values of image '"},
        // Standard input at its end: the values are missing, not 0.
        {{"8 6 3 8 1"}, "", 0, {}, -130, "\nerror: exposure values of image '"},
        {{"8 6 3 8 1 N=4"}, "", 0, {}, -130, "\nerror: exposure values of image '"},
        {{"8 6 3 8 1 t=0.01"}, "-4\n", 0, {}, -9, "error: invalid F-number -4.000000e+00\n"},
        // An answer is read whole or not at all: never the number it starts with.
        {{"8 6 3 8 1 t=0.01"}, "2.8.1\n", 0, {}, -130, "\nerror: exposure values of image '"},
        {{"8 6 3 8 1 N=4"}, "1,5\n", 0, {}, -130, "\nerror: exposure values of image '"},
        {{"8 6 3 8 1 t=0.01"}, "0\n", 0, {}, -9, "error: invalid F-number 0.000000e+00\n"},
        {{"8 6 3 8 1 t=0 N=4"}, "", 0, {}, -9, "error: invalid exposure time 0.000000e+00\n"},
        {{"8 6 3 8 1"}, "", 0, {0, 0.5f, 0}, -9, "error: invalid F-number 0.000000e+00\n"},
        {{"8 6 3 8 1"}, "", 0, {8, 0, 0}, -9, "error: invalid exposure time 0.000000e+00\n"},
        {{"8 6 3 8 1"}, "", 0, {8, -0.5f, 0}, -9, "error: invalid exposure time -5.000000e-01\n"},
        // Texts of non-finite numbers are the run-time library's: only the start is compared.
        {{"8 6 3 8 1"}, "", 0, {8, 0.5f, 5000}, -9, "error: invalid exposure "},
        {{"8 6 3 8 1"}, "", 0, {8, 0.5f, std::numeric_limits<float>::quiet_NaN()}, -9, "error: invalid exposure bias "},
        {{"8 6 3 8 1"}, "", 0, {std::numeric_limits<float>::infinity(), 0.5f, 0}, -9, "error: invalid F-number "},
        {{"8 6 3 8 1"}, "", 1, {}, -130,
         "error: exposure values of image '%s' missing: it has no EXIF information and -da asks not to ask for "
         "them\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers.back());
        images.clear();
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.headers.size(); ++i) paths.push_back(file("f" + std::to_string(i), c.headers[i]));
        InputTable given;
        // The table is keyed by the last path, so the numbers reach just the file under test.
        if (!c.given.empty()) given[paths.back()] = {paths.back(), c.given[0], c.given[1], c.given[2]};
        const Load r = load(paths, c.answers, given, 1, 0, c.dontAsk);
        EXPECT_EQ(r.code, c.code);
        std::string err = c.err;
        if (const size_t at = err.find("%s"); at != std::string::npos) err.replace(at, 2, paths.back());
        if (!err.ends_with("\n")) {
            EXPECT_EQ(r.err.rfind(err, 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.err, err);
        }
        // The refused file leaves no record, and those loaded before it stay: one record in the
        // two-file cases, none in the others.
        EXPECT_EQ(images.size(), c.headers.size() - 1);
        // Under -da the output has to stop after the note on the EXIF data: a prompt there would
        // mean the program had asked after all.
        if (c.code == -130 && c.dontAsk) {
            EXPECT_EQ(r.out, "file '" + paths[0] + "' (8-BIT 8x6) opened\n\nimage '" + paths[0] +
                                 "' does not contain EXIF information\n");
        }
    }
}

TEST_F(InputImagesTest, SampleLayoutsTheMergeCannotDecodeAreRefused) {
    const struct {
        // The first five cases fail on a single file. In the last two each file could be merged
        // alone, but the second differs from the first in bit depth or in channel count.
        std::vector<const char*> headers;
        const char* message;
    } cases[] = {
        {{"8 6 1 8 1 t=1 N=2"}, "can't be merged"},        // grey
        {{"8 6 2 16 1 t=1 N=2"}, "can't be merged"},       // grey and alpha
        {{"8 6 3 32 3 t=1 N=2"}, "can't be merged"},       // float
        {{"8 6 3 16 2 t=1 N=2"}, "can't be merged"},       // signed
        {{"8 6 3 12 1 t=1 N=2"}, "can't be merged"},
        {{"8 6 3 8 1 t=1 N=2", "8 6 3 16 1 t=1 N=2"}, "another sample layout"},
        {{"8 6 3 8 1 t=1 N=2", "8 6 4 8 1 t=1 N=2"}, "another sample layout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers.back());
        images.clear();
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.headers.size(); ++i) paths.push_back(file("g" + std::to_string(i), c.headers[i]));
        try {
            // On the expected exception load() never reaches its own calls that end the captures.
            // The handler ends them, since GoogleTest allows one running capture per stream and
            // the next load() starts new ones.
            load(paths);
            ADD_FAILURE() << "loaded";
        } catch (const hssdk::ImageIoException& failure) {
            ::testing::internal::GetCapturedStdout();
            ::testing::internal::GetCapturedStderr();
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
        }
    }
}

TEST_F(InputImagesTest, FilesWithoutAFormatOrFileAreRefused) {
    // The file exists but no format claims its extension; the second half is the reverse, a known
    // extension without a file. Both captures are ended by hand after each throw.
    folder.write("x.xyz", "");
    EXPECT_THROW(load({folder.file("x.xyz")}), hssdk::ImageIoException);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_THROW(load({folder.file("missing.qts")}), hssdk::ImageIoException);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
}

TEST_F(InputImagesTest, GivenNumbersAreFoundWhateverTheSeparators) {
    // The header has no tags, so the numbers can come only from the table.
    const std::string path = file("sep", "8 6 3 8 1");
    std::string forward = path;
    for (char& ch : forward)
        if (ch == '\\') ch = '/';
    // The table has the path with forward slashes, the load gets it as the folder wrote it. With
    // dontAsk set, a failed lookup returns -130 rather than prompting; a match gives 0.5 / 4² =
    // 0.03125.
    const Load r = load({path}, "", {{forward, {forward, 4, 0.5f, 0}}}, 1, 0, 1);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NEAR(images[0].exposure[0], 0.5 / 16, 1e-12);
}

// Files of 16-bit samples, loaded and aligned against the brightest.
TEST_F(InputImagesTest, LoadedSeriesIsAlignedAgainstTheBrightest) {
    // At equal F-numbers 0.5 s against 0.125 s makes "bright" four times as exposed. It is passed
    // first, so the alignment has its reference at the end only if loading has sorted the records.
    const std::string bright = file("bright", "256 192 3 16 1 t=0.5 N=4"),
                      dark = file("dark", "256 192 3 16 1 t=0.125 N=4 shift=5,-3");
    ASSERT_EQ(load({bright, dark}).code, 0);
    ASSERT_EQ(images.back().name, bright);
    ::testing::internal::CaptureStdout();
    estimateShifts(images, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "summary of shifts against image '" + bright + "'\nimage '" + dark + "' shifted : xs = -5 : ys = 3\n");
    // The shift undoes the move of the scene: moved by (5, -3), corrected by (-5, 3).
    EXPECT_EQ(images[0].shiftX, -5);
    EXPECT_EQ(images[0].shiftY, 3);
}

} // namespace
