#pragma once
// The command line of the console programs: one option table, written as a
// single text, declares every option and positional argument; one call of
// parseCommandLine reads argv against it and writes each value through the
// destination pointer given for its entry, in table order. A command file
// becomes an argument vector through readArgumentFile.
//
// Option table entries (blanks between entries are optional):
//   -name          plain option, no value, no destination
//   -name:0        flag, default 0, giving it stores 1      int*
//   -name:1        flag, default 1, giving it stores 0      int*
//   -name:%t       one value after a colon: -name:value      t*
//   -name:$t       a list; every occurrence appends          std::vector<t>*
//   -name#%t/$t    as above, the value glued to the name: -namevalue
//   %t             positional slot [0], [1], ... in order    t*
//   $t             positional list: this and every later one std::vector<t>*
// with t one of c (char), d (int), f (double), s (std::string). A slot
// is also reachable as the option -[n]:value.
//
// A number value is read whole (programs::readWholeNumber): %d takes a
// whole number, %f a real one with '.' as the decimal point whatever the
// run-time locale; a value with anything but blanks left over after its
// number ("9e1" or "1.5" for %d, "1,5" or "0x10" for either) fails as any
// other value that is no number does. Every failure throws
// CommandLineException with its text; values stored before it stay.
//
// Threads: no shared state; any thread.

#include <cstdint>
#include <exception>
#include <set>
#include <span>
#include <string>

namespace helioscribe::system {

// The one failure of the command line and of command files.
class CommandLineException : public std::exception {
public:
    explicit CommandLineException(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};

// The names of the options given (without '-') and of the positional slots
// filled ("[0]", ...). The caller owns it; the parser only inserts.
class CommandLineOptions {
public:
    bool hasOption(const char* name) const { return name && names.count(name) != 0; }
    bool hasOption(const std::string& name) const { return names.count(name) != 0; }

    std::set<std::string> names;
};

// One entry of a parsed option table.
struct OptionSpec {
    char kind;          // ' ' plain, '0'/'1' flag with that default, 'c' 'd' 'f' 's' typed
    void* destination;  // null for a plain option
    int32_t list;       // 1 for the '$' forms
    uint8_t glued;      // the '#' forms: the value follows the name directly
};

// parseCommandLine over an explicit list of destinations. A table that needs
// more destinations than the list holds fails with "invalid format string
// specification: missing destination pointer"; extra ones are not used.
void parseCommandLineWith(int argc, char** argv, const char* table, CommandLineOptions* given,
                          std::span<void* const> destinations);

// Reads arguments 1 to argc - 1 (argv[0] is never read) against the table,
// writing values through the destination pointers, one per flag, typed
// option and slot, in table order. argc 0 returns at once; given may be null.
template <typename... Destinations>
void parseCommandLine(int argc, char** argv, const char* table, CommandLineOptions* given,
                      Destinations*... destinations) {
    void* const list[] = {static_cast<void*>(destinations)..., nullptr};
    parseCommandLineWith(argc, argv, table, given, std::span<void* const>(list, sizeof...(Destinations)));
}

// The entries of a null-terminated argument vector before its null pointer.
int countArguments(char** argv);

// The lines of a command file as a new argument vector: "<file>" in the place
// of the program name, then every non-empty line unchanged, then a null
// pointer. The encoding comes from the byte-order mark (UTF-8, UTF-16 or
// UTF-32 in either byte order) or, in a file without one that holds NUL
// bytes, from where they lie; other files are UTF-8 when they read as such,
// else text in the ANSI code page.
// Malformed text fails with the file's name. The pointers and texts are one
// block, released with std::free.
char** readArgumentFile(const char* path);

} // namespace helioscribe::system
