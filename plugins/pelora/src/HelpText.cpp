/*
 * Turns the text a filter executable prints about itself into a PlugInDescription that can be
 * listed and shown as a form. parseHelpText walks the sections in one fixed order, and readLine
 * shortens the shared view with each call, so the calls have to follow the order of the text. Each
 * option line goes through parseOptionLine, whose result decides whether the option is added,
 * skipped, or makes the whole text fail.
 */
#include "helioscribe/pelora/HelpText.h"

#include "helioscribe/system/Paths.h"

#include <cstdlib>

namespace helioscribe::pelora {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Maps ASCII letters only and ignores the locale, so other bytes pass through unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// substr clamps to the line's length, so a line shorter than the keyword simply doesn't match.
bool startsWith(std::string_view line, std::string_view keyword) { return line.substr(0, keyword.size()) == keyword; }

// The text after the keyword, trimmed.
std::string afterKeyword(std::string_view line, std::string_view keyword) {
    return trimBlanks(line.substr(keyword.size()));
}

// The whole word has to match, in lower case; type is left untouched when none does.
bool typeOfKeyword(std::string_view word, int32_t& type) {
    static const struct {
        std::string_view keyword;
        ArgumentType type;
    } types[] = {
        {"integer", Integer}, {"int", Integer}, {"string", String}, {"str", String}, {"float", Float},
        {"inputfilename", InputFileName}, {"outputfilename", OutputFileName}, {"selection", Selection},
    };
    for (const auto& t : types)
        if (word == t.keyword) {
            type = t.type;
            return true;
        }
    return false;
}

// Every LF, CR LF pair and tab becomes one blank.
std::string joinedDescription(std::string_view text) {
    std::string joined;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            joined += ' ';
            ++i;
        } else {
            joined += c == '\n' || c == '\t' ? ' ' : c;
        }
    }
    return joined;
}

} // namespace

// Takes the whole run of line breaks after the line, so blank lines vanish: "a\r\n\r\nb" gives "a"
// and leaves "b". An empty result therefore means that the text was empty or began with a break.
std::string readLine(std::string_view& text) {
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    std::string line(text.substr(0, end));
    const size_t next = text.find_first_not_of("\r\n", end);
    text.remove_prefix(next == std::string_view::npos ? text.size() : next);
    return line;
}

std::string trimBlanks(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

// Example: "/gain:[float=1] Factor" gives name "gain", type Float, value "1" and description
// "Factor". Without a colon the option is a Flag that is off.
OptionLine parseOptionLine(std::string_view untrimmed, PlugInArgument& argument) {
    const std::string line = trimBlanks(untrimmed);
    const size_t end = line.size();
    if (line.empty() || (line[0] != '/' && line[0] != '-')) return OptionLine::rejected;
    size_t pos = line.compare(0, 2, "--") == 0 ? 2 : 1;

    // Filled apart from the caller's argument, which changes only when the line is accepted.
    PlugInArgument parsed;
    const size_t nameEnd = std::min(line.find_first_of(": \t", pos), end);
    parsed.name = line.substr(pos, nameEnd - pos);
    pos = nameEnd;
    parsed.type = Flag;
    parsed.value = "false";
    if (pos < end && line[pos] == ':') {
        ++pos;
        if (pos < end && line[pos] == '[') {
            const size_t wordEnd = std::min(line.find_first_of("=]", pos + 1), end);
            // An unknown type word drops just this option, not the plug-in.
            if (!typeOfKeyword(std::string_view(line).substr(pos + 1, wordEnd - pos - 1), parsed.type))
                return OptionLine::ignored;
            // Stands when the brackets give no default, as in "[selection]". pos stops at '=' or
            // ']', so the shared step below picks up a default if there is one.
            parsed.value = "X";
            pos = wordEnd;
        } else if (pos < end && line[pos] == '{') {
            const size_t listEnd = std::min(line.find('}', pos + 1), end);
            size_t item = pos + 1;
            while (item < listEnd) {
                // Steps over the separator the previous item ended at; "{low|high}" gives "low"
                // and "high", and the first is the default.
                if (line[item] == '|') ++item;
                const size_t itemEnd = std::min(line.find('|', item), listEnd);
                parsed.choices.push_back(trimBlanks(std::string_view(line).substr(item, itemEnd - item)));
                item = itemEnd;
            }
            if (parsed.choices.empty()) return OptionLine::rejected;
            parsed.type = Choice;
            parsed.value = parsed.choices.front();
            pos = listEnd < end ? listEnd + 1 : end;
        }
    }
    // Also reached straight after the colon: "/keep:=true]" stays a Flag, with the value "true".
    if (pos < end && line[pos] == '=') {
        const size_t valueEnd = std::min(line.find(']', pos + 1), end);
        parsed.value = trimBlanks(std::string_view(line).substr(pos + 1, valueEnd - pos - 1));
    }
    while (pos < end && !isBlank(line[pos])) ++pos;
    while (pos < end && isBlank(line[pos])) ++pos;
    parsed.description = line.substr(pos);
    argument = std::move(parsed);
    return OptionLine::accepted;
}

// "hdr_to_ldr" becomes "Hdr To Ldr": an underscore turns into a blank and the letter after it into
// a capital. The name ends at the first blank, so "a b" gives "A".
std::string displayName(const std::string& executable) {
    const std::string base = system::baseName(executable);
    std::string name;
    if (base.empty()) return name;
    name += upper(base[0]);
    for (size_t i = 1; i < base.size() && !isBlank(base[i]); ++i) {
        if (base[i] != '_') {
            name += base[i];
            continue;
        }
        name += ' ';
        if (i + 1 < base.size() && !isBlank(base[i + 1])) name += upper(base[++i]);
    }
    return name;
}

std::optional<PlugInDescription> parseHelpText(const std::string& executable, std::string_view text) {
    std::string line = readLine(text);
    if (line.empty()) return std::nullopt;
    // "Args: 2" means two more lines are passed over before the summary; atoi gives 0 when no
    // number follows, and then none are.
    if (startsWith(line, "Args:")) {
        const int skipped = std::atoi(line.c_str() + 5);
        for (int i = 0; i < skipped && !text.empty(); ++i) readLine(text);
        line = readLine(text);
    }

    PlugInDescription record;
    record.executable = executable;
    record.summary = line;
    std::string description = line;
    while (!startsWith(line = readLine(text), "HDRSHOPFLAGS:")) {
        // Both empty means the text ran out before the flags line, which is required; without this
        // test the loop would never end.
        if (line.empty() && text.empty()) return std::nullopt;
        description += '\n';
        description += line;
    }
    line = readLine(text);
    if (startsWith(line, "HDRSHOPVERSION:")) {
        record.version = afterKeyword(line, "HDRSHOPVERSION:");
        line = readLine(text);
    } else {
        // The version line is optional, and the line already read is then tested as the usage
        // line.
        record.version = "#";
    }
    if (!startsWith(line, "USAGE:")) return std::nullopt;
    record.usage = afterKeyword(line, "USAGE:");

    // Without an options section the plug-in is still valid and has no arguments.
    if (startsWith(readLine(text), "OPTIONS:")) {
        while (!text.empty()) {
            line = readLine(text);
            if (line.empty()) continue;
            PlugInArgument argument;
            switch (parseOptionLine(line, argument)) {
            case OptionLine::accepted: record.arguments.push_back(std::move(argument)); break;
            case OptionLine::ignored: break;
            case OptionLine::rejected: return std::nullopt;
            }
        }
    }
    record.description = joinedDescription(description);
    record.name = displayName(executable);
    return record;
}

} // namespace helioscribe::pelora
