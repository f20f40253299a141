// The qorvex program as a user starts it: the banner, usage and help that
// come before any plug-in is loaded (a copy of the program in a folder
// without plug-ins answers them), the options that need the plug-ins, and a
// run that ends in the input expansion.

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using helioscribe::testing::TempFolder;

namespace {

struct Finished {
    int code;
    std::string out;
};

// Runs the program with the arguments, standard output and error into one
// file, in the folder.
Finished runProgram(const std::string& program, const std::string& arguments, const TempFolder& folder) {
    const std::string outputPath = folder.file("output.txt");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileW(helioscribe::system::utf8ToWide(outputPath).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(output, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
    std::wstring line = helioscribe::system::utf8ToWide("\"" + program + "\" " + arguments);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        helioscribe::system::utf8ToWide(folder.path()).c_str(), &startup, &process);
    CloseHandle(output);
    EXPECT_TRUE(started);
    if (!started) return {0, ""};
    WaitForSingleObject(process.hProcess, 60000);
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
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, banner + "usage: qorvex [options] input files     -? for help\n");

    Finished help = runProgram(alone, "/?", folder);
    EXPECT_EQ(help.code, -2);
    EXPECT_EQ(help.out.rfind(banner + "                   QORVEX OPTIONS\n", 0), 0u) << help.out;

    // "-?" is an option: it is read after the plug-ins, which are missing here.
    Finished option = runProgram(alone, "-?", folder);
    EXPECT_EQ(option.code, -120);
    EXPECT_EQ(option.out.rfind("plugin error : ", 0), 0u) << option.out;
}

TEST(QorvexProgram, OptionsAndInputsOfAnInstalledProgram) {
    TempFolder folder;
    const struct {
        const char* arguments;
        int code;
        const char* text;
    } cases[] = {
        {"-?", -2, "QORVEX OPTIONS"},
        {"-a -cmdf:job.txt", -5, "invalid command line: "},
        {"-out:x.hdr", -3, "missing input file name(s)"},
        {"-verbose -out:x.hdr a.tif nothing*.tif", -6, "can't open input file(s) a.tif"},
        {"-verbose -out:x.hdr a.tif,8,0.1,0 a.tif", -6, "can't open input file(s) a.tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Finished run = runProgram(installed(), c.arguments, folder);
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
    }
    folder.write("one.pfm", "");
    const Finished one = runProgram(installed(), "-verbose -out:x.hdr one.pfm one.pfm", folder);
    EXPECT_EQ(one.code, -11);
    EXPECT_EQ(one.out, "not enough input files\n");
}

} // namespace
