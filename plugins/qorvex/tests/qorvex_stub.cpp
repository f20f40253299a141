// A stand-in for the qorvex program, copied by the tests as "qorvex.exe"
// into a folder of their own: it records how it was started and what it
// read, and ends as the test asks.
//
// Beside the copy it writes "qorvex.line" (its whole command line, UTF-8)
// and, when its one argument is "-cmdf:<path>", "qorvex.cmdf" (the bytes of
// that file). It writes "stub result" to the "-out:" path and "stub curve"
// to the "-co:" path of the command file, prints one line to standard
// output, and exits with the number in "qorvex.exit" beside it (0 when
// there is none), or -1 for any other command line.
//
// The words in "qorvex.mode" beside it change that: "silent" writes no
// result, "copy" writes a copy of the first image of the series as the
// result (and the result's path to "qorvex.copy.<process id>" beside it), "slow" waits three seconds before it reads the command file, and
// "hang" starts a copy of itself that never ends (and holds the output
// pipes) and then never ends either; "scratch" first begins a save of the
// result as the program does, then ends at once as a killed program would,
// with the exit code (or hangs with "hang"), and the save's new file stays
// beside the result.

#include "helioscribe/system/SaveFile.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/StartProcess.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

using helioscribe::system::wideToUtf8;
using helioscribe::testing::readFileBytes;
using helioscribe::testing::writeFileBytes;

namespace {

bool hasMode(const std::string& modes, const char* word) { return modes.find(word) != std::string::npos; }

// The run; its exit code.
int stub() {
    wchar_t module[MAX_PATH];
    const std::wstring program(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
    const std::string path = wideToUtf8(program);
    const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);

    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::string option = count == 2 ? wideToUtf8(arguments[1]) : "";
    LocalFree(arguments);
    if (option == "-hang-child") Sleep(INFINITE);
    writeFileBytes(folder + "qorvex.line", wideToUtf8(GetCommandLineW()));
    if (option.rfind("-cmdf:", 0) != 0) {
        std::fprintf(stderr, "qorvex stub: one argument \"-cmdf:<command file>\" expected\n");
        return -1;
    }
    const std::string modes = readFileBytes(folder + "qorvex.mode");
    helioscribe::system::SaveFile save;
    if (hasMode(modes, "scratch")) {
        std::istringstream lines(readFileBytes(option.substr(6)));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("-out:", 0) == 0) save.create(line.substr(5));
    }
    if (hasMode(modes, "hang")) {
        // A copy of this program that never ends holds the output pipes.
        helioscribe::testing::startSharingOutput(L"\"" + program + L"\" -hang-child");
        std::printf("hanging\n");
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    if (save.isOpen())
        TerminateProcess(GetCurrentProcess(), UINT(std::atoi(readFileBytes(folder + "qorvex.exit").c_str())));
    if (hasMode(modes, "slow")) Sleep(3000);
    const std::string commands = readFileBytes(option.substr(6));
    writeFileBytes(folder + "qorvex.cmdf", commands);
    std::istringstream lines(commands.substr(commands.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
    std::string out, firstImage;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        if (line.rfind("-out:", 0) == 0) out = line.substr(5);
        else if (line.rfind("-co:", 0) == 0) writeFileBytes(line.substr(4), "stub curve");
        else if (firstImage.empty() && line[0] != '-') firstImage = line.substr(0, line.find(','));
    }
    if (!out.empty() && !hasMode(modes, "silent"))
        writeFileBytes(out, hasMode(modes, "copy") ? readFileBytes(firstImage) : "stub result");
    if (hasMode(modes, "copy")) writeFileBytes(folder + "qorvex.copy." + std::to_string(GetCurrentProcessId()), out);
    std::printf("merging %d bytes of commands\n", int(commands.size()));
    std::fflush(stdout);
    return std::atoi(readFileBytes(folder + "qorvex.exit").c_str());
}

} // namespace

int main() {
    try {
        return stub();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "qorvex stub: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "qorvex stub: failed with an exception of an unknown kind\n");
    }
    return -1;
}
