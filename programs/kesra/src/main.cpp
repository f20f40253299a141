// kesra.exe: the command line as UTF-8 into the program.

#include "helioscribe/kesra/Kesra.h"
#include "helioscribe/programs/ProgramArguments.h"

int main() {
    helioscribe::programs::ProgramArguments arguments;
    if (arguments.argc() == 0) return -2;
    return helioscribe::kesra::runKesra(arguments.argc(), arguments.argv());
}
