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

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using helioscribe::system::wideToUtf8;
using helioscribe::testing::readFileBytes;
using helioscribe::testing::writeFileBytes;

int main() {
    wchar_t module[MAX_PATH];
    const std::string path = wideToUtf8(std::wstring(module, GetModuleFileNameW(nullptr, module, MAX_PATH)));
    const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
    writeFileBytes(folder + "qorvex.line", wideToUtf8(GetCommandLineW()));

    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::string option = count == 2 ? wideToUtf8(arguments[1]) : "";
    LocalFree(arguments);
    if (option.rfind("-cmdf:", 0) != 0) return -1;
    const std::string commands = readFileBytes(option.substr(6));
    writeFileBytes(folder + "qorvex.cmdf", commands);
    std::istringstream lines(commands);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("-out:", 0) == 0) writeFileBytes(line.substr(5), "stub result");
        if (line.rfind("-co:", 0) == 0) writeFileBytes(line.substr(4), "stub curve");
    }
    std::printf("merging %d bytes of commands\n", int(commands.size()));
    std::fflush(stdout);
    return std::atoi(readFileBytes(folder + "qorvex.exit").c_str());
}
