#pragma once
// The one exception of the plug-in host kernel: every failure to find, load,
// check or bind plug-ins. Its text is one or more lines "plugin error : ..."
// joined by "\n", one per failed DLL. Thrown by value, caught by reference.

#include <exception>
#include <string>

namespace helioscribe::plugin {

// The prefix every loader message begins with.
inline constexpr const char* plugInErrorPrefix = "plugin error : ";

class PlugInException : public std::exception {
public:
    explicit PlugInException(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

} // namespace helioscribe::plugin
