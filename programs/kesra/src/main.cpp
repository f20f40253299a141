// kesra.exe: the command line as UTF-8 into the program.

#include "helioscribe/kesra/Kesra.h"
#include "helioscribe/programs/ProgramArguments.h"

#include <cstdio>
#include <exception>

int main() {
    // A failure the run does not catch itself is told too, never left to
    // end the program untold.
    try {
        helioscribe::programs::ProgramArguments arguments;
        if (arguments.argc() == 0) {
            std::fputs("error: not enough memory to read the command line\n", stderr);
            return -2;
        }
        return helioscribe::kesra::runKesra(arguments.argc(), arguments.argv());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "\n%s\n", failure.what());
    } catch (...) {
        std::fputs("\nfailed with an exception of an unknown kind\n", stderr);
    }
    return -2;
}
