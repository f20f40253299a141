#pragma once
// The command line of a console program as UTF-8 texts. The narrow argv
// that the C runtime hands to main is in the ANSI code page, which cannot
// hold most names outside it (they arrive as '?'); this takes the process's
// wide command line and converts every argument instead.
//
// Threads: the main thread, at start-up.

#include <string>
#include <vector>

namespace helioscribe::programs {

class ProgramArguments {
public:
    // Splits GetCommandLineW as the C runtime does; argv[0] is the program.
    // argc is 0 when the line cannot be split (no memory).
    ProgramArguments();
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    int argc() const { return int(texts_.size()); }
    // Null-terminated; the texts live as long as this object.
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

} // namespace helioscribe::programs
