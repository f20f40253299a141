// The merge command file byte for byte against the expected files beside
// the test, the job's file names, the command line as the child's parser
// reads it, and numbers that ignore the process locale.

#include "helioscribe/qorvexplugin/CommandFile.h"

#include "helioscribe/system/Process.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace helioscribe::qorvexplugin;
using helioscribe::testing::TempFolder;
using helioscribe::testing::executableDirectory;

namespace {

// Each call makes a new entry that the returned reference holds, so no two jobs built here share
// one. The fifth field is 0 throughout.
hssdk::SharedRef<ExposureEntry> entry(const char* path, float fNumber, float time, float bias) {
    return hssdk::SharedRef<ExposureEntry>(new ExposureEntry{path, fNumber, time, bias, 0.0f});
}

// One job and the place its files are named for. expected serves twice: as the name of the
// reference file and as the name the test writes under in its own temporary folder. folder and n
// only shape the names inside the text; nothing is created in folder.
struct CommandFileCase {
    const char* expected;  // file of tests/expected
    const char* folder;
    int n;
    QorvexJob job;
};

std::vector<CommandFileCase> commandFileCases() {
    std::vector<CommandFileCase> cases;

    // Compute with exposure correction, no other option, standard weighting.
    QorvexJob compute;
    compute.images = {entry("D:\\Shots\\b.jpg", 5.6f, 1.0f / 250, -1.5f), entry("D:\\Shots\\a.jpg", 5.6f, 1.0f / 60, 0.0f)};
    cases.push_back({"compute.txt", "C:\\Temp", 3, compute});

    // User defined with an empty field: "-ci:" alone, no "-co:"; a weighting
    // beyond the list writes no line; a path with a comma and non-ASCII
    // bytes goes unchanged.
    QorvexJob user;
    user.curveMode = UserDefined;
    user.weighting = 2;
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows.
    // Joined, the "e" of the name would become part of the escape.
    user.images = {entry("E:\\Fotos\\Stra\xc3\x9f" "e, Abend.jpg", 8.0f, 30.0f, 2.0f)};
    cases.push_back({"user-curve-empty.txt", "C:\\Temp", 10, user});

    QorvexJob linear;
    linear.curveMode = Linear;
    // The field is filled although the mode is Linear, as when a path is left over from another
    // mode.
    linear.userCurve = "C:\\kept\\but\\unused.crv";
    // A network path and a time small enough to be written with an exponent, 5e-05.
    linear.images = {entry("\\\\server\\share\\dark.tif", 1.4f, 0.00005f, 0.333f)};
    cases.push_back({"linear.txt", "C:\\Temp", 1, linear});

    // Every flag off its default; a folder that ends in a backslash keeps it.
    QorvexJob flags;
    flags.curveMode = StandardCurve;
    flags.exposureCorrection = 0;
    flags.alignment = 1;
    flags.colorBalancing = 1;
    flags.ghostRemoval = 1;
    flags.weighting = MidEmphasis;
    flags.userCurve = "C:\\curves\\mine.crv";
    flags.images = {entry("C:\\a.tif", 22.0f, 1e6f, -0.5f), entry("C:\\b.tif", 11.0f, 0.5f, -3.0f)};
    cases.push_back({"all-flags.txt", "C:\\Temp\\", 2, flags});
    return cases;
}

// Each text goes through writeCommandFile and is read back from disk, so the comparison also
// covers what the writer adds to the text of commandFileText. The names inside the text come from
// c.folder, not from the temporary folder, which keeps the expected bytes the same on every
// machine.
TEST(CommandFileTest, FilesMatchTheExpectedBytes) {
    TempFolder folder;
    for (const auto& c : commandFileCases()) {
        SCOPED_TRACE(c.expected);
        const JobFiles files = jobFiles(c.folder, c.n, c.job.curveMode);
        const std::string written = folder.file(c.expected);
        ASSERT_TRUE(writeCommandFile(written, commandFileText(c.job, files)));
        const std::string expected = helioscribe::testing::readFileBytes(executableDirectory() + "\\qorvex-plugin-expected\\" + c.expected);
        // Stops the whole test, later cases included, since an empty reference would say nothing
        // about the writer.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(folder.read(c.expected), expected);
    }
}

// The number goes in without padding, and the three names differ only in their extension. A curve
// file is named for Compute and StandardCurve; for Linear and UserDefined the name is empty, so
// callers must expect that.
TEST(CommandFileTest, JobFileNames) {
    const JobFiles compute = jobFiles("C:\\Temp", 10, Compute);
    EXPECT_EQ(compute.commandFile, "C:\\Temp\\#10helio.txt");
    EXPECT_EQ(compute.resultImage, "C:\\Temp\\#10helio.tif");
    EXPECT_EQ(compute.curveFile, "C:\\Temp\\#10helio.crv");
    EXPECT_EQ(jobFiles("C:\\Temp", 3, StandardCurve).curveFile, "C:\\Temp\\#3helio.crv");
    EXPECT_EQ(jobFiles("C:\\Temp", 3, Linear).curveFile, "");
    EXPECT_EQ(jobFiles("C:\\Temp", 3, UserDefined).curveFile, "");
}

// Both paths hold a space, so each argument needs its quotes: without them "C:\Program
// Files\Helio/qorvex" would split after "C:\Program".
TEST(CommandFileTest, CommandLineGivesTheProgramAndOneOption) {
    const std::string line = commandLine("C:\\Program Files\\Helio", "C:\\Temp dir\\#3helio.txt");
    EXPECT_EQ(line, "\"C:\\Program Files\\Helio/qorvex\" \"-cmdf:C:\\Temp dir\\#3helio.txt\"");
    int count = 0;
    const std::wstring wide = helioscribe::system::utf8ToWide(line);
    LPWSTR* arguments = CommandLineToArgvW(wide.c_str(), &count);
    ASSERT_NE(arguments, nullptr);
    // Must hold before arguments[1] is read.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(arguments[0], L"C:\\Program Files\\Helio/qorvex");
    EXPECT_STREQ(arguments[1], L"-cmdf:C:\\Temp dir\\#3helio.txt");
    // The array and its strings are one block, so it is freed only after the last comparison.
    LocalFree(arguments);
}

// The texts are those of "%g" with six significant digits: 1/60 is cut to 0.0166667 and trailing
// zeros go. The exponent form starts below 0.0001 and at 1e6, so 0.0001 and 123456 stay plain
// while 0.00005 and 1000000 do not.
TEST(CommandFileTest, NumbersAsTheCLocaleWritesThem) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1.0f / 60, "0.0166667"}, {30.0f, "30"},      {0.00005f, "5e-05"}, {1e6f, "1e+06"},
        {5.6f, "5.6"},            {-1.5f, "-1.5"},    {0.0f, "0"},         {123456.0f, "123456"},
        {0.0001f, "0.0001"},      {1e-20f, "1e-20"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

TEST(CommandFileTest, CommaLocaleKeepsTheFullStopAndStaysSet) {
    // Copied into a string, because a later setlocale call may overwrite the text the pointer
    // leads to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* comma = nullptr;
    // Which names exist depends on the system and its run time library. A name that is refused
    // returns null and leaves the locale unchanged, so the next can be tried.
    for (const char* name : {"German_Germany.1252", "de-DE", "German", "French"})
        if (std::setlocale(LC_ALL, name)) {
            comma = name;
            break;
        }
    ASSERT_NE(comma, nullptr) << "no locale with a decimal comma";
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    const std::string active = std::setlocale(LC_ALL, nullptr);

    QorvexJob job;
    job.images = {entry("a.jpg", 5.6f, 0.5f, -1.5f)};
    const std::string text = commandFileText(job, jobFiles("C:\\Temp", 1, Compute));
    // The line breaks on both sides make this match a whole line. With a decimal comma, "5,6"
    // would look like two fields, as the comma also parts the fields.
    EXPECT_NE(text.find("\na.jpg,5.6,0.5,-1.5\n"), std::string::npos) << text;
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), active);
    // The locale belongs to the whole process, so tests that run later would inherit the comma.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(CommandFileTest, UncreatableFileIsRefused) {
    TempFolder folder;
    // A folder of that name is in the way.
    CreateDirectoryW(helioscribe::system::utf8ToWide(folder.file("#1helio.txt")).c_str(), nullptr);
    EXPECT_FALSE(writeCommandFile(folder.file("#1helio.txt"), "-f32\n"));
    // The writer does not create a parent folder that is absent.
    EXPECT_FALSE(writeCommandFile(folder.file("missing\\#1helio.txt"), "-f32\n"));
}

