#pragma once
// The process environment in UTF-8 (through the run-time library's copy,
// which child processes inherit) and the system's message texts for Win32
// error codes.

#include <cstdint>
#include <string>
#include <vector>

namespace helioscribe::system {

bool hasEnvironment(const char* name);
// The value, or the empty string when the variable is not set.
std::string getEnvironment(const char* name);
// "name=value"; "name=" removes the variable. 0 on success, -1 on failure.
int putEnvironment(const char* text);
// One "name=value" entry per variable, in the order of the environment block.
std::vector<std::string> listEnvironment();

// The system's UTF-8 text for a Win32 error code, line end included;
// "format message resource error" when there is none. A full disk says
// "The disk is full.", a link that leads round in a circle "Too many levels
// of links.", whatever the system's words.
std::string errorText(uint32_t code);
std::string lastErrorText();
// errorText without its line end, to go inside a sentence.
std::string errorReason(uint32_t code);
std::string lastErrorReason();
uint32_t lastError();

} // namespace helioscribe::system
