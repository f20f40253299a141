/*
 * Names the two files a run exchanges with its executable and builds the command line that passes
 * them on, followed by the options.
 */
#include "helioscribe/pelora/RunCommand.h"

#include "helioscribe/system/Process.h"

namespace helioscribe::pelora {

using system::quoteCommandLineArgument;

// For n = 1 the names end in "/#1hdrshopin.pfm" and "/#1hdrshopout.pfm"; the number keeps runs
// apart.
ExchangeFiles exchangeFiles(const std::string& tempFolder, int32_t n) {
    const std::string stem = tempFolder + "/#" + std::to_string(n) + "hdrshop";
    return {stem + "in.pfm", stem + "out.pfm"};
}

std::string runCommandLine(const std::string& executable, const ExchangeFiles& files,
                           const std::vector<PlugInArgument>& arguments) {
    std::string line = quoteCommandLineArgument(executable) + " " + quoteCommandLineArgument(files.inputPath) + " " +
                       quoteCommandLineArgument(files.outputPath) + " ";
    for (const PlugInArgument& argument : arguments) {
        // A flag is passed by its presence alone, so one that is off is left out.
        if (argument.type == Flag && argument.value != "true") continue;
        std::string option = "/" + argument.name;
        if (argument.type != Flag) option += ":" + argument.value;
        line += ' ';
        // Quoted as a whole, so a value with blanks, as in "/title:x y", stays one argument.
        line += quoteCommandLineArgument(option);
    }
    return line;
}

} // namespace helioscribe::pelora