// The command line as a child process meets it: the program named without
// its extension after a slash, the command file read through "-cmdf:", and
// a negative exit code kept.
TEST(CommandFileTest, ProgramStartsFromTheCommandLine) {
    TempFolder folder;
    const std::string programs = folder.file("program files");
    ASSERT_TRUE(CreateDirectoryW(helioscribe::system::utf8ToWide(programs).c_str(), nullptr));
    // The copy is named qorvex.exe because the command line says only "qorvex", and Windows adds
    // the extension when it starts the process.
    ASSERT_TRUE(CopyFileW(helioscribe::system::utf8ToWide(executableDirectory() + "\\qorvex_stub.exe").c_str(),
                          helioscribe::system::utf8ToWide(programs + "\\qorvex.exe").c_str(), FALSE));
    folder.write("program files\\qorvex.exit", "-5");

    QorvexJob job;
    job.images = {entry("a.jpg", 8.0f, 1.0f / 60, 0.0f), entry("b.jpg", 8.0f, 1.0f / 250, 0.0f)};
    const JobFiles files = jobFiles(folder.path(), 7, job.curveMode);
    const std::string text = commandFileText(job, files);
    ASSERT_TRUE(writeCommandFile(files.commandFile, text));

    const std::string line = commandLine(programs, files.commandFile);
    helioscribe::system::Process process(line.c_str(), nullptr);
    ASSERT_TRUE(process.run());
    // Windows keeps exit codes as unsigned 32-bit numbers: -5 is held as 4294967291, and the cast
    // brings the sign back.
    EXPECT_EQ(static_cast<int32_t>(process.exitCode()), -5) << helioscribe::testing::exitStatus(process.exitCode());
    EXPECT_EQ(folder.read("program files\\qorvex.line"), line);
    // The file starts with the UTF-8 byte order mark, which the text from commandFileText does not
    // contain.
    EXPECT_EQ(folder.read("program files\\qorvex.cmdf"), "\xEF\xBB\xBF" + text);
}

} // namespace
