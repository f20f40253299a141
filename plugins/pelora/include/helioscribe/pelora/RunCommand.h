#pragma once
// How one run of an HDRShop plug-in executable is started: the two PFM
// exchange files in the folder for temporary files, and the command line
// "exe in out  /name:value /flag ...", every token quoted by the system's
// argument rules where it needs it.
//
// Pure; any thread.

#include "helioscribe/pelora/PlugInDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace helioscribe::pelora {

struct ExchangeFiles {
    std::string inputPath;   // "<tempFolder>/#<n>hdrshopin.pfm", written for the executable
    std::string outputPath;  // "<tempFolder>/#<n>hdrshopout.pfm", written by it
};

// The files of run n; names are never cut, whatever their length.
ExchangeFiles exchangeFiles(const std::string& tempFolder, int32_t n);

// The executable, the input and the output path, each followed by a blank;
// then for each argument in order a blank and "/name:value" (any type but
// Flag), or " /name" for a Flag whose value is exactly "true" (nothing for
// another value). So the first option follows two blanks.
std::string runCommandLine(const std::string& executable, const ExchangeFiles& files,
                           const std::vector<PlugInArgument>& arguments);

} // namespace helioscribe::pelora
