#pragma once
// What the HDRShop filter wrapper knows of one HDRShop plug-in executable:
// the record parsed from its help text (PlugInDescription) with one
// PlugInArgument per accepted option line.
//
// Plain values: copying a description copies its arguments.

#include <cstdint>
#include <string>
#include <vector>

namespace helioscribe::pelora {

// The kind of an option; the help text names it by a type keyword in
// brackets ("[float=2.5]"), by a choice list in braces, or by nothing (a
// flag).
enum ArgumentType : int32_t {
    Flag = 0,            // no type; "true" or "false"
    Integer = 1,         // "integer", "int"
    String = 2,          // "string", "str"
    Float = 3,           // "float"
    InputFileName = 4,   // "inputfilename"
    OutputFileName = 5,  // "outputfilename"
    Selection = 6,       // "selection"
    Choice = 7,          // "{a|b|c}"
};

struct PlugInArgument {
    std::string name;         // without its leading "/", "-" or "--"
    std::string value;        // current value as text; initially the default
    std::string description;  // the rest of the option line
    int32_t type = Flag;
    std::vector<std::string> choices;  // Choice only, in their order
};

struct PlugInDescription {
    std::string executable;   // full path as the folder listing gave it
    std::string description;  // the description lines, breaks and tabs as blanks
    std::string version;      // "#" when the help text has no version line
    std::string name;         // display name made from the file name
    std::string usage;
    std::string summary;      // the first description line
    std::vector<PlugInArgument> arguments;
};

} // namespace helioscribe::pelora
