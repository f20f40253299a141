// The input list: exposure numbers split off the arguments, and wildcard
// expansion into the files of the merge.

#include "helioscribe/qorvex/InputList.h"

#include "helioscribe/programs/NumberText.h"
#include "helioscribe/system/CommandLine.h"
#include "helioscribe/system/Paths.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_set>

namespace helioscribe::qorvex {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters of the numbers: digits, '.', ',', '-' and blanks; the exponent of
// e-notation (1e-3, 2.5E+2): an 'e' between a digit or '.' and a digit or
// sign, a '+' after an 'e'; a '+' that opens a field (+1); the bar of a
// fraction (1/250) between a digit or '.' and a digit or '.'.
bool isNumberCharacter(const std::string& text, size_t at) {
    const char c = text[at];
    if (isDigit(c) || c == '.' || c == ',' || c == '-' || c == ' ' || c == '\t') return true;
    const char before = at > 0 ? text[at - 1] : '\0', after = at + 1 < text.size() ? text[at + 1] : '\0';
    if (c == 'e' || c == 'E')
        return (isDigit(before) || before == '.') && (isDigit(after) || after == '-' || after == '+');
    if (c == '/') return (isDigit(before) || before == '.') && (isDigit(after) || after == '.');
    return c == '+' && (before == 'e' || before == 'E' || before == ',');
}

// The position of the comma that ends the path, or npos for a plain path.
size_t pathEnd(const std::string& argument) {
    size_t stop = argument.size();
    while (stop > 0 && isNumberCharacter(argument, stop - 1)) --stop;
    // The scan stops on the first other character, or on the first character.
    if (stop > 0) --stop;
    return argument.find(',', stop);
}

// The path before the comma and the numbers after it; throws naming the
// first field that does not read, or a fourth field.
InputExposure readNumbers(const std::string& argument, size_t comma) {
    struct Field {
        float InputExposure::*number;
        const char* name;
        programs::NumberForm form;
    };
    static const Field fields[] = {
        {&InputExposure::fNumber, "F-number", programs::NumberForm::real},
        {&InputExposure::exposureTime, "exposure time", programs::NumberForm::fraction},
        {&InputExposure::exposureBias, "exposure bias", programs::NumberForm::real},
    };
    InputExposure numbers;
    numbers.name = argument.substr(0, comma);
    size_t start = comma + 1;
    for (const Field& field : fields) {
        if (start > argument.size()) break;
        size_t end = argument.find(',', start);
        if (end == std::string::npos) end = argument.size();
        const std::string text = argument.substr(start, end - start);
        if (!text.empty()) {
            const std::optional<double> value = programs::readWholeNumber(text, field.form);
            if (!value)
                throw system::CommandLineException("invalid " + std::string(field.name) + " '" + text +
                                                   "' in input: " + argument);
            numbers.*field.number = float(*value);
        }
        start = end + 1;
    }
    if (start <= argument.size()) throw system::CommandLineException("more than three numbers in input: " + argument);
    return numbers;
}

// Where the path ends when the text before the comma found by pathEnd (or
// the whole argument) names no file but the text before an earlier comma,
// with at most three fields after it, does ("a.jpg,8,0x10", "a.jpg,8,1/-256":
// numbers that are no numbers); else the comma found.
size_t fileEnd(const std::string& argument, size_t comma) {
    if (!system::listFiles(argument.substr(0, comma)).empty()) return comma;
    // The fields after each earlier comma: those after the comma found, and
    // one more for each comma further back.
    size_t fields = comma == std::string::npos ? 0 : 1 + size_t(std::count(argument.begin() + comma + 1, argument.end(), ','));
    for (size_t end = comma == std::string::npos ? argument.size() : comma; ++fields <= 3 && end > 0;) {
        const size_t earlier = argument.rfind(',', end - 1);
        if (earlier == std::string::npos || earlier == 0) break;
        if (!system::listFiles(argument.substr(0, earlier)).empty()) return earlier;
        end = earlier;
    }
    return comma;
}

} // namespace

void parseInputList(std::vector<std::string>& arguments, InputTable& table) {
    for (std::string& argument : arguments) {
        const size_t comma = fileEnd(argument, pathEnd(argument));
        if (comma == std::string::npos) continue;
        InputExposure numbers = readNumbers(argument, comma);
        argument = numbers.name;
        table.emplace(numbers.name, std::move(numbers));
    }
}

int expandInputFiles(const std::vector<std::string>& arguments, std::vector<std::string>& files) {
    // Sets: a long list must not be compared with itself pair by pair.
    std::unordered_set<std::string> seenArguments, listed(files.begin(), files.end());
    for (const std::string& argument : arguments) {
        if (!seenArguments.insert(argument).second) continue;
        const std::vector<std::string> matches = system::listFiles(argument);
        if (matches.empty()) {
            std::fprintf(stderr, "can't open input file(s) %s\n", argument.c_str());
            return -6;
        }
        for (const std::string& match : matches)
            if (listed.insert(match).second) files.push_back(match);
    }
    return 0;
}

} // namespace helioscribe::qorvex
