// The input list: exposure numbers split off the arguments, and wildcard
// expansion into the files of the merge.

#include "helioscribe/qorvex/InputList.h"

#include "helioscribe/system/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace helioscribe::qorvex {

namespace {

bool isNumberCharacter(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-'; }

// The position of the comma that ends the path, or npos for a plain path.
size_t pathEnd(const std::string& argument) {
    size_t stop = argument.size();
    while (stop > 0 && isNumberCharacter(argument[stop - 1])) --stop;
    // The scan stops on the first other character, or on the first character.
    if (stop > 0) --stop;
    return argument.find(',', stop);
}

} // namespace

void parseInputList(std::vector<std::string>& arguments, InputTable& table) {
    for (std::string& argument : arguments) {
        const size_t comma = pathEnd(argument);
        if (comma == std::string::npos) continue;
        InputExposure numbers;
        numbers.name = argument.substr(0, comma);
        float* const fields[] = {&numbers.fNumber, &numbers.exposureTime, &numbers.exposureBias};
        size_t start = comma + 1;
        for (float* field : fields) {
            if (start > argument.size()) break;
            size_t end = argument.find(',', start);
            if (end == std::string::npos) end = argument.size();
            *field = float(std::atof(argument.substr(start, end - start).c_str()));
            start = end + 1;
        }
        argument = numbers.name;
        table.emplace(numbers.name, std::move(numbers));
    }
}

int expandInputFiles(const std::vector<std::string>& arguments, std::vector<std::string>& files) {
    std::vector<std::string> unique;
    for (const std::string& argument : arguments) {
        if (std::find(unique.begin(), unique.end(), argument) == unique.end()) unique.push_back(argument);
    }
    for (const std::string& argument : unique) {
        const std::vector<std::string> matches = system::listFiles(argument);
        if (matches.empty()) {
            std::fprintf(stderr, "can't open input file(s) %s\n", argument.c_str());
            return -6;
        }
        for (const std::string& match : matches) {
            if (std::find(files.begin(), files.end(), match) == files.end()) files.push_back(match);
        }
    }
    return 0;
}

} // namespace helioscribe::qorvex
