// kesra.exe: the command line as UTF-8 into the program.

#include "helioscribe/kesra/Kesra.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

int main() {
    int count = 0;
    wchar_t** wideArguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wideArguments) return -2;
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(helioscribe::system::wideToUtf8(wideArguments[i]));
    LocalFree(wideArguments);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return helioscribe::kesra::runKesra(count, argv.data());
}
