#pragma once
// The help text an HDRShop plug-in executable prints for " --help", and the
// record made from it. Grammar, line by line (a keyword counts only at the
// first character of its line; lines are split at CR and LF, and runs of
// them count as one break):
//
//   [Args: n]            optional; the n lines after it are skipped
//   <summary>            the first description line; must not be empty
//   <description ...>    any lines up to the flags line
//   HDRSHOPFLAGS: ...    required; the rest is not used
//   [HDRSHOPVERSION: v]  optional; version "#" without it
//   USAGE: u             required, directly after the two lines above
//   [OPTIONS: ...        optional; without it there are no arguments
//    option lines ...]   each accepted, ignored or rejecting the whole text
//
// Option line, trimmed: "/", "-" or "--", the name up to ':', blank, tab or
// the end, then after a ':' either "[type" or "[type=default]", or
// "{a|b|...}", or nothing (a flag); an '=' there sets the default; the
// description follows after the next blank. A line without the prefix, or
// an empty choice list, rejects the whole text; a type word not in the
// table ignores the line.
//
// Pure; any thread.

#include "helioscribe/pelora/PlugInDescription.h"

#include <optional>
#include <string>
#include <string_view>

namespace helioscribe::pelora {

// The next line of the text: the characters up to the next CR, LF or the
// end. The text then starts behind the whole run of CR and LF after the
// line. At the end it gives an empty line and leaves the text empty.
std::string readLine(std::string_view& text);

// Without leading and trailing blanks and tabs.
std::string trimBlanks(std::string_view text);

// What one option line does to the record.
enum class OptionLine { accepted, ignored, rejected };

// Parses one option line; on accepted, argument holds the option.
OptionLine parseOptionLine(std::string_view line, PlugInArgument& argument);

// "tone_map.exe" gives "Tone Map": the file name before its first '.', its
// first letter and each letter after an '_' upper-cased, each '_' a blank,
// up to the first blank or tab.
std::string displayName(const std::string& executable);

// The record of the executable at that path with this help text, or none
// when the text does not fit the grammar.
std::optional<PlugInDescription> parseHelpText(const std::string& executable, std::string_view text);

} // namespace helioscribe::pelora
