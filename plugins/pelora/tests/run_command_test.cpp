// The run of an HDRShop plug-in executable: the exchange-file names and the
// command line, whose tokens the child's argument parser must give back
// exactly as they were meant.

#include "helioscribe/pelora/RunCommand.h"

#include "helioscribe/system/Utf.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace helioscribe::pelora;

namespace {

// Splits the line by the system's own rules, so the tests compare what a child would receive and
// not how the line is quoted. The list and its strings are one allocation: each string is copied
// to UTF-8 before the single LocalFree releases them all.
std::vector<std::string> parsed(const std::string& commandLine) {
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(helioscribe::system::utf8ToWide(commandLine).c_str(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(helioscribe::system::wideToUtf8(list[i]));
    LocalFree(list);
    return arguments;
}

PlugInArgument argument(const char* name, int32_t type, const char* value) {
    PlugInArgument a;
    a.name = name;
    a.type = type;
    a.value = value;
    return a;
}

TEST(RunCommandTest, ExchangeFileNames) {
    const ExchangeFiles first = exchangeFiles("C:\\Temp", 1);
    EXPECT_EQ(first.inputPath, "C:\\Temp/#1hdrshopin.pfm");
    EXPECT_EQ(first.outputPath, "C:\\Temp/#1hdrshopout.pfm");
    EXPECT_EQ(exchangeFiles("C:\\Temp", 2).outputPath, "C:\\Temp/#2hdrshopout.pfm");
    // A long folder keeps the whole name: a cut one would name another file.
    const std::string folder = "C:\\" + std::string(1100, 'd');
    // Only text is built here, so the folder needn't exist; its 1103 characters are well beyond
    // MAX_PATH.
    EXPECT_EQ(exchangeFiles(folder, 12).inputPath, folder + "/#12hdrshopin.pfm");
}

TEST(RunCommandTest, TokensAndTheDoubleBlank) {
    const ExchangeFiles files = exchangeFiles("C:\\T", 1);
    // A flag's value decides whether it appears at all: "true" gives the bare /verbose, while
    // "false" and the upper-case "TRUE" give no token, as the comparison is case-sensitive.
    const std::vector<PlugInArgument> arguments = {
        argument("radius", Float, "2.5"),     argument("title", String, "a b"),    argument("verbose", Flag, "true"),
        argument("quiet", Flag, "false"),     argument("loud", Flag, "TRUE"),      argument("area", Selection, "X"),
        argument("mode", Choice, "good"),
    };
    // The fixed part ends in a blank and the options bring their own leading one, hence two blanks
    // before /radius. Quotes enclose the whole token, slash and name included, and only where a
    // blank requires them.
    EXPECT_EQ(runCommandLine("C:\\Program Files\\HDRShop\\blur.exe", files, arguments),
              "\"C:\\Program Files\\HDRShop\\blur.exe\" C:\\T/#1hdrshopin.pfm C:\\T/#1hdrshopout.pfm "
              " /radius:2.5 \"/title:a b\" /verbose /area:X /mode:good");
    // Without options the fixed part still ends in its blank.
    EXPECT_EQ(runCommandLine("C:\\p\\x.exe", files, {}), "C:\\p\\x.exe C:\\T/#1hdrshopin.pfm C:\\T/#1hdrshopout.pfm ");
}

TEST(RunCommandTest, EveryTokenReachesTheChildAsMeant) {
    // Backslashes matter only before a quote. In "C:\dir with blank\" the last one must be doubled
    // inside the quotes, or it would escape the closing quote and the next option would join this
    // token.
    const std::vector<std::string> values = {
        "plain", "a b", "tab\there", "a \"quoted\" word", "say\"hi\"", "C:\\dir\\", "C:\\dir with blank\\",
        "back\\\\\"slash", "\\\\server\\share", "", "\xc3\xbc" "ber 9",
    };
    std::vector<PlugInArgument> arguments;
    for (const std::string& value : values) arguments.push_back(argument("v", String, value.c_str()));
    // The tab in the folder makes both file paths need quoting too.
    const ExchangeFiles files = exchangeFiles("C:\\temp\tfolder", 3);
    const std::string executable = "C:\\plug-ins\\hdrshop\\a b.exe";
    const std::vector<std::string> tokens = parsed(runCommandLine(executable, files, arguments));
    // Executable, input and output come first, then 11 options: 14 tokens. A mismatch stops here,
    // before the loop could index past the end.
    ASSERT_EQ(tokens.size(), 3 + values.size());
    EXPECT_EQ(tokens[0], executable);
    EXPECT_EQ(tokens[1], files.inputPath);
    EXPECT_EQ(tokens[2], files.outputPath);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(tokens[3 + i], "/v:" + values[i]);
}

} // namespace
