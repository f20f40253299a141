#pragma once
// The child program of the process and batch tests and a listener that
// records what a process reports, in order.

#include <string>
#include <vector>

#include "ThreadTestSupport.h"
#include "helioscribe/system/Mutex.h"
#include "helioscribe/system/Process.h"
#include "helioscribe/testing/TempFolder.h"

namespace helioscribe::testing {

// The command line that runs the child program with the given steps (see
// child/process_child.cpp), each quoted as one argument.
inline std::string childCommand(const std::vector<std::string>& steps) {
    std::string line = system::quoteCommandLineArgument(executableDirectory() + "\\helio_process_child.exe");
    for (const std::string& step : steps) {
        line += ' ';
        line += system::quoteCommandLineArgument(step);
    }
    return line;
}

// Records "out:line", "err:line", "exit:code" and "error:text" in the order
// they arrive; the listener mutex of the process serialises the calls.
class RecordingListener : public system::ProcessLineListener {
public:
    void stdoutLine(system::Process*, const char* line) override {
        events.push_back(std::string("out:") + line);
        if (lineSeen && events.back() == awaited) lineSeen->set();
    }
    void stderrLine(system::Process*, const char* line) override { events.push_back(std::string("err:") + line); }
    void finished(system::Process*, int exitCode) override { events.push_back("exit:" + std::to_string(exitCode)); }
    void error(system::Process*, const char* text) override { events.push_back(std::string("error:") + text); }

    // Sets the event when the standard output line `awaited` ("out:...") arrives.
    void signalOn(const std::string& event, Event* e) {
        awaited = event;
        lineSeen = e;
    }

    std::vector<std::string> events;
    std::string awaited;
    Event* lineSeen = nullptr;
};

} // namespace helioscribe::testing
